// The meaning of mervik's fatal errors, each said where it arose.
#include "checkfatal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lexer.h"
#include "parser.h"

namespace {

// Token kinds in the order in which the check lists them.
constexpr int tokenorder[] = {IDENT, RETURNS, DESTROY, GAP, NEW, STRING, NUMBER, LPAREN, RPAREN, 0};

std::string tokenname(int token) {
  switch (token) {
    case IDENT: return "a name";
    case STRING: return "a string";
    case NUMBER: return "a number";
    case RETURNS: return "'<-'";
    case NEW: return "'*'";
    case LPAREN: return "'('";
    case RPAREN: return "')'";
    case GAP: return "'&'";
    case DESTROY: return "'~'";
  }
  return "the end of the input";
}

// Written text for one token kind, to try it in the parser.
const char* sample(int token) {
  switch (token) {
    case IDENT: return "x";
    case STRING: return "\"\"";
    case NUMBER: return "0";
    case RETURNS: return "<-";
    case NEW: return "*";
    case LPAREN: return "(";
    case RPAREN: return ")";
    case GAP: return "&";
    case DESTROY: return "~";
  }
  return "";
}

// The tokens that could stand at `offset`, where a parse error stopped: the
// parser itself is asked, by feeding it the same bytes up to there and then
// each kind of token in turn.  A token it takes moves the error past it.
std::vector<int> expectedat(std::string_view bytes, size_t offset) {
  std::vector<int> out;
  for (int token : tokenorder) {
    std::string trial(bytes.substr(0, offset));
    trial += ' ';  // the prefix ends where a token began: a blank separates
    trial += sample(token);
    bool taken = true;
    const trialrecords own;
    startparse(trial, false);
    try {
      yyparse();
    } catch (const failure& f) {
      // Taken unless refused at once: a later error, or one of the rule it
      // completes (a name defined twice), says nothing against it.
      taken = f.message != "parse error" || yytokpos > offset + 1;
    }
    if (taken) out.push_back(token);
  }
  stopparse();
  return out;
}

// The token that begins at `offset`, as the description writes it.
std::string foundat(std::string_view bytes, size_t offset, int& token) {
  const trialrecords own;
  startparse(bytes.substr(offset), false);
  std::string text = "a string";
  token = STRING;  // the only token a short copy can fail to finish
  try {
    token = yylex();
    if (token == IDENT) {
      text = "the name '" + nameof(yylval.obj) + "'";
    } else if (token == NUMBER) {
      text = "the number " + std::to_string(yylval.num);
    } else {
      text = tokenname(token);
    }
  } catch (const failure&) {
  }
  stopparse();
  return text;
}

// The kind of the last token that begins before `offset`, 0 when none does.
int tokenbefore(std::string_view bytes, size_t offset) {
  const trialrecords own;
  startparse(bytes.substr(0, offset), false);
  int last = 0;
  try {
    for (int t; (t = yylex()) != 0;) last = t;
  } catch (const failure&) {
  }
  stopparse();
  return last;
}

std::string listof(const std::vector<int>& tokens) {
  std::string s;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) s += i + 1 == tokens.size() ? " or " : ", ";
    s += tokenname(tokens[i]);
  }
  return s;
}

