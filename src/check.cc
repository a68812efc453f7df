// The check.  It runs the one scanner and parser over the input with their
// handlers set, so that every fatal error comes back here as an exception
// instead of ending the process, every skipped byte comes with its offset,
// and every grammar rule says where its parts were written.  Then it
// measures the drawing, without printing it, for the error that only the
// drawing finds and for the layout warnings.
#include "check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "draw.h"
#include "ink.h"
#include "lexer.h"
#include "parser.h"
#include "records.h"

namespace {

constexpr size_t nowhere = static_cast<size_t>(-1);

// A fatal error of mervik, caught on its way to ending the process.
struct failure {
  std::string message;
  int status;
};

[[noreturn]] void throwfailure(const char* message, int status) { throw failure{message, status}; }

void ignorebyte(unsigned char, size_t) {}

// A name as the messages show it: cut after 24 characters with "...", as a
// label is, so that no name makes a line longer than its reader takes.
constexpr size_t namecut = 24;
struct cutname {
  const char* name;
};
std::string nameof(const char* name) {
  const size_t n = strnlen(name, namecut + 1);
  return n > namecut ? std::string(name, namecut) + "..." : std::string(name, n);
}
std::string nameof(const object* o) { return nameof(o->name); }

struct note {
  size_t offset;
  std::string text;
};

struct diagnostic {
  size_t offset;
  const char* kind;  // "error", "warning", or "note" for a note alone
  std::string text;
  std::vector<note> notes;  // printed right after it, wherever they are
};

// A diagnostic as it is kept until the lines are written: its text and its
// notes' texts lie in one shared string, so that a run that finds hundreds of
// thousands of them allocates for none of them.
struct keptnote {
  size_t offset;
  size_t from, to;                 // the text in `trace::texts`, or:
  const object* headof = nullptr;  // "the head box of 'headof' is declared here"
};
// The messages that a description can give once for every object are kept
// as the object and its numbers, and written only with the line.
enum class recipe : unsigned char { written, labelwide, overlap, unmentioned };
struct kept {
  size_t offset;
  const char* kind;
  // Written: the text in `trace::texts`; labelwide: the label's width and
  // the width that fits it; overlap: by how much, and the x that avoids it
  // (the other object is its note's).  Numbers as size_t, kept exact.
  size_t from, to;
  size_t firstnote;  // its notes in `trace::notes`, up to the next one's
  recipe how = recipe::written;
  const object* obj = nullptr;  // for the others: the object
};

// What the handlers learn while one input is read.  Plain lists, appended
// in written order; they are searched only when a diagnostic needs them.
struct trace {
  std::vector<kept> found;
  std::vector<keptnote> notes;
  std::string texts;  // the texts of everything found, one after another
  std::vector<std::pair<const object*, size_t>> decls;     // each declared name
  std::vector<std::pair<const object*, size_t>> mentions;  // callee and victim names
  std::vector<std::pair<const call*, size_t>> calls;       // their call records
  std::vector<std::pair<const object*, size_t>> deletes;   // each delete's victim
  std::vector<std::pair<const char*, size_t>> strings;     // each string's opening quote
  std::vector<const call*> open;                           // calls whose "<-" has not come yet
  size_t callee = nowhere;                                 // the name of the callee being reduced
  size_t lastdecl = nowhere;  // the name of the declaration being reduced
  size_t firstaction = nowhere;
  size_t hash = nowhere;     // the last '#' that began no comment
  size_t firstcr = nowhere;  // the first carriage return before a line feed
  std::string_view bytes;
};

trace tr;

// Keeps the diagnostic whose text was appended to `tr.texts` from `from` on.
void keeptext(size_t offset, const char* kind, size_t from) {
  tr.found.push_back({offset, kind, from, tr.texts.size(), tr.notes.size()});
}

void keep(const diagnostic& d) {
  const size_t from = tr.texts.size();
  tr.texts += d.text;
  keeptext(d.offset, d.kind, from);
  for (const note& n : d.notes) {
    const size_t at = tr.texts.size();
    tr.texts += n.text;
    tr.notes.push_back({n.offset, at, tr.texts.size()});
  }
}

void addfound(size_t offset, const char* kind, std::string_view text) {
  const size_t from = tr.texts.size();
  tr.texts += text;
  keeptext(offset, kind, from);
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
      tr.strings.emplace_back(v[2].text, at[2]);
      tr.lastdecl = at[1];
      break;
    case 13:  // victim -> IDENT STRING
    case 17:  // reply -> RETURNS STRING
    case 21:  // textdecl -> ( STRING NUMBER NUMBER )
      tr.strings.emplace_back(v[1].text, at[1]);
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
      tr.strings.emplace_back(v[1].text, at[1]);
      [[fallthrough]];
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

// Sets the handlers for one parse of `bytes`, from the start of a new input;
// `held`: two zero bytes follow them, and the scanner needs no copy.
void startparse(std::string_view bytes, bool traced, bool held = false) {
  lexreset();
  if (held)
    lexfromheld(bytes.data(), bytes.size());
  else
    lexfrommemory(bytes.data(), bytes.size());
  failhandler = throwfailure;
  unexpectedhandler = traced ? onunexpected : ignorebyte;
  rulehandler = traced ? onrule : nullptr;
}

void stopparse() {
  std::set_new_handler(nullptr);  // the parse set its own; here a failure throws
  failhandler = nullptr;
  unexpectedhandler = nullptr;
  rulehandler = nullptr;
}

// The records of a parse made only to ask the parser something, given back
// when it is done; those of the description being checked stay, since its
// diagnostics point into them.
struct trialrecords {
  const recordsmark mark{};  // where the records reach now
  trialrecords() = default;
  trialrecords(const trialrecords&) = delete;
  trialrecords& operator=(const trialrecords&) = delete;
  ~trialrecords() { recordsrelease(mark); }
};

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

std::string named(const object* o) { return "'" + nameof(o) + "'"; }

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
    diagnostic d{
        at == first.end() ? 0 : at->second, "error", nameof(o) + " used but not defined", {}};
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

void definedtwice(const failure& f) {
  const object* o = nullptr;
  for (const auto& dc : tr.decls)
    if (dc.second == tr.lastdecl) o = dc.first;
  // mervik's message names the object in full; the line cuts it.
  const std::string what = o ? nameof(o) + " defined twice" : f.message;
  diagnostic d{tr.lastdecl, "error", what + "; an object is declared only once", {}};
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
  addfound(offset, "error", f.message + why);
}

// The drawing fails at the call `stopped`: an object that was drawn anew by
// a plain call is called again before its bar has begun.
void statechange(const action* stopped) {
  const call* c = stopped ? stopped->call : nullptr;
  const size_t at = callnameat(c, 0);
  diagnostic d{at, "error", "unimplemented state change", {}};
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

// A text as a message may quote it, cut short after 24 characters: printable
// ASCII and whole UTF-8 characters from U+00A0 up stand as written, so that
// "Köln" reads as Köln; any other byte (controls, the C1 range a terminal
// may obey, ill-formed sequences, the quote) as '?'.
std::string quoted(const char* text) {
  std::string s = "\"";
  size_t n = 0;
  for (const char* t = text; *t; ++n) {
    if (n == 24) return s + "...\"";
    const unsigned char b = static_cast<unsigned char>(*t);
    size_t left = 0;  // bytes before the end, as far as a sequence reaches
    while (left < 4 && t[left]) ++left;
    char32_t cp = 0;
    const int len =
        b < 0x80 ? 0 : utf8sequence(reinterpret_cast<const unsigned char*>(t), left, cp);
    if (len > 0) {  // one character, shown or not
      if (cp >= 0xA0)
        s.append(t, static_cast<size_t>(len));
      else
        s += '?';
      t += len;
      continue;
    }
    s += b >= 0x20 && b < 0x7f && b != '"' ? static_cast<char>(b) : '?';
    ++t;
  }
  return s + "\"";
}

// A file name as the lines show it: printable ASCII and whole UTF-8
// characters from U+00A0 up as written, every other byte (a line feed that
// would begin a forged line, the escapes a terminal obeys, ill-formed
// sequences) as \xNN, as the report of a skipped byte writes it.
std::string shownname(std::string_view name) {
  std::string s;
  s.reserve(name.size());
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  for (size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    const int len = p[i] < 0x80 ? 0 : utf8sequence(p + i, name.size() - i, cp);
    if (len > 0 && cp >= 0xA0) {
      s.append(name.substr(i, static_cast<size_t>(len)));
      i += static_cast<size_t>(len);
      continue;
    }
    if (p[i] >= 0x20 && p[i] < 0x7f) {
      s += name[i];
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", p[i]);
      s += hex;
    }
    ++i;
  }
  return s;
}

// Points, rounded up, in `m` thousandths.
coord pointsup(milli m) { return m <= 0 ? -((-m) / permille) : (m + permille - 1) / permille; }

// The layout warnings: what will look wrong in the drawing, from the model
// as parsed and from the marks that the measured drawing puts outside the
// head boxes.  Each sits where its cause is written.
class layout {
 public:
  static void onmark(const inkbox& ink, const char* text, void* context) {
    static_cast<layout*>(context)->mark(ink, text);
  }

  explicit layout(const inkbox& box) : headbox(box) {}

  void warn() {
    positions();
    for (const growth& g : marks) pagegrows(g, headbox);
    for (const labelpast& l : pasts) arrowlabel(l);
    for (const crossing& c : crossings) acrosslifeline(c);
    for (const auto& [text, loop] : loophits) loopcollision(text, loop);
    // Room for two diagnostics and a note of every object, what the largest
    // descriptions give here.
    tr.found.reserve(tr.found.size() + 2 * static_cast<size_t>(nobjects));
    tr.notes.reserve(tr.notes.size() + static_cast<size_t>(nobjects));
    heads();
    actions();
    texts();
  }

 private:
  // One cause of a page that grows, with the extreme ink of its marks.
  struct growth {
    markorigin from;
    const char* text;  // the label, when the extreme mark is one
    inkbox ink;
  };
  const inkbox headbox;       // the box of the head boxes and rows
  std::vector<growth> marks;  // past `heads`, in the order their first marks come
  // Which growth a mark adds to: its row or column, free text and text.
  struct causekey {
    const void *act, *obj, *freetext, *text;
    bool operator==(const causekey&) const = default;
  };
  struct causehash {
    size_t operator()(const causekey& k) const {
      const std::hash<const void*> h;
      return h(k.act) ^ (h(k.obj) * 31) ^ (h(k.freetext) * 131) ^ (h(k.text) * 1031);
    }
  };
  std::unordered_map<causekey, size_t, causehash> causes;
  std::vector<size_t> declat;                     // each column's declared name
  std::unordered_map<const void*, size_t> where;  // record or text to offset
  int lookups = 0;                                // made without `where`

  void mark(const inkbox& ink, const char* text) {
    if (markfrom.act && markfrom.act->call) {
      arrowmark(ink, text);
      loopmark(ink, text);
    }
    if (!passes(ink, headbox)) return;  // most marks: only page growth is left to see
    const auto [it, fresh] =
        causes.try_emplace({markfrom.act, markfrom.obj, markfrom.text, text}, marks.size());
    if (fresh)
      marks.push_back({markfrom, text, ink});
    else
      grow(marks[it->second].ink, ink);
  }

  // A label that runs past the tip of its arrow, over the target's bar.
  struct labelpast {
    const object *source, *target;  // source null: the margin
    const char* text;
    coord past;  // points beyond the tip
  };
  std::vector<labelpast> pasts;
  inkbox lasthead = noink;  // the row's last arrowhead
  const action* headof = nullptr;

  // Self-call loops, row by row (a row is known by its top, `curry`): a
  // label whose ink runs into the loop of its own row or of the row above
  // by more than a point across and half a line's width up or down.  The
  // tenth of a point of descenders on the loop line below is how every
  // self-call label stands, and no fault.
  struct loopline {
    inkbox ink;
    const action* act;
  };
  std::vector<loopline> looprow, loopabove;  // this row's loop, the row above's
  coord rowtop = 0;
  std::vector<std::pair<const char*, const action*>> loophits;  // label, loop

  void loopmark(const inkbox& ink, const char* text) {
    if (curry != rowtop) {
      loopabove.swap(looprow);
      looprow.clear();
      rowtop = curry;
    }
    const bool self = !markfrom.act->isdelete && markfrom.caller == markfrom.obj;
    if (!text) {
      if (self) looprow.push_back({ink, markfrom.act});
      return;
    }
    constexpr milli tolerance = permille;
    for (const auto* row : {&looprow, &loopabove})
      for (const loopline& l : *row) {
        const milli w = std::min(ink.urx, l.ink.urx) - std::max(ink.llx, l.ink.llx);
        const milli h = std::min(ink.ury, l.ink.ury) - std::max(ink.lly, l.ink.lly);
        if (w > tolerance && 2 * h > tolerance) {
          loophits.emplace_back(text, l.act);
          return;
        }
      }
  }

  void loopcollision(const char* text, const action* loop) {
    diagnostic d{at(text),
                 "warning",
                 "the label " + quoted(text) + " runs into the self-call loop of " +
                     named(loop->call->obj) + "; a spacer '&' before its call makes room",
                 {}};
    d.notes.push_back({at(loop->call), "the self-call whose loop it is"});
    keep(d);
  }

  // Arrowheads are the marks as wide and as tall as one; a row draws its
  // arrow, then its label.
  void arrowmark(const inkbox& ink, const char* text) {
    static const inkbox probe = arrowheadink(0, 0, true);
    if (!text) {
      if (ink.urx - ink.llx == probe.urx - probe.llx &&
          ink.ury - ink.lly == probe.ury - probe.lly) {
        lasthead = ink;
        headof = markfrom.act;
      }
      return;
    }
    if (markfrom.caller == markfrom.obj) return loopacross(ink, text);
    if (headof != markfrom.act) return;  // no arrow
    headof = nullptr;
    // The label stands beside its arrow's source: the caller in a call or
    // delete row, the callee in a return row.
    const action* a = markfrom.act;
    const bool back = !a->isdelete && text == a->retlabel && text != a->call->label;
    const object* source = back ? markfrom.obj : markfrom.caller;
    const object* target = back ? markfrom.caller : markfrom.obj;
    if (!target) return;  // the margin has no lifeline to cross
    const bool rightward = (source ? source->x : 0) < target->x;
    const milli past = rightward ? ink.urx - lasthead.urx : lasthead.llx - ink.llx;
    if (past > 0) pasts.push_back({source, target, text, pointsup(past)});
  }

  // A self-call's label beside its loop, across the lifeline or bar of an
  // object to the right, as the drawing has it in this row: the nearest
  // such object that exists here.
  struct crossing {
    const char* text;
    const object* over;
    coord past;  // how far the label reaches beyond that column's left edge
  };
  std::vector<crossing> crossings;

  void loopacross(const inkbox& ink, const char* text) {
    const object* self = markfrom.obj;
    const object* nearest = nullptr;
    for (int i = 0; i < nobjects; ++i) {
      const object* u = objarray[i];
      if (u == self || u->x <= self->x || u->state == ABSENT) continue;
      if (milli{u->x - barwidth / 2} * permille >= ink.urx) continue;
      if (!nearest || u->x < nearest->x) nearest = u;
    }
    if (nearest)
      crossings.push_back(
          {text, nearest, pointsup(ink.urx - milli{nearest->x - barwidth / 2} * permille)});
  }

  void acrosslifeline(const crossing& c) {
    add(at(c.text), "the label " + quoted(c.text) + " runs " + std::to_string(c.past) +
                        " points across the lifeline of " + named(c.over) + "; move " +
                        nameof(c.over) + " to x " + std::to_string(c.over->x + c.past) +
                        " or more");
  }

  // The fix moves the object on the right further right.
  void arrowlabel(const labelpast& l) {
    const object *source = l.source, *target = l.target;
    const coord past = l.past;
    const bool rightward = (source ? source->x : 0) < target->x;
    const object* moved = rightward ? target : source;
    const coord from = source ? source->x : 0,
                gap = rightward ? target->x - from : from - target->x;
    std::string fix;
    if (moved)
      fix = "; a gap of " + std::to_string(gap + past) + " points between " +
            (source ? named(source) : std::string("the margin")) + " and " + named(target) +
            " fits it (now " + std::to_string(gap) + "): move " + nameof(moved) + " to x " +
            std::to_string(moved->x + past) + " or more";
    add(at(l.text), "the label " + quoted(l.text) + " runs " + std::to_string(past) +
                        " points past the end of its arrow, across the lifeline of " +
                        named(target) + fix);
  }

  // Declarations by column, which the measured drawing has numbered.
  void positions() {
    declat.assign(static_cast<size_t>(nobjects), 0);
    for (const auto& d : tr.decls) declat[static_cast<size_t>(d.first->index)] = d.second;
  }

  size_t at(const object* o) { return declat[static_cast<size_t>(o->index)]; }

  // A call record or a text: looked up only for a diagnostic about it.  The
  // first few are searched for in the lists; a table of all of them pays
  // only for many.
  size_t at(const void* p) {
    if (where.empty() && lookups < 16) {
      ++lookups;
      for (const auto& c : tr.calls)
        if (c.first == p) return c.second;
      for (const auto& t : tr.strings)
        if (t.first == p) return t.second;
      return 0;
    }
    if (where.empty()) {
      where.reserve(tr.calls.size() + tr.strings.size());
      for (const auto& c : tr.calls) where.emplace(c.first, c.second);
      for (const auto& t : tr.strings) where.emplace(t.first, t.second);
    }
    const auto it = where.find(p);
    return it == where.end() ? 0 : it->second;
  }

  void add(size_t offset, std::string_view text, const char* kind = "warning") {
    addfound(offset, kind, text);
  }

  // The object with the largest x: the one to widen when a mark passes the
  // right edge, since it needs the least.
  static const object* rightmost() {
    const object* r = nullptr;
    for (const object* o = diagram->objects; o; o = o->next)
      if (!r || o->x > r->x || (o->x == r->x && o->width > r->width)) r = o;
    return r;
  }

  void pagegrows(const growth& g, const inkbox& box) {
    {
      const inkbox& ink = g.ink;
      auto points = [](milli m) {
        const coord n = pointsup(m);
        return std::to_string(n) + (n == 1 ? " point" : " points");
      };
      std::string what;
      size_t offset = 0;
      if (g.from.text) {
        what = "the free text " + quoted(g.from.text->text);
        offset = at(g.from.text->text);
      } else if (!g.from.act) {
        what = (g.text ? "the head label of " : "the head box of ") + named(g.from.obj);
        offset = at(g.from.obj);
      } else if (g.text) {
        what = "the label " + quoted(g.text);
        offset = at(g.text);
      } else if (g.from.act->call && !g.from.act->isdelete && g.from.caller == g.from.obj) {
        what = "the self-call loop of " + named(g.from.obj);
        offset = at(g.from.act->call);
      } else {
        what = "the row of " + named(g.from.obj);
        offset = at(g.from.act->call);
      }
      std::string side, fix;
      if (g.from.text) {
        freetextfix(*g.from.text, ink, box, side, fix);
      } else if (ink.llx < box.llx) {
        side = points(box.llx - ink.llx) + " left of the page";
        // The mark moves right with the object it stands beside.
        const object* o = g.from.obj;
        if (g.text && g.from.act && g.text == g.from.act->call->label && g.from.caller)
          o = g.from.caller;  // a call's label stands beside its caller
        if (o)
          fix = "; move " + nameof(o) + " to x " +
                std::to_string(o->x + pointsup(box.llx - ink.llx)) + " or more";
      } else if (ink.urx > box.urx) {
        side = points(ink.urx - box.urx) + " past the right edge of the head boxes";
        const object* r = rightmost();
        if (r)
          fix = "; give " + nameof(r) + " a width of at least " +
                std::to_string(2 * (pointsup(ink.urx) - 1 - r->x));
      } else if (ink.lly < box.lly) {
        side = points(box.lly - ink.lly) + " below the page";
      } else {
        side = points(ink.ury - box.ury) + " above the page";
      }
      add(offset, "page grows: " + what + (g.from.text ? " lies " : " reaches ") + side + fix);
    }
  }

  // Where a free text fits: the range of x and of y that keeps its ink in.
  static void freetextfix(const freetext& t, const inkbox& ink, const inkbox& box,
                          std::string& side, std::string& fix) {
    const coord xlo = t.x + pointsup(box.llx - ink.llx), xhi = t.x - pointsup(ink.urx - box.urx);
    const coord ylo = t.y + pointsup(box.lly - ink.lly), yhi = t.y - pointsup(ink.ury - box.ury);
    side = "outside the page";
    auto range = [](const char* axis, coord v, coord lo, coord hi) -> std::string {
      if (lo > hi)
        return std::string("it is too ") + (*axis == 'x' ? "wide" : "tall") + " for the page";
      if (v < lo) return "move it to " + std::string(axis) + " " + std::to_string(lo) + " or more";
      if (v > hi) return "move it to " + std::string(axis) + " " + std::to_string(hi) + " or less";
      return "";
    };
    std::string fx = range("x", t.x, xlo, xhi), fy = range("y", t.y, ylo, yhi);
    fix = fx.empty() ? fy : fy.empty() ? fx : fx + ", and " + fy;
    if (!fix.empty()) fix = "; " + fix;
  }

  // Head boxes along the top that overlap, and head labels wider than their
  // boxes.
  void heads() {
    std::vector<const object*> top;
    for (const object* o = diagram->objects; o; o = o->next) {
      if (o->state != ABSENT) top.push_back(o);
      const milli w = textwidth(showntext(o->label));
      constexpr milli room = 2 * permille;  // a point of air on either side
      if (w + room > milli{o->width} * permille) {
        keeptext(at(o), "warning", tr.texts.size());
        kept& k = tr.found.back();
        k.how = recipe::labelwide;
        k.obj = o;
        k.from = static_cast<size_t>(pointsup(w));
        k.to = static_cast<size_t>(pointsup(w + room));
      }
    }
    // Declared first, first: the later one of two is the one to move.
    const auto byx = [](const object* a, const object* b) { return a->x < b->x; };
    if (!std::is_sorted(top.begin(), top.end(), byx)) std::stable_sort(top.begin(), top.end(), byx);
    for (size_t i = 1; i < top.size(); ++i) {
      const object *a = top[i - 1], *b = top[i];
      const coord right = coord{a->x} + a->width / 2, left = coord{b->x} - b->width / 2;
      if (right <= left) continue;
      keeptext(at(b), "warning", tr.texts.size());
      kept& k = tr.found.back();
      k.how = recipe::overlap;
      k.obj = b;
      k.from = static_cast<size_t>(right - left);
      k.to = static_cast<size_t>(right + b->width / 2);
      tr.notes.push_back({at(a), 0, 0, a});
    }
  }

  void labeltext(const char* text) {
    if (!text || !*text) return;
    const size_t n = std::strlen(text);
    if (std::memchr(text, '\n', n))
      add(at(text),
          "the label holds a line feed, which prints as a gap, not as a new line; "
          "keep labels to one line");
    if (!hashighbyte(text, n)) return;  // plain ASCII shows as written
    const std::string_view shown = showntext(text, n, true);
    const auto asked = std::count(text, text + n, '?');
    const auto printed = std::count(shown.begin(), shown.end(), '?');
    if (printed > asked)
      add(at(text), std::to_string(printed - asked) +
                        (printed - asked == 1 ? " character" : " characters") +
                        " of the label cannot be shown in the drawing's font and will print as "
                        "'?'");
  }

  void texts() {
    for (const object* o = diagram->objects; o; o = o->next) labeltext(o->label);
    for (const freetext* t = diagram->texts; t; t = t->next) labeltext(t->text);
  }

  // The actions in written order: deletes of objects that are executing a
  // call, plain calls of deleted objects, labels, and objects never named.
  void actions() {
    std::unordered_map<const object*, const action*> deleted;  // by the delete
    std::vector<bool> mentioned(static_cast<size_t>(nobjects));
    std::vector<const action*> open;  // calls whose bodies are being walked
    const action* a = diagram->actions;
    for (;;) {
      for (; a; a = a->next) {
        if (!a->call) continue;
        const object* o = a->call->obj;
        mentioned[static_cast<size_t>(o->index)] = true;
        labeltext(a->call->label);
        if (a->isdelete) {
          deletedwhilecalled(a, open);
          deleted[o] = a;
          continue;
        }
        labeltext(a->retlabel);
        const auto gone = deleted.find(o);
        if (gone != deleted.end()) {
          if (!a->call->create) callofdeleted(a, gone->second);
          deleted.erase(gone);
        }
        open.push_back(a);
        break;
      }
      if (a) {
        a = a->body;
        continue;
      }
      if (open.empty()) break;
      a = open.back()->next;
      open.pop_back();
    }
    for (const object* o = diagram->objects; o; o = o->next)
      if (!mentioned[static_cast<size_t>(o->index)]) {
        keeptext(at(o), "note", tr.texts.size());
        tr.found.back().how = recipe::unmentioned;
        tr.found.back().obj = o;
      }
  }

  void deletedwhilecalled(const action* del, const std::vector<const action*>& open) {
    const object* o = del->call->obj;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if ((*it)->call->obj == o) {
        diagnostic d{at(del->call),
                     "warning",
                     named(o) +
                         " is deleted while it executes a call; its lifeline comes "
                         "back when that call returns",
                     {}};
        d.notes.push_back({at((*it)->call), "the call that " + named(o) + " executes"});
        keep(d);
        return;
      }
  }

  void callofdeleted(const action* a, const action* del) {
    const object* o = a->call->obj;
    diagnostic d{at(a->call),
                 "warning",
                 named(o) +
                     " was deleted, so this plain call draws it as a new creation; write '*" +
                     nameof(o) + "' to create it again",
                 {}};
    d.notes.push_back({at(del->call), named(o) + " is deleted here"});
    keep(d);
  }
};

// The lines as they are written: a block of bytes that goes to the stream
// `sink`, or onto the end of `text` when there is none, whenever it fills.
class lineblock {
 public:
  lineblock(std::string& t, std::FILE* s)
      : text(t), sink(s), start(new char[size]), p(start.get()) {}
  lineblock(const lineblock&) = delete;
  lineblock& operator=(const lineblock&) = delete;
  ~lineblock() { flush(); }

  void put(std::string_view s) {
    if (static_cast<size_t>(start.get() + size - p) < s.size()) {
      flush();
      if (s.size() > size) {  // too long for a block: as it is
        emit(s);
        return;
      }
    }
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void put(char c) {
    if (p == start.get() + size) flush();
    *p++ = c;
  }
  // Decimal digits, as std::to_string writes them.
  template <typename integer>
  void number(integer v) {
    if (start.get() + size - p < 24) flush();
    p = std::to_chars(p, start.get() + size, v).ptr;
  }
  // Texts, characters and numbers, one after the other.
  template <typename... piece>
  void write(const piece&... pieces) {
    (one(pieces), ...);
  }

 private:
  static constexpr size_t size = size_t{1} << 16;
  std::string& text;
  std::FILE* sink;
  std::unique_ptr<char[]> start;
  char* p;

  void one(std::string_view s) { put(s); }
  void one(const char* s) { put(std::string_view(s)); }
  void one(cutname c) {
    const size_t n = strnlen(c.name, namecut + 1);
    put(std::string_view(c.name, std::min(n, namecut)));
    if (n > namecut) put("...");
  }
  void one(char c) { put(c); }
  void one(long long v) { number(v); }

  void flush() {
    emit({start.get(), static_cast<size_t>(p - start.get())});
    p = start.get();
  }
  void emit(std::string_view s) {
    if (sink)
      std::fwrite(s.data(), 1, s.size(), sink);
    else
      text.append(s);
  }
};

// Line and column of byte offsets, from the line starts found on first use.
class locator {
 public:
  explicit locator(std::string_view b) : bytes(b) {
    bom = b.size() >= 3 && b.substr(0, 3) == "\xef\xbb\xbf" ? 3 : 0;
  }

  // Writes "NAME:LINE:COL: " for `offset`.
  void put(lineblock& out, std::string_view name, size_t offset) {
    if (starts.empty()) {
      starts.push_back(0);
      for (const char* p = bytes.data();
           (p = static_cast<const char*>(std::memchr(p, '\n', bytes.size() - (p - bytes.data()))));)
        starts.push_back(static_cast<size_t>(++p - bytes.data()));
    }
    // The lines come in order of position, mostly: the line of the last
    // offset, or one of the next few, is looked at before all of them.
    size_t line = last;
    if (offset < starts[line - 1]) {
      line = 0;
    } else {
      for (int step = 0; step < 4 && line < starts.size() && starts[line] <= offset; ++step) ++line;
      if (line < starts.size() && starts[line] <= offset) line = 0;
    }
    if (line == 0)
      line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                 starts.begin());
    last = line;
    size_t col = offset - starts[line - 1] + 1;
    if (line == 1) col = offset >= bom ? col - bom : 1;  // the mark takes no column
    out.put(name);
    out.put(':');
    out.number(line);
    out.put(':');
    out.number(col);
    out.put(": ");
  }

 private:
  std::string_view bytes;
  std::vector<size_t> starts;
  size_t bom;
  size_t last = 1;  // the line of the offset before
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

// What mervik's scanner errors mean, said after the message.
std::string scannerwhy(const std::string& message) {
  if (message == "eof in string constant")
    return "; this string has no closing '\"' (a '\\\"' does not close it)";
  if (message == "string constant too long") return "; a string holds at most 65535 bytes";
  if (message == "number too large") return "; numbers go up to 2147483647";
  return "";
}

// The errors and warnings of the description being traced, which has parsed:
// the names never declared, then what its measured drawing shows.
int checkmodel() {
  if (undeclared()) return 1;
  for (object* o = objtable; o; o = o->symnext) o->state = undecided;
  setinitialstates(diagram->actions);
  for (object* o = objtable; o; o = o->symnext)
    if (o->state == undecided) o->state = IDLE;
  layout lay(headsbox());
  const pagebox page = measurepage(layout::onmark, &lay, true);
  if (page.stopped) {
    statechange(page.stoppedat);
    return 1;
  }
  lay.warn();
  return 0;
}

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
    addfound(at, "error", f.message + scannerwhy(f.message));
}

// Sorts `order`, which is made of ascending runs, by merging neighbouring
// runs until one is left: diagnostics come in a few such runs (the model's
// order, then the drawing's), so that this takes about one pass per doubling
// of the runs rather than a full sort.
void sortruns(std::vector<std::pair<size_t, size_t>>& order) {
  std::vector<size_t> bounds{0};
  for (size_t i = 1; i < order.size(); ++i)
    if (order[i] < order[i - 1]) bounds.push_back(i);
  bounds.push_back(order.size());
  if (bounds.size() <= 2) return;
  std::vector<std::pair<size_t, size_t>> merged(order.size());
  std::vector<size_t> next;
  while (bounds.size() > 2) {
    next.assign(1, 0);
    for (size_t k = 0; k + 1 < bounds.size(); k += 2) {
      const auto a = order.begin() + static_cast<std::ptrdiff_t>(bounds[k]);
      const auto b = order.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]);
      const auto out = merged.begin() + static_cast<std::ptrdiff_t>(bounds[k]);
      if (k + 2 < bounds.size()) {
        std::merge(a, b, b, order.begin() + static_cast<std::ptrdiff_t>(bounds[k + 2]), out);
        next.push_back(bounds[k + 2]);
      } else {
        std::copy(a, b, out);
        next.push_back(bounds[k + 1]);
      }
    }
    order.swap(merged);
    bounds.swap(next);
  }
}

// The text of `d`.
void writetext(lineblock& out, const kept& d, std::string_view texts) {
  const auto first = static_cast<long long>(d.from), second = static_cast<long long>(d.to);
  switch (d.how) {
    case recipe::written: out.put(texts.substr(d.from, d.to - d.from)); break;
    case recipe::labelwide:
      out.write("the label of '", cutname{d.obj->name}, "' is ", first,
                " points wide, wider than its head box; give ", cutname{d.obj->name},
                " a width of at least ", second);
      break;
    case recipe::overlap:
      out.write("the head boxes of '", cutname{tr.notes[d.firstnote].headof->name}, "' and '",
                cutname{d.obj->name}, "' overlap by ", first, " points; move ",
                cutname{d.obj->name}, " to x ", second, " or more");
      break;
    case recipe::unmentioned:
      out.write('\'', cutname{d.obj->name}, "' is declared but no action mentions it");
      break;
  }
}

// The lines of everything found, in order of position, and in the order
// found where two share one; `extra` is one more note for the diagnostic
// `extraof` (an index into `tr.found`), after its own.  With a `sink`, the
// lines go there a block at a time instead of onto `out`.
void writelines(std::string_view bytes, std::string_view name, std::string& out, size_t extraof,
                std::string_view extra, std::FILE* sink) {
  std::vector<std::pair<size_t, size_t>> order;
  order.reserve(tr.found.size());
  for (size_t i = 0; i < tr.found.size(); ++i) order.emplace_back(tr.found[i].offset, i);
  sortruns(order);
  if (!sink)  // one growth of the text rather than many
    out.reserve((tr.found.size() + tr.notes.size() + 1) * (name.size() + 40) + tr.texts.size() +
                extra.size());
  lineblock lines(out, sink);
  locator where(bytes);
  const std::string_view texts = tr.texts;
  for (const auto& [offset, i] : order) {
    const kept& d = tr.found[i];
    where.put(lines, name, offset);
    lines.put(d.kind);
    lines.put(": ");
    writetext(lines, d, texts);
    lines.put('\n');
    const size_t endnote = i + 1 < tr.found.size() ? tr.found[i + 1].firstnote : tr.notes.size();
    for (size_t k = d.firstnote; k < endnote; ++k) {
      const keptnote& n = tr.notes[k];
      where.put(lines, name, n.offset);
      lines.put("note: ");
      if (n.headof) {
        lines.put("the head box of '");
        lines.write(cutname{n.headof->name});
        lines.put("' is declared here");
      } else {
        lines.put(texts.substr(n.from, n.to - n.from));
      }
      lines.put('\n');
    }
    if (i == extraof) {
      where.put(lines, name, offset);
      lines.put("note: ");
      lines.put(extra);
      lines.put('\n');
    }
  }
}

void runcheck(std::string_view bytes, std::string_view rawname, checkresult& result,
              std::FILE* sink, bool held) {
  const std::string name = shownname(rawname);
  tr = trace{};
  recordsrelease();  // the records of the input before, which nothing points into now
  tr.bytes = bytes;
  startparse(bytes, true, held);
  try {
    try {
      yyparse();
      result.status = checkmodel();
    } catch (const failure& f) {
      result.status = f.status;
      explain(f);
    }
  } catch (const failure&) {  // a failure while explaining one: keep what was found
  } catch (const std::bad_alloc&) {
    stopparse();
    tr = trace{};  // what the next input may need
    throw;
  }
  stopparse();
  size_t crof = nowhere;
  std::string crnote;
  if (tr.firstcr != nowhere) {  // one note for the file, at its first such line end
    for (size_t i = 0; i < tr.found.size(); ++i)
      if (tr.found[i].offset == tr.firstcr) {
        crof = i;
        // A name that does not show as written cannot stand in the command.
        crnote = "the input has Windows line ends; convert them with sed -i 's/\\r$//' " +
                 shellword(rawname == "<stdin>" || name != rawname ? "FILE" : name);
        break;
      }
  }
  writelines(bytes, name, result.lines, crof, crnote, sink);
  tr = trace{};
}

// Reads all of `f` onto `bytes`, straight into the string: a block on the
// stack would be most of what a small stack holds.  False when a read fails;
// an input too large to hold throws.  A regular file's size is where the
// string starts, up to a bound: the file may be sparse, growing or larger
// than memory, and its size is never taken for one allocation.
bool readall(std::FILE* f, std::string& bytes) {
  constexpr size_t chunk = 65536;
  constexpr off_t trusted = off_t{1} << 28;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.resize(static_cast<size_t>(std::min(st.st_size, trusted)) + chunk);
  size_t have = 0;
  for (;;) {
    if (bytes.size() - have < chunk) bytes.resize(std::max(2 * bytes.size(), have + chunk));
    size_t n;
    // mervik's own read, which waits on an input left non-blocking.
    if (!readwaiting(f, bytes.data() + have, bytes.size() - have, n)) return false;
    have += n;
    if (n == 0) break;
  }
  bytes.resize(have);
  return true;
}

void outofmemory(const std::string& name, checkresult& result) {
  result.lines = name + ": error: out of memory\n";
  result.status = 2;
}

}  // namespace

