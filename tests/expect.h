// Table helpers shared by the test files: rows of whole runs of the real
// binary, judged on exit status, standard error and standard output.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

/// True when `doc` is a whole document: the EPS header line through the
/// last line of the trailer.
inline bool wholedocument(const std::string& doc) {
  return doc.starts_with("%!PS-Adobe-2.0 EPSF-3.0\n") && doc.ends_with("%%EOF\n");
}

/// `s` written n times over.
inline std::string repeat(const std::string& s, int n) {
  std::string r;
  r.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

/// One run on standard input; a run that succeeds must write a whole
/// document, a failing one nothing at all to standard output.
struct runcase {
  std::string input;
  int status;
  std::string err;
};

/// Runs every row and reports each mismatch with the start of its input.
inline void expectruns(const std::vector<runcase>& cases) {
  for (const runcase& c : cases) {
    runresult r = runtool(c.input);
    std::string shown = c.input.size() > 60 ? c.input.substr(0, 60) + "..." : c.input;
    EXPECT_EQ(r.status, c.status) << "input: " << shown;
    EXPECT_EQ(r.err, c.err) << "input: " << shown;
    if (c.status == 0) {
      EXPECT_TRUE(wholedocument(r.out)) << "input: " << shown;
    } else {
      EXPECT_EQ(r.out, "") << "input: " << shown;
    }
  }
}