bool has(const std::vector<int>& tokens, int token) {
  return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

// The line of `offset`, counted from 1.
size_t lineofoffset(size_t offset) {
  const std::string_view before = tr.bytes.substr(0, offset);
  return 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
}

// A quote missing on one line shows lines later, where the string it
// opened ends and the next one runs on: the last string before an error
// that runs over line ends is where to look.
void overlineends(diagnostic& d, size_t offset) {
  const trialrecords own;
  startparse(tr.bytes.substr(0, offset), false);
  size_t last = nowhere;
  try {
    for (int t; (t = yylex()) != 0;)
      if (t == STRING) last = yytokpos;
  } catch (const failure&) {
  }
  stopparse();
  if (last == nowhere) return;
  size_t ends = 0;
  for (size_t i = last + 1; i < offset && tr.bytes[i] != '"'; ++i) {
    if (tr.bytes[i] == '\\')
      ++i;
    else if (tr.bytes[i] == '\n')
      ++ends;
  }
  if (ends > 0)
    d.notes.push_back({last, "this string runs over " + std::to_string(ends) +
                                 (ends == 1 ? " line end" : " line ends") +
                                 "; is its closing quote missing here?"});
}

// The first '<-' before `offset` that closed another call than the one its
// indentation matches.
void misclosednote(diagnostic& d, size_t offset) {
  const misclose& m = tr.misclosed;
  if (m.returns == nowhere || m.returns >= offset) return;
  d.notes.push_back({m.closed, "the '<-' on line " + std::to_string(lineofoffset(m.returns)) +
                                   " closes this call, though it is indented like the call on "
                                   "line " +
                                   std::to_string(lineofoffset(m.suggested))});
}

// A parse error at `offset`: what was found, what could stand, and a note
// for each of the usual causes that fits.
void parseerror(size_t offset) {
  const int before = tokenbefore(tr.bytes, offset);
  const std::vector<const call*> open = tr.open;
  const bool anyaction = tr.firstaction != nowhere;
  const size_t hash = tr.hash;
  int token = 0;
  const std::string found = foundat(tr.bytes, offset, token);
  const std::vector<int> expected = expectedat(tr.bytes, offset);
  diagnostic d{offset, "error", "parse-error", "parse error; found " + found, {}};
  if (!expected.empty()) d.text += ", expected " + listof(expected);
  if (token == 0 && !open.empty()) {
    const call* c = open.back();
    std::string n = "this call of " + named(c->obj) + " has no '<-'; every call needs its own";
    if (open.size() > 1) n += " (" + std::to_string(open.size()) + " calls are open here)";
    d.notes.push_back({callnameat(c, offset), n});
  } else if (token == RETURNS && open.empty() && !has(expected, RETURNS)) {
    d.notes.push_back({offset, "this '<-' closes no call: every call before it is closed already"});
  } else if (token == IDENT && before == LPAREN && anyaction) {
    d.notes.push_back({tr.firstaction,
                       "declarations come before the first action, which is here; after it "
                       "'(' begins a free text"});
  } else if (token == STRING && before == LPAREN && !anyaction) {
    d.notes.push_back(
        {offset, "a free text stands after the actions, and needs one; a lone '&' will do"});
  } else if (token == LPAREN && !open.empty()) {
    const call* c = open.back();
    d.notes.push_back({callnameat(c, offset),
                       "free texts stand after every action, outside all calls; this call of " +
                           named(c->obj) + " is still open"});
  } else if (token == STRING && !has(expected, STRING)) {
    d.notes.push_back({offset,
                       "a label stands only right after a callee, after '<-', or after the name "
                       "of a deleted object, once"});
  }
  if (hash != nowhere && hash < offset)
    d.notes.push_back({hash, "'#' begins a comment only in the first column of a line"});
  overlineends(d, offset);
  misclosednote(d, offset);
  keep(d);
}

// Levenshtein distance, up to `limit` + 1.  Only the cells within `limit`
// of the diagonal can stay within it, and the rows stop once none does, so
// that a pair costs its length times the band at most; `row` is the room
// for one row, `cells` counts the cells computed.
size_t distance(std::string_view a, std::string_view b, size_t limit, std::vector<size_t>& row,
                size_t& cells) {
  const size_t n = a.size(), m = b.size(), over = limit + 1;
  if ((n > m ? n - m : m - n) > limit) return over;
  row.assign(m + 1, over);
  for (size_t j = 0; j <= std::min(m, limit); ++j) row[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    const size_t lo = i > limit ? i - limit : 1, hi = std::min(m, i + limit);
    size_t diag = row[lo - 1];
    row[lo - 1] = std::min(i, over);  // left of the band, or the first column
    size_t least = row[lo - 1];
    for (size_t j = lo; j <= hi; ++j) {
      const size_t up = row[j];
      row[j] = std::min({up + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1]), over});
      diag = up;
      least = std::min(least, row[j]);
    }
    cells += hi + 1 - lo;
    if (least > limit) return over;
  }
  return row[m];
}

// Names in which only case differs, folded alike.
std::string folded(std::string_view name) {
  std::string f(name);
  for (char& c : f) c = static_cast<char>(c | 0x20);
  return f;
}

// The declared object that an undeclared name most likely means: the first
// that differs only in case, else the first of the nearest within two edits.
// Built once for all the undeclared names, and bounded: declarations are
// looked up by their folded name and compared only with names of about the
// same length, and once the comparisons have cost `budget` cells in all,
// later names get only the lookup, so that many names against many
// declarations cannot take quadratic time.
class likelysearch {
 public:
  likelysearch() {
    for (size_t i = 0; i < tr.decls.size(); ++i) {
      folds.try_emplace(folded(tr.decls[i].first->name), i);
      bylength.emplace_back(std::strlen(tr.decls[i].first->name), i);
    }
    std::sort(bylength.begin(), bylength.end());
  }

  const std::pair<const object*, size_t>* likelyfor(const object* o) {
    const std::string_view name = o->name;
    if (const auto it = folds.find(folded(name)); it != folds.end()) return &tr.decls[it->second];
    if (cells > budget) return nullptr;
    const size_t limit = std::min<size_t>(2, name.empty() ? 0 : name.size() - 1);
    size_t best = nowhere, bestd = limit + 1;
    const auto from = std::lower_bound(bylength.begin(), bylength.end(),
                                       std::pair<size_t, size_t>{name.size() - limit, 0});
    for (auto it = from; it != bylength.end() && it->first <= name.size() + limit; ++it) {
      const size_t k = distance(name, tr.decls[it->second].first->name, limit, row, cells);
      if (k <= limit && (k < bestd || (k == bestd && it->second < best))) {
        best = it->second;
        bestd = k;
      }
    }
    return best == nowhere ? nullptr : &tr.decls[best];
  }

