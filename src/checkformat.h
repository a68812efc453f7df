// The check's findings as JSON, or as SARIF 2.1.0 for code-scanning
// services: one document for all the inputs of a run.  mervik-check's own;
// the library stays free of the JSON library.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "diagnostic.h"

class reportwriter {
 public:
  explicit reportwriter(bool sarif);
  ~reportwriter();
  /// The findings of the input `name`, whose bytes are `bytes`.
  void add(std::string_view name, std::string_view bytes, const findings& found);
  /// An input that could not be read, with the reason.
  void unreadable(std::string_view name, std::string_view why);
  /// The whole document, with a line feed at its end.
  std::string text() const;

 private:
  struct impl;
  std::unique_ptr<impl> p;
};

/// Every code a finding can have, with what it means, in the order the man
/// page lists them.
struct codeinfo {
  const char* code;
  const char* meaning;
};
extern const codeinfo findingcodes[];
extern const size_t nfindingcodes;
