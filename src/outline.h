// The outline of a description: its tokens as written and where each part
// of the model stands, learnt from the one scanner and parser (through
// `rulehandler`), for the tools that edit a description rather than draw it:
// the formatter and the language server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// One token as written: its kind (a `token` code) and the bytes [from, to).
struct lexeme {
  int token;
  size_t from, to;
};

/// Where an action, a reply, a declaration or a free text begins, and how
/// many calls are open around it: the lines of the canonical layout.
struct linestart {
  size_t offset;
  int depth;
};

/// A name as written: `name` is the index in `outline::names`.
struct namemention {
  size_t name;
  size_t from, to;
  bool declares;  // the name of a declaration
};

struct declaration {
  size_t name;  // in `outline::names`
  std::string label;
  int x, width;     // width 0 when left out (the default applies)
  bool haswidth;    // a width is written, even 0
  size_t from, to;  // "(" through ")"
  size_t nameat;    // the name
  size_t labelfrom, labelto;
};

/// A call from its callee through its "<-" and return label.
struct callspan {
  size_t name;                  // the callee
  size_t caller;                // the calling object, `nocaller` at the top
  size_t from, to;              // the callee (or its "*") through the reply
  size_t nameat;                // the callee's name
  size_t replyfrom;             // the "<-"
  size_t labelfrom, labelto;    // the call's label; from == to when none
  size_t retfrom, retto;        // the return label; from == to when none
  std::string label, retlabel;  // their values
  bool create;
  bool closed;  // its "<-" has come
  int depth;    // calls open around it
};
inline constexpr size_t nocaller = static_cast<size_t>(-1);

struct outline {
  std::vector<lexeme> tokens;         // every token, in order
  std::vector<size_t> skipped;        // bytes the scanner passed over
  std::vector<std::string> names;     // each distinct identifier once
  std::vector<namemention> mentions;  // every identifier, in order
  std::vector<declaration> decls;     // in written order
  std::vector<callspan> calls;        // in order of their callees
  std::vector<linestart> lines;       // in order
  bool parsed = false;                // the grammar took it whole
  bool scanned = false;               // the scanner took it whole
  std::string error;                  // why not
  size_t errorat = 0;
};

/// Scans and parses `bytes` (a whole description, a byte-order mark allowed).
outline readoutline(std::string_view bytes);

/// The tokens that the grammar would take right after the whole tokens of
/// `bytes` before `offset`, in the order of the token codes; 0 for the end.
std::vector<int> expectedtokens(std::string_view bytes, size_t offset);

/// The index of the declaration of name `name`, or -1.
long declarationof(const outline& o, size_t name);