 private:
  static constexpr size_t budget = size_t{1} << 26;
  std::unordered_map<std::string, size_t> folds;    // folded name to its first declaration
  std::vector<std::pair<size_t, size_t>> bylength;  // (length, declaration), sorted
  std::vector<size_t> row;
  size_t cells = 0;
};

}  // namespace

// Every undeclared name, at its first mention, as mervik reports them all.
bool undeclared() {
  bool any = false;
  for (object* o = objtable; o; o = o->symnext) any |= o->state == 0;
  if (!any) return false;
  std::unordered_map<const object*, size_t> first;  // each undeclared name's first mention
  for (const auto& m : tr.mentions)
    if (m.first->state == 0) first.try_emplace(m.first, m.second);
  likelysearch search;
  for (object* o = objtable; o; o = o->symnext) {
    if (o->state != 0) continue;
    const auto at = first.find(o);
    diagnostic d{at == first.end() ? 0 : at->second,
                 "error",
                 "undeclared",
                 nameof(o) + " used but not defined",
                 {}};
    if (const auto* like = search.likelyfor(o)) {
      d.text += "; did you mean " + nameof(like->first) + "?";
      d.notes.push_back({like->second, nameof(like->first) + " is declared here"});
    } else {
      d.text += "; declare it before the first action, as in (" + nameof(o) + " \"" + nameof(o) +
                "\" 100)";
    }
    keep(d);
  }
  return true;
}

namespace {

void definedtwice(const failure& f) {
  const object* o = nullptr;
  for (const auto& dc : tr.decls)
    if (dc.second == tr.lastdecl) o = dc.first;
  // mervik's message names the object in full; the line cuts it.
  const std::string what = o ? nameof(o) + " defined twice" : f.message;
  diagnostic d{
      tr.lastdecl, "error", "defined-twice", what + "; an object is declared only once", {}};
  for (const auto& dc : tr.decls)
    if (dc.first == o && dc.second != tr.lastdecl) {
      d.notes.push_back({dc.second, "the first declaration of " + named(o) + " is here"});
      break;
    }
  keep(d);
}

void stackoverflow(const failure& f, size_t offset) {
  std::string why;
  if (tr.open.size() >= 1000)
    why = "; calls are nested " + std::to_string(tr.open.size()) +
          " deep here, and the parser takes nesting of about ten thousand levels at most: "
          "close some calls sooner or split the diagram";
  else
    why =
        "; a list of actions holds about ten thousand actions at most: put some of them "
        "into the body of a call, or split the diagram";
  addfound(offset, "error", "stack-overflow", f.message + why);
}

}  // namespace

// The drawing fails at the call `stopped`: an object that was drawn anew by
// a plain call is called again before its bar has begun.
void statechange(const action* stopped) {
  const call* c = stopped ? stopped->call : nullptr;
  const size_t at = callnameat(c, 0);
  diagnostic d{at, "error", "state-change", "unimplemented state change", {}};
  if (!c) {
    keep(d);
    return;
  }
  const object* o = c->obj;
  d.text += "; " + named(o) +
            " is called before its lifeline has begun again: a plain call of a deleted "
            "object draws a new head box, and the object cannot take a call in the next two rows";
  size_t deleted = nowhere;
  for (const auto& k : tr.deletes)
    if (k.first == o && k.second < at) deleted = k.second;
  if (deleted != nowhere)
    d.notes.push_back({deleted, named(o) + " is deleted here; write '*" + nameof(o) +
                                    "' in the call that follows to create it again"});
  keep(d);
}

namespace {

// What mervik's scanner errors mean, said after the message.
std::string scannerwhy(const std::string& message) {
  if (message == "eof in string constant")
    return "; this string has no closing '\"' (a '\\\"' does not close it)";
  if (message == "string constant too long") return "; a string holds at most 65535 bytes";
  if (message == "number too large") return "; numbers go up to 2147483647";
  return "";
}

// A scanner error, with what it means.
void scannererror(const failure& f, size_t at) {
  const char* code = f.status == 2                             ? "unreadable"
                     : f.message == "eof in string constant"   ? "unterminated-string"
                     : f.message == "string constant too long" ? "string-too-long"
                     : f.message == "number too large"         ? "number-too-large"
                                                               : "scanner-error";
  diagnostic d{at, "error", code, f.message + scannerwhy(f.message), {}};
  if (f.message == "eof in string constant") overlineends(d, at);
  keep(d);
}

}  // namespace

// One of mervik's fatal errors, where it arose.
void explain(const failure& f) {
  const size_t at = yytokpos;
  if (f.message == "parse error")
    parseerror(at);
  else if (f.message == "parser stack overflow")
    stackoverflow(f, at);
  else if (f.message.ends_with(" defined twice"))
    definedtwice(f);
  else
    scannererror(f, at);
}
