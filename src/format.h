// The canonical layout of a description: one declaration, action, return or
// free text per line, each call's body indented one level (two spaces) more
// than the call, single spaces between the tokens of a line, comments in the
// first column where they stand, at most one blank line where there were
// blank lines.  Only the bytes between tokens change, so the tokens, and with
// them the drawing, stay exactly as they were.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct formatted {
  bool ok = false;     // false: `bytes` cannot be formatted, and `error` says why
  std::string text;    // the formatted description
  std::string error;   // one line, without position
  size_t errorat = 0;  // the byte the error is about
};

/// Formats the description `bytes`.  A description that does not parse, or
/// that holds bytes the scanner passes over (which formatting would drop),
/// is refused; a carriage return before a line feed is dropped, so that
/// Windows line ends become plain ones.
formatted formatdescription(std::string_view bytes);
