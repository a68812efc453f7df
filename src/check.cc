// The check.  It runs the one scanner and parser over the input with their
// handlers set, so that every fatal error comes back here as an exception
// instead of ending the process, every skipped byte comes with its offset,
// and every grammar rule says where its parts were written.  Then it runs
// the drawing pass, with the document dropped, for the errors that only the
// drawing finds.
#include "check.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "draw.h"
#include "lexer.h"
#include "parser.h"

namespace {

constexpr size_t nowhere = static_cast<size_t>(-1);

// A fatal error of mervik, caught on its way to ending the process.
struct failure {
  std::string message;
  int status;
};

[[noreturn]] void throwfailure(const char* message, int status) { throw failure{message, status}; }

void ignorebyte(unsigned char, size_t) {}

struct note {
  size_t offset;
  std::string text;
};

struct diagnostic {
  size_t offset;
  const char* kind;  // "error" or "warning"
  std::string text;
  std::vector<note> notes;  // printed right after it, wherever they are
};

// What the handlers learn while one input is read.  Plain lists, appended
// in written order; they are searched only when a diagnostic needs them.
struct trace {
  std::vector<diagnostic> found;
  std::vector<std::pair<const object*, size_t>> decls;     // each declared name
  std::vector<std::pair<const object*, size_t>> mentions;  // callee and victim names
  std::vector<std::pair<const call*, size_t>> calls;       // their call records
  std::vector<std::pair<const object*, size_t>> deletes;   // each delete's victim
  std::vector<const call*> open;                           // calls whose "<-" has not come yet
  size_t callee = nowhere;                                 // the name of the callee being reduced
  size_t lastdecl = nowhere;  // the name of the declaration being reduced
  size_t firstaction = nowhere;
  size_t hash = nowhere;     // the last '#' that began no comment
  size_t firstcr = nowhere;  // the first carriage return before a line feed
  std::string_view bytes;
};

trace tr;

void addfound(size_t offset, const char* kind, std::string text) {
  tr.found.push_back({offset, kind, std::move(text), {}});
}

// mervik's report of a skipped byte.  mervik prints the byte itself; here
// a control byte or one above 0x7F is written as an escape, so that a
// diagnostic stays one line of plain text that no terminal takes as a command.
std::string unexpectedtext(unsigned char b) {
  char text[48];
  const int v = static_cast<signed char>(b);
  if (b >= 0x20 && b < 0x7f)
    std::snprintf(text, sizeof text, "unexpected: %x '%c'", static_cast<unsigned>(v), v);
  else if (b == '\r')
    std::snprintf(text, sizeof text, "unexpected: %x '\\r'", static_cast<unsigned>(v));
  else
    std::snprintf(text, sizeof text, "unexpected: %x '\\x%02x'", static_cast<unsigned>(v), b);
  return text;
}

void onunexpected(unsigned char b, size_t offset) {
  if (b == '#') tr.hash = offset;
  addfound(offset, "warning", unexpectedtext(b));
  if (b == '\r' && tr.firstcr == nowhere && offset + 1 < tr.bytes.size() &&
      tr.bytes[offset + 1] == '\n')
    tr.firstcr = offset;
}

// Where the callee or victim name of call record `c` was written.
size_t callnameat(const call* c, size_t otherwise) {
  for (auto it = tr.calls.rbegin(); it != tr.calls.rend(); ++it)
    if (it->first == c) return it->second;
  return otherwise;
}

void firstaction(size_t offset) { tr.firstaction = std::min(tr.firstaction, offset); }

void onrule(int rule, const yystype* v, const size_t* at) {
  switch (rule) {
    case 4:  // objectdecl: ( IDENT STRING NUMBER [NUMBER] )
    case 5:
      tr.decls.emplace_back(v[1].obj, at[1]);
      tr.lastdecl = at[1];
      break;
    case 8:  // action -> call actionlist reply: the call is closed
      tr.open.pop_back();
      break;
    case 9:  // action -> DESTROY victim
      firstaction(at[0]);
      tr.mentions.emplace_back(v[1].cl->obj, at[1]);
      tr.calls.emplace_back(v[1].cl, at[1]);
      tr.deletes.emplace_back(v[1].cl->obj, at[1]);
      break;
    case 10:  // action -> GAP
      firstaction(at[0]);
      break;
    case 11:  // call -> callee [STRING]: the call opens
    case 12:
      tr.calls.emplace_back(v[0].cl, tr.callee);
      tr.open.push_back(v[0].cl);
      break;
    case 15:  // callee -> IDENT
      firstaction(at[0]);
      tr.callee = at[0];
      tr.mentions.emplace_back(v[0].obj, at[0]);
      break;
    case 16:  // callee -> NEW IDENT
      firstaction(at[0]);
      tr.callee = at[1];
      tr.mentions.emplace_back(v[1].obj, at[1]);
      break;
  }
}

// Sets the handlers for one parse of `bytes`, from the start of a new input.
void startparse(std::string_view bytes, bool traced) {
  lexreset();
  lexfrommemory(bytes.data(), bytes.size());
  failhandler = throwfailure;
  unexpectedhandler = traced ? onunexpected : ignorebyte;
  rulehandler = traced ? onrule : nullptr;
}

void stopparse() {
  failhandler = nullptr;
  unexpectedhandler = nullptr;
  rulehandler = nullptr;
}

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
    startparse(trial, false);
    try {
      yyparse();
    } catch (const failure&) {
      taken = yytokpos > offset + 1;
    }
    if (taken) out.push_back(token);
  }
  stopparse();
  return out;
}