checkresult checkdescription(std::string_view bytes, std::string_view name) {
  checkresult result;
  runcheck(bytes, name, result, nullptr, false);
  return result;
}

checkresult checkfile(const char* path) { return checkfile(path, nullptr); }

checkresult checkfile(const char* path, std::FILE* out) {
  const std::string name = path ? shownname(path) : "<stdin>";
  checkresult result;
  FILE* f = path ? std::fopen(path, "r") : stdin;
  if (!f) {
    result.lines = name + ": error: fopen: " + std::strerror(errno) + "\n";
    result.status = 2;
    return result;
  }
  // Until the parse sets its own handler, a failed allocation throws: an
  // input too large to hold is this input's error, not the end of the run.
  std::set_new_handler(nullptr);
  try {
    std::string bytes;
    bool failed;
    {
      const std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(path ? f : nullptr, std::fclose);
      failed = !readall(f, bytes);
    }
    if (failed) {
      result.lines = name + ": error: input in flex scanner failed\n";
      result.status = 2;
      return result;
    }
    const size_t length = bytes.size();
    bytes.append(2, '\0');  // the scanner's end marks, so that it reads the bytes in place
    runcheck({bytes.data(), length}, path ? path : "<stdin>", result, out, true);
  } catch (const std::bad_alloc&) {
    outofmemory(name, result);
  } catch (const std::length_error&) {  // more than a string holds: a 32-bit host
    outofmemory(name, result);
  }
  return result;
}
