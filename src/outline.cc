// The outline: one run of the scanner for the tokens and one of the parser
// with `rulehandler` set for the structure.  The scanner and the parser stop
// through `failhandler`, which throws here, so that a description with an
// error leaves the tokens read so far.
#include "outline.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "lexer.h"
#include "parser.h"

namespace {

struct stopped {
  std::string message;
};

[[noreturn]] void throwstop(const char* message, int) { throw stopped{message}; }

// The outline being read, for the handlers.
outline* out;
std::string_view text;
std::unordered_map<std::string, size_t> nameindex;
std::unordered_map<const object*, size_t> objindex;
std::vector<size_t> opencalls;  // the calls whose "<-" has not come, in `out->calls`

void onskipped(unsigned char, size_t offset) { out->skipped.push_back(offset); }

size_t nameof(const char* name) {
  auto [it, fresh] = nameindex.emplace(name, out->names.size());
  if (fresh) out->names.emplace_back(name);
  return it->second;
}

size_t nameof(const object* o) {
  auto it = objindex.find(o);
  if (it != objindex.end()) return it->second;
  const size_t n = nameof(o->name);
  objindex.emplace(o, n);
  return n;
}

// Where the token that the scanner began at `from` ends.  A string runs to
// its closing quote, a backslash taking the byte after it whatever it is, as
// the scanner reads it; the other tokens are as long as their text.
size_t tokenend(int token, size_t from) {
  size_t p = from;
  switch (token) {
    case IDENT: return from + std::strlen(yylval.obj->name);
    case NUMBER:
      while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
      return p;
    case RETURNS: return from + 2;
    case STRING:
      for (++p; p < text.size() && text[p] != '"'; ++p)
        if (text[p] == '\\') ++p;
      return std::min(p + 1, text.size());
  }
  return from + 1;
}

// The end of the token that begins at `from`.
size_t endat(size_t from) {
  auto it = std::lower_bound(out->tokens.begin(), out->tokens.end(), from,
                             [](const lexeme& l, size_t at) { return l.from < at; });
  return it != out->tokens.end() && it->from == from ? it->to : from;
}

// The value of a string constant without its quotes' escapes: the parser's
// copy, which the model would keep.
std::string value(const yystype& v) { return v.text ? std::string(v.text) : std::string(); }

void startline(size_t offset, size_t depth) {
  out->lines.push_back({offset, static_cast<int>(depth)});
}

void opencall(const yystype* v, const size_t* at, bool create) {
  const object* o = create ? v[1].obj : v[0].obj;
  callspan c{};
  c.name = nameof(o);
  c.caller = opencalls.empty() ? nocaller : out->calls[opencalls.back()].name;
  c.from = at[0];
  c.nameat = create ? at[1] : at[0];
  c.create = create;
  c.depth = static_cast<int>(opencalls.size());
  c.labelfrom = c.labelto = c.retfrom = c.retto = endat(c.nameat);
  startline(at[0], opencalls.size());
  out->calls.push_back(c);
}

void onrule(int rule, const yystype* v, const size_t* at) {
  switch (rule) {
    case 4:  // objectdecl: ( IDENT STRING NUMBER [NUMBER] )
    case 5: {
      declaration d{};
      d.name = nameof(v[1].obj);
      d.label = value(v[2]);
      d.x = v[3].num;
      d.haswidth = rule == 4;
      d.width = rule == 4 ? v[4].num : 0;
      d.from = at[0];
      d.to = at[rule == 4 ? 5 : 4] + 1;
      d.nameat = at[1];
      d.labelfrom = at[2];
      d.labelto = endat(at[2]);
      out->decls.push_back(d);
      startline(at[0], 0);
      break;
    }
    case 8:  // action -> call actionlist reply: the call is closed
      opencalls.pop_back();
      break;
    case 9:   // action -> DESTROY victim
    case 10:  // action -> GAP
      startline(at[0], opencalls.size());
      break;
    case 11:  // call -> callee STRING
    case 12: {
      callspan& c = out->calls.back();
      opencalls.push_back(out->calls.size() - 1);
      if (rule == 11) {
        c.labelfrom = at[1];
        c.labelto = endat(at[1]);
        c.label = value(v[1]);
      }
      break;
    }
    case 15:  // callee -> IDENT
      opencall(v, at, false);
      break;
    case 16:  // callee -> NEW IDENT
      opencall(v, at, true);
      break;
    case 17:  // reply -> RETURNS [STRING]
    case 18: {
      callspan& c = out->calls[opencalls.back()];
      c.replyfrom = at[0];
      c.closed = true;
      c.retfrom = c.retto = at[0] + 2;
      if (rule == 17) {
        c.retfrom = at[1];
        c.retto = endat(at[1]);
        c.retlabel = value(v[1]);
      }
      c.to = c.retto;
      startline(at[0], opencalls.size() - 1);
      break;
    }
    case 21:  // textdecl -> ( STRING NUMBER NUMBER )
      startline(at[0], 0);
      break;
  }
}

void begin(std::string_view bytes, bool traced) {
  lexreset();
  lexfrommemory(bytes.data(), bytes.size());
  failhandler = throwstop;
  unexpectedhandler = traced ? onskipped : [](unsigned char, size_t) {};
  rulehandler = nullptr;
}

void end() {
  failhandler = nullptr;
  unexpectedhandler = nullptr;
  rulehandler = nullptr;
  lexreset();
}

// Every token of `bytes`, as far as the scanner takes it; false when it stops.
bool scan(std::string_view bytes, std::vector<lexeme>& tokens, std::string* why) {
  text = bytes;
  begin(bytes, out != nullptr);
  try {
    for (int t; (t = yylex()) != 0;) {
      const size_t from = yytokpos;
      tokens.push_back({t, from, tokenend(t, from)});
      if (t == STRING) droptext(yylval.text);
    }
  } catch (const stopped& s) {
    if (why) *why = s.message;
    if (out) out->errorat = yytokpos;
    end();
    return false;
  }
  end();
  return true;
}

}  // namespace