// The token that begins at `offset`, as the description writes it.
std::string foundat(std::string_view bytes, size_t offset, int& token) {
  startparse(bytes.substr(offset), false);
  std::string text = "a string";
  token = STRING;  // the only token a short copy can fail to finish
  try {
    token = yylex();
    if (token == IDENT) {
      std::string name = yylval.obj->name;
      if (name.size() > 40) name = name.substr(0, 40) + "...";
      text = "the name '" + name + "'";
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

std::string named(const object* o) { return std::string("'") + o->name + "'"; }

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
  diagnostic d{offset, "error", "parse error; found " + found, {}};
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
  tr.found.push_back(std::move(d));
}

// Levenshtein distance, up to `limit` + 1.
size_t distance(std::string_view a, std::string_view b, size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
      diag = up;
    }
  }
  return row[b.size()];
}

bool sameletters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// The declared object that an undeclared name most likely means: one that
// differs only in case, else the nearest within two edits.
const std::pair<const object*, size_t>* likelyfor(const object* o) {
  const std::pair<const object*, size_t>* best = nullptr;
  size_t bestd = 3;
  const size_t len = std::strlen(o->name);
  for (const auto& d : tr.decls) {
    if (sameletters(o->name, d.first->name)) return &d;
    const size_t limit = std::min<size_t>(2, len > 0 ? len - 1 : 0);
    const size_t k = distance(o->name, d.first->name, limit);
    if (k <= limit && k < bestd) {
      best = &d;
      bestd = k;
    }
  }
  return best;
}

// Every undeclared name, at its first mention, as mervik reports them all.
bool undeclared() {
  bool any = false;
  for (object* o = objtable; o; o = o->symnext) any |= o->state == 0;
  if (!any) return false;
  for (object* o = objtable; o; o = o->symnext) {
    if (o->state != 0) continue;
    size_t at = 0;
    for (const auto& m : tr.mentions)
      if (m.first == o) {
        at = m.second;
        break;
      }
    diagnostic d{at, "error", std::string(o->name) + " used but not defined", {}};
    if (const auto* like = likelyfor(o)) {
      d.text += std::string("; did you mean ") + like->first->name + "?";
      d.notes.push_back({like->second, std::string(like->first->name) + " is declared here"});
    } else {
      d.text += std::string("; declare it before the first action, as in (") + o->name + " \"" +
                o->name + "\" 100)";
    }
    tr.found.push_back(std::move(d));
  }
  return true;
}

void definedtwice(const failure& f) {
  diagnostic d{tr.lastdecl, "error", f.message + "; an object is declared only once", {}};
  const object* o = nullptr;
  for (const auto& dc : tr.decls)
    if (dc.second == tr.lastdecl) o = dc.first;
  for (const auto& dc : tr.decls)
    if (dc.first == o && dc.second != tr.lastdecl) {
      d.notes.push_back({dc.second, "the first declaration of " + named(o) + " is here"});
      break;
    }
  tr.found.push_back(std::move(d));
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
  tr.found.push_back({offset, "error", f.message + why, {}});
}

