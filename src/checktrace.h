// The trace of one parse for the check: the scanner's and the parser's
// handlers, set so that every fatal error comes back as an exception
// instead of ending the process, every skipped byte comes with its offset,
// and every grammar rule says where its parts were written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "checkstore.h"
#include "diagnostic.h"
#include "model.h"
#include "records.h"

/// A fatal error of mervik, caught on its way to ending the process.
struct failure {
  std::string message;
  int status;
};

/// Where a declaration's numbers are written: its x, and its width or,
/// when it has none, the `)` that closes it.
struct declplace {
  const object* obj;
  size_t name, x, width, close;
};

/// Where a free text's numbers are written.
struct freetextplace {
  const char* text;
  size_t x, y;
};

/// The edit that sets the x (or the width) of the declaration at `p` in
/// `bytes` to `value`; a width the declaration lacks is added after its x.
textedit setnumber(std::string_view bytes, const declplace& p, bool width, coord value);
/// The edit that sets the x (or with `y`, the y) of the free text at `p`.
textedit setnumber(std::string_view bytes, const freetextplace& p, bool y, coord value);

/// A `<-` whose indentation is that of another open call than the one it
/// closes.
struct misclose {
  size_t returns, closed, suggested;  // the '<-', the name of the call it closes, of the other
};

/// What the handlers learn while one input is read.  Plain lists, appended
/// in written order; they are searched only when a finding needs them.
struct trace {
  std::vector<std::pair<const object*, size_t>> decls;     // each declared name
  std::vector<declplace> numbers;                          // each declaration's numbers
  std::vector<freetextplace> textplaces;                   // each free text's numbers
  std::vector<std::pair<const object*, size_t>> mentions;  // callee and victim names
  std::vector<std::pair<const call*, size_t>> calls;       // their call records
  std::vector<std::pair<const object*, size_t>> deletes;   // each delete's victim
  std::vector<std::pair<const char*, size_t>> strings;     // each string's opening quote
  std::vector<const call*> open;                           // calls whose "<-" has not come yet
  std::vector<size_t> openat;                              // the names of those calls
  size_t callee = nowhere;                                 // the name of the callee being reduced
  size_t lastdecl = nowhere;  // the name of the declaration being reduced
  size_t firstaction = nowhere;
  size_t hash = nowhere;                          // the last '#' that began no comment
  size_t firstcr = nowhere;                       // the first carriage return before a line feed
  misclose misclosed{nowhere, nowhere, nowhere};  // the first such '<-'
  std::string_view bytes;
  bool places = false;  // keep `numbers` and `textplaces`, which only mends need
};
extern trace tr;

/// Sets the handlers for one parse of `bytes`, from the start of a new
/// input; `traced`: with the rule and skipped-byte handlers of the trace;
/// `held`: two zero bytes follow them, and the scanner needs no copy.
void startparse(std::string_view bytes, bool traced, bool held = false);
void stopparse();

/// The records of a parse made only to ask the parser something, given back
/// when it is done; those of the description being checked stay, since its
/// findings point into them.
struct trialrecords {
  const recordsmark mark{};  // where the records reach now
  trialrecords() = default;
  trialrecords(const trialrecords&) = delete;
  trialrecords& operator=(const trialrecords&) = delete;
  ~trialrecords() { recordsrelease(mark); }
};

/// Where the callee or victim name of call record `c` was written.
size_t callnameat(const call* c, size_t otherwise);
