// The check's run: mervik's scanner and parser over the input with the
// trace's handlers set, the names never declared, then the measured
// drawing's stop and layout warnings; and the ways to hand the findings
// over: GNU lines, or data.
#include "check.h"

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "checkfatal.h"
#include "checklayout.h"
#include "checkstore.h"
#include "checktrace.h"
#include "diagnostic.h"
#include "draw.h"
#include "parser.h"

namespace {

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

// The findings of the description being traced, which has parsed: the
// names never declared, then what its measured drawing shows.
int checkmodel(spacing* room) {
  if (undeclared()) return 1;
  for (object* o = objtable; o; o = o->symnext) o->state = undecided;
  setinitialstates(diagram->actions);
  for (object* o = objtable; o; o = o->symnext)
    if (o->state == undecided) o->state = IDLE;
  bool stopped = false;
  const action* at = checklayout(room, stopped);
  if (stopped) {
    statechange(at);
    return 1;
  }
  return 0;
}

}  // namespace

int tracecheck(std::string_view bytes, bool held, spacing* room, bool asdata) {
  tr = trace{};
  st = store{};
  tr.bytes = bytes;
  tr.places = st.withfixes = asdata;
  int status = 0;
  startparse(bytes, true, held);
  try {
    try {
      yyparse();
      status = checkmodel(room);
    } catch (const failure& f) {
      status = f.status;
      explain(f);
    }
  } catch (const failure&) {  // a failure while explaining one: keep what was found
  }
  stopparse();
  return status;
}

void untrace() {
  tr = trace{};
  st = store{};
}

namespace {

// The finding that the note about Windows line ends goes with: the one at
// the first carriage return before a line feed, if any.
size_t crfinding() {
  if (tr.firstcr == nowhere) return nowhere;
  for (size_t i = 0; i < st.found.size(); ++i)
    if (st.found[i].offset == tr.firstcr) return i;
  return nowhere;
}

std::string crnote(std::string_view name) {
  return "the input has Windows line ends; convert them with sed -i 's/\\r$//' " +
         shellword(name == "<stdin>" ? "FILE" : name);
}

void runcheck(std::string_view bytes, std::string_view name, checkresult& result, std::FILE* sink,
              bool held) {
  result.status = tracecheck(bytes, held, nullptr, false);
  const size_t crof = crfinding();
  writelines(bytes, name, result.lines, crof, crof == nowhere ? "" : crnote(name), sink);
  untrace();
}

}  // namespace

checkresult checkdescription(std::string_view bytes, std::string_view name) {
  checkresult result;
  runcheck(bytes, name, result, nullptr, false);
  return result;
}

checkresult checkfile(const char* path) { return checkfile(path, nullptr); }

bool readdescription(const char* path, std::string& bytes, checkresult& result) {
  const std::string name = path ? path : "<stdin>";
  FILE* f = path ? std::fopen(path, "r") : stdin;
  if (!f) {
    result.lines = name + ": error: fopen: " + std::strerror(errno) + "\n";
    result.status = 2;
    return false;
  }
  char block[65536];
  size_t n = std::fread(block, 1, sizeof block, f);
  // A file read in one piece once its first block came (a directory fails
  // there, and its size means nothing).
  if (n == sizeof block && path && std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) bytes.reserve(static_cast<size_t>(size) + 2);
    std::fseek(f, static_cast<long>(n), SEEK_SET);
  }
  for (; n > 0; n = std::fread(block, 1, sizeof block, f)) bytes.append(block, n);
  const bool failed = std::ferror(f);
  if (path) std::fclose(f);
  if (failed) {
    result.lines = name + ": error: input in flex scanner failed\n";
    result.status = 2;
    return false;
  }
  return true;
}