// The drawing fails at the call `stopped`: an object that was drawn anew by
// a plain call is called again before its bar has begun.
void statechange(const action* stopped) {
  const call* c = stopped ? stopped->call : nullptr;
  const size_t at = callnameat(c, 0);
  diagnostic d{at, "error", "unimplemented state change", {}};
  if (!c) {
    tr.found.push_back(std::move(d));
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
    d.notes.push_back({deleted, named(o) + " is deleted here; write '*" + o->name +
                                    "' in the call that follows to create it again"});
  tr.found.push_back(std::move(d));
}

// Line and column of byte offsets, from the line starts found on first use.
class locator {
 public:
  explicit locator(std::string_view b) : bytes(b) {
    bom = b.size() >= 3 && b.substr(0, 3) == "\xef\xbb\xbf" ? 3 : 0;
  }

  std::string at(size_t offset) {
    if (starts.empty()) {
      starts.push_back(0);
      for (const char* p = bytes.data();
           (p = static_cast<const char*>(std::memchr(p, '\n', bytes.size() - (p - bytes.data()))));)
        starts.push_back(static_cast<size_t>(++p - bytes.data()));
    }
    const size_t line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                            starts.begin());
    size_t col = offset - starts[line - 1] + 1;
    if (line == 1) col = offset >= bom ? col - bom : 1;  // the mark takes no column
    return std::to_string(line) + ":" + std::to_string(col);
  }

 private:
  std::string_view bytes;
  std::vector<size_t> starts;
  size_t bom;
};

// The file name as one shell word, for a command the author may paste.
std::string shellword(std::string_view name) {
  bool plain = !name.empty();
  for (char c : name)
    plain &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             std::strchr("._/-+", c);
  if (plain) return std::string(name);
  std::string s = "'";
  for (char c : name) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return s + "'";
}

void runcheck(std::string_view bytes, std::string_view name, checkresult& result) {
  tr = trace{};
  tr.bytes = bytes;
  startparse(bytes, true);
  try {
    try {
      yyparse();
      if (undeclared()) {
        result.status = 1;
      } else {
        for (object* o = objtable; o; o = o->symnext) o->state = undecided;
        setinitialstates(diagram->actions);
        for (object* o = objtable; o; o = o->symnext)
          if (o->state == undecided) o->state = IDLE;
        const pagebox page = measurepage();
        if (page.stopped) {
          result.status = 1;
          statechange(page.stoppedat);
        }
      }
    } catch (const failure& f) {
      result.status = f.status;
      const size_t at = yytokpos;
      if (f.message == "parse error")
        parseerror(at);
      else if (f.message == "parser stack overflow")
        stackoverflow(f, at);
      else if (f.message.ends_with(" defined twice"))
        definedtwice(f);
      else
        tr.found.push_back(
            {at,
             "error",
             f.message +
                 [&] {
                   if (f.message == "eof in string constant")
                     return std::string(
                         "; this string has no closing '\"' (a '\\\"' does not close "
                         "it)");
                   if (f.message == "string constant too long")
                     return std::string("; a string holds at most 65535 bytes");
                   if (f.message == "number too large")
                     return std::string("; numbers go up to 2147483647");
                   return std::string();
                 }(),
             {}});
    }
  } catch (const failure&) {  // a failure while explaining one: keep what was found
  }
  stopparse();
  if (tr.firstcr != nowhere) {
    for (diagnostic& d : tr.found)
      if (d.offset == tr.firstcr) {
        d.notes.push_back({tr.firstcr,
                           "the input has Windows line ends; convert them with sed -i "
                           "'s/\\r$//' " +
                               shellword(name == "<stdin>" ? "FILE" : name)});
        break;
      }
  }
  std::stable_sort(tr.found.begin(), tr.found.end(),
                   [](const diagnostic& a, const diagnostic& b) { return a.offset < b.offset; });
  locator where(bytes);
  const std::string prefix(name);
  for (const diagnostic& d : tr.found) {
    result.lines += prefix + ":" + where.at(d.offset) + ": " + d.kind + ": " + d.text + "\n";
    for (const note& n : d.notes)
      result.lines += prefix + ":" + where.at(n.offset) + ": note: " + n.text + "\n";
  }
  tr = trace{};
}

}  // namespace

checkresult checkdescription(std::string_view bytes, std::string_view name) {
  checkresult result;
  runcheck(bytes, name, result);
  return result;
}

checkresult checkfile(const char* path) {
  const std::string name = path ? path : "<stdin>";
  checkresult result;
  FILE* f = path ? std::fopen(path, "r") : stdin;
  if (!f) {
    result.lines = name + ": error: fopen: " + std::strerror(errno) + "\n";
    result.status = 2;
    return result;
  }
  std::string bytes;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
  const bool failed = std::ferror(f);
  if (path) std::fclose(f);
  if (failed) {
    result.lines = name + ": error: input in flex scanner failed\n";
    result.status = 2;
    return result;
  }
  return checkdescription(bytes, name);
}
