// Test-only printers: a token stream and the parsed model as compact text, so
// that each case is one row of { input, expected dump }.
#pragma once

#include <string>
#include <string_view>

/// Scans `input` to its end and returns the tokens, one word each, with the
/// scanner's reports on standard error spliced in where they arose:
///   IDENT(a) <unexpected: 5f '_'> NUMBER(5) STRING("x") RETURNS NEW ...
std::string scan(std::string_view input);

/// Parses `input` (which must be valid) and returns the model, each list in
/// its own order, texts quoted and escaped, an absent label left out:
///   objects: b"B"@150/0 a"A"@50/80 | actions: a"go"[~b & *c[& &]]"ok" | texts: "t"@1,2
std::string parse(std::string_view input);