checkresult checkfile(const char* path, std::FILE* out) {
  checkresult result;
  std::string bytes;
  if (!readdescription(path, bytes, result)) return result;
  const size_t length = bytes.size();
  bytes.append(2, '\0');  // the scanner's end marks, so that it reads the bytes in place
  runcheck({bytes.data(), length}, path ? path : "<stdin>", result, out, true);
  return result;
}

namespace {

bool isletter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isdigit(char c) { return c >= '0' && c <= '9'; }

// Just past the token that begins at `offset`: a finding's range.
size_t tokenend(std::string_view bytes, size_t offset) {
  if (offset >= bytes.size()) return bytes.size();
  size_t i = offset + 1;
  const char c = bytes[offset];
  if (c == '"') {
    for (; i < bytes.size() && bytes[i] != '"'; ++i)
      if (bytes[i] == '\\') ++i;
    return std::min(i + 1, bytes.size());
  }
  if (isletter(c))
    while (i < bytes.size() && (isletter(bytes[i]) || isdigit(bytes[i]))) ++i;
  else if (isdigit(c))
    while (i < bytes.size() && isdigit(bytes[i])) ++i;
  else if (c == '<' && i < bytes.size() && bytes[i] == '-')
    ++i;
  return i;
}

textrange rangeof(locator& where, std::string_view bytes, size_t offset) {
  textrange r{};
  offset = std::min(offset, bytes.size());
  where.place(offset, r.start.line, r.start.column);
  r.start.offset = offset;
  const size_t end = tokenend(bytes, offset);
  where.place(end, r.end.line, r.end.column);
  r.end.offset = end;
  return r;
}

severity levelof(const char* kind) {
  return kind[0] == 'e' ? severity::error : kind[0] == 'w' ? severity::warning : severity::note;
}

// The mend of one finding by one number, as an edit of the description.
fixit fixof(std::string_view bytes, const keptfix& f) {
  fixit fx;
  if (f.text) {
    fx.title =
        std::string("move the free text to ") + (f.width ? "y " : "x ") + std::to_string(f.value);
    for (const freetextplace& p : tr.textplaces)
      if (p.text == f.text) {
        fx.edits.push_back(setnumber(bytes, p, f.width, f.value));
        break;
      }
    return fx;
  }
  fx.title = std::string(f.width ? "give " : "move ") + f.obj->name +
             (f.width ? " a width of " : " to x ") + std::to_string(f.value);
  for (const declplace& p : tr.numbers)
    if (p.obj == f.obj) {
      fx.edits.push_back(setnumber(bytes, p, f.width, f.value));
      break;
    }
  return fx;
}

}  // namespace

findings finddiagnostics(std::string_view bytes) {
  findings out;
  out.status = tracecheck(bytes, false, nullptr);
  const size_t crof = crfinding();
  std::vector<std::vector<size_t>> fixes(st.found.size());
  for (size_t k = 0; k < st.fixes.size(); ++k) fixes[st.fixes[k].of].push_back(k);
  std::string text;
  lineblock block(text, nullptr);
  auto message = [&](auto write) {
    const size_t from = block.written();
    write();
    block.flush();
    return text.substr(from);
  };
  locator where(bytes);
  for (const auto& [offset, i] : inorder()) {
    const kept& k = st.found[i];
    finding f{k.code,
              levelof(k.kind),
              rangeof(where, bytes, k.offset),
              message([&] { writetext(block, k); }),
              {},
              {}};
    for (size_t n = k.firstnote, end = endnote(i); n < end; ++n)
      f.notes.push_back({rangeof(where, bytes, st.notes[n].offset),
                         message([&] { writetext(block, st.notes[n]); })});
    if (i == crof) f.notes.push_back({f.range, crnote("<stdin>")});
    for (const size_t x : fixes[i]) {
      fixit fx = fixof(bytes, st.fixes[x]);
      if (!fx.edits.empty()) f.fixes.push_back(std::move(fx));
    }
    out.list.push_back(std::move(f));
    text.clear();
  }
  untrace();
  return out;
}
