// The check: reads a description with mervik's own scanner, parser and
// drawing pass and says, in the GNU "NAME:LINE:COL: KIND: MESSAGE" form that
// editors read, where each problem is and why.  It is a function of the
// input bytes, so that any front end (the command line, a browser) can call
// it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

/// The outcome of checking one input.
struct checkresult {
  std::string lines;  // the diagnostics, one line each, in order of position
  int status = 0;     // 0 no error (warnings allowed), 1 an error, 2 unreadable
};

/// Checks the description `bytes`; every line names it `name`.
checkresult checkdescription(std::string_view bytes, std::string_view name);

/// Reads the file `path`, or standard input when `path` is null, whole and
/// checks it; an input that cannot be read gives one line without position.
checkresult checkfile(const char* path);
/// The same, but the diagnostics of a readable input are written to `out`
/// as they are made, rather than kept in the result's `lines`, which then
/// holds only the line of an input that cannot be read.
checkresult checkfile(const char* path, std::FILE* out);

struct spacing;
/// Checks `bytes` and leaves what it found in the store and the trace, for
/// another way of handing it over; with `room`, also what --fix needs.
/// `held`: two zero bytes follow the bytes; `asdata`: the mends and the
/// places of the numbers they change are kept too.  Returns the status.
int tracecheck(std::string_view bytes, bool held, spacing* room, bool asdata = true);
/// Forgets the store and the trace of the last `tracecheck`.
void untrace();

/// Reads the file `path`, or standard input when `path` is null, whole into
/// `bytes`; false, with the line and status 2 in `result`, when it cannot.
bool readdescription(const char* path, std::string& bytes, checkresult& result);
