// The findings of mervik-check as data: what the language server, the
// machine-readable outputs and --fix read.  The GNU lines are written from
// the same store (checkstore.h), so that both say the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// A place in the description: line and byte column counted from 1, byte offset from 0.
struct textpoint {
  size_t line, column, offset;
};
/// From `start` up to, not including, `end`.
struct textrange {
  textpoint start, end;
};
/// Replace the bytes [from, to) of the description by `text`.
struct textedit {
  size_t from, to;
  std::string text;
};
/// One way to mend a finding: a title for a menu ("move u to x 218") and its edits.
struct fixit {
  std::string title;
  std::vector<textedit> edits;
};
/// A note attached to a finding, with a place of its own.
struct relatednote {
  textrange range;
  std::string message;
};
enum class severity { error, warning, note };
/// One finding of the check.
struct finding {
  std::string code;  // stable name: "parse-error", "undeclared", "page-grows", ...
  severity level;
  textrange range;
  std::string message;  // the text after "NAME:LINE:COL: KIND: " of its GNU line
  std::vector<relatednote> notes;
  std::vector<fixit> fixes;
};
/// Every finding of one description, in the order the GNU lines give them, and the status
/// the check would end with (0 no error, 1 an error, 2 unreadable).
struct findings {
  std::vector<finding> list;
  int status = 0;
};

/// Checks `bytes` and returns its findings as data (the GNU lines are written from these).
findings finddiagnostics(std::string_view bytes);
/// The edits of `mervik-check --fix` (compact: `--fix --compact`) for `bytes`; empty when nothing
/// needs to change or the description does not parse.
std::vector<textedit> fixlayout(std::string_view bytes, bool compact);
