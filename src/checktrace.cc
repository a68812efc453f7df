// The handlers of a traced parse.
#include "checktrace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "lexer.h"
#include "parser.h"

trace tr;

namespace {

[[noreturn]] void throwfailure(const char* message, int status) { throw failure{message, status}; }

void ignorebyte(unsigned char, size_t) {}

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
  addfound(offset, "warning", "unexpected-byte", unexpectedtext(b));
  if (b == '\r' && tr.firstcr == nowhere && offset + 1 < tr.bytes.size() &&
      tr.bytes[offset + 1] == '\n')
    tr.firstcr = offset;
}

void firstaction(size_t offset) { tr.firstaction = std::min(tr.firstaction, offset); }

// The blanks before `offset` when it is the first token of its line, else
// nowhere; only blanks are walked over, so a long line costs nothing.
size_t indentof(size_t offset) {
  size_t i = offset;
  while (i > 0 && (tr.bytes[i - 1] == ' ' || tr.bytes[i - 1] == '\t')) --i;
  return i == 0 || tr.bytes[i - 1] == '\n' ? offset - i : nowhere;
}

// A call closed by the '<-' at `returns`: the first one whose indentation
// matches another open call than its own is kept for the notes of a later
// error.
void closed(size_t returns) {
  const size_t name = tr.openat.back();
  tr.open.pop_back();
  tr.openat.pop_back();
  if (tr.misclosed.returns != nowhere || name == nowhere) return;
  const size_t mine = indentof(returns), its = indentof(name);
  if (mine == nowhere || its == nowhere || mine == its) return;
  for (auto it = tr.openat.rbegin(); it != tr.openat.rend(); ++it)
    if (*it != nowhere && indentof(*it) == mine) {
      tr.misclosed = {returns, name, *it};
      return;
    }
}

void onrule(int rule, const yystype* v, const size_t* at) {
  switch (rule) {
    case 4:  // objectdecl: ( IDENT STRING NUMBER NUMBER )
    case 5:  // objectdecl: ( IDENT STRING NUMBER )
      tr.decls.emplace_back(v[1].obj, at[1]);
      if (tr.places)
        tr.numbers.push_back(
            {v[1].obj, at[1], at[3], rule == 4 ? at[4] : nowhere, rule == 4 ? at[5] : at[4]});
      tr.strings.emplace_back(v[2].text, at[2]);
      tr.lastdecl = at[1];
      break;
    case 21:  // textdecl -> ( STRING NUMBER NUMBER )
      if (tr.places) tr.textplaces.push_back({v[1].text, at[2], at[3]});
      [[fallthrough]];
    case 13:  // victim -> IDENT STRING
    case 17:  // reply -> RETURNS STRING
      tr.strings.emplace_back(v[1].text, at[1]);
      break;
    case 8:  // action -> call actionlist reply: the call is closed
      closed(at[2]);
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
      tr.openat.push_back(tr.callee);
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

}  // namespace

void startparse(std::string_view bytes, bool traced, bool held) {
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

size_t callnameat(const call* c, size_t otherwise) {
  for (auto it = tr.calls.rbegin(); it != tr.calls.rend(); ++it)
    if (it->first == c) return it->second;
  return otherwise;
}

namespace {

size_t numberend(std::string_view bytes, size_t at) {
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') ++at;
  return at;
}

}  // namespace

textedit setnumber(std::string_view bytes, const declplace& p, bool width, coord value) {
  const std::string digits = std::to_string(value);
  if (!width) return {p.x, numberend(bytes, p.x), digits};
  if (p.width != nowhere) return {p.width, numberend(bytes, p.width), digits};
  const size_t after = numberend(bytes, p.x);
  return {after, after, " " + digits};
}

textedit setnumber(std::string_view bytes, const freetextplace& p, bool y, coord value) {
  const size_t at = y ? p.y : p.x;
  return {at, numberend(bytes, at), std::to_string(value)};
}