outline readoutline(std::string_view bytes) {
  outline o;
  out = &o;
  nameindex.clear();
  objindex.clear();
  opencalls.clear();
  o.scanned = scan(bytes, o.tokens, &o.error);
  for (const lexeme& l : o.tokens)
    if (l.token == IDENT)
      o.mentions.push_back(
          {nameof(std::string(bytes.substr(l.from, l.to - l.from)).c_str()), l.from, l.to, false});
  if (o.scanned) {
    begin(bytes, false);
    rulehandler = onrule;
    try {
      o.parsed = yyparse() == 0;
    } catch (const stopped& s) {
      o.error = s.message;
      o.errorat = yytokpos;
    }
    end();
  }
  for (const declaration& d : o.decls)
    for (namemention& m : o.mentions)
      if (m.from == d.nameat) m.declares = true;
  out = nullptr;
  return o;
}

std::vector<int> expectedtokens(std::string_view bytes, size_t offset) {
  std::vector<lexeme> tokens;
  scan(bytes.substr(0, std::min(offset, bytes.size())), tokens, nullptr);
  // The automaton's own moves: reduce until the token is shifted or refused.
  auto feed = [](std::vector<int>& stack, int token) {
    for (;;) {
      const grammar::move m = grammar::step(stack.back(), token);
      if (m.kind == grammar::move::shift) {
        stack.push_back(m.to);
        return true;
      }
      if (m.kind == grammar::move::accept) return true;
      if (m.kind != grammar::move::reduce || m.to == 0) return false;
      const grammar::rule& r = grammar::rules()[static_cast<size_t>(m.to)];
      stack.resize(stack.size() - static_cast<size_t>(r.length));
      stack.push_back(grammar::gotostate(stack.back(), r.lhs));
    }
  };
  std::vector<int> stack{0};
  for (const lexeme& l : tokens)
    if (!feed(stack, l.token)) return {};
  std::vector<int> taken;
  for (int t : {0, int{STRING}, int{IDENT}, int{NUMBER}, int{RETURNS}, int{NEW}, int{LPAREN},
                int{RPAREN}, int{GAP}, int{DESTROY}}) {
    std::vector<int> trial = stack;
    if (feed(trial, t)) taken.push_back(t);
  }
  return taken;
}

long declarationof(const outline& o, size_t name) {
  for (size_t i = 0; i < o.decls.size(); ++i)
    if (o.decls[i].name == name) return static_cast<long>(i);
  return -1;
}
