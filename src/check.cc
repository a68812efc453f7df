// The check's run: mervik's scanner and parser over the input with the
// trace's handlers set, the names never declared, then the measured
// drawing's stop and layout warnings; and the ways to hand the findings
// over: GNU lines, or data.
#include "check.h"

#include <sys/stat.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "checkfatal.h"
#include "checklayout.h"
#include "checkstore.h"
#include "checktrace.h"
#include "diagnostic.h"
#include "draw.h"
#include "lexer.h"
#include "parser.h"
#include "records.h"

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
      lexdropnames();
      status = checkmodel(room);
    } catch (const failure& f) {
      status = f.status;
      explain(f);
    }
  } catch (const failure&) {  // a failure while explaining one: keep what was found
  } catch (const std::bad_alloc&) {
    stopparse();
    tr = trace{};  // what the next input may need
    st = store{};
    throw;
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

// A name that does not show as written cannot stand in the command.
std::string crnote(std::string_view rawname, std::string_view name) {
  return "the input has Windows line ends; convert them with sed -i 's/\\r$//' " +
         shellword(rawname == "<stdin>" || name != rawname ? "FILE" : name);
}

void runcheck(std::string_view bytes, std::string_view rawname, checkresult& result,
              std::FILE* sink, bool held) {
  const std::string name = shownname(rawname);
  recordsrelease();  // the records of the input before, which nothing points into now
  result.status = tracecheck(bytes, held, nullptr, false);
  const size_t crof = crfinding();
  tr = trace{};  // the lines need only the store: the trace's room goes first
  writelines(bytes, name, result.lines, crof, crof == nowhere ? "" : crnote(rawname, name), sink);
  untrace();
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

bool readdescription(const char* path, std::string& bytes, checkresult& result) {
  const std::string name = path ? shownname(path) : "<stdin>";
  FILE* f = path ? std::fopen(path, "r") : stdin;
  if (!f) {
    result.lines = name + ": error: fopen: " + std::strerror(errno) + "\n";
    result.status = 2;
    return false;
  }
  // Until the parse sets its own handler, a failed allocation throws: an
  // input too large to hold is this input's error, not the end of the run.
  std::set_new_handler(nullptr);
  bool failed;
  {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(path ? f : nullptr, std::fclose);
    failed = !readall(f, bytes);
  }
  if (failed) {
    result.lines = name + ": error: input in flex scanner failed\n";
    result.status = 2;
    return false;
  }
  return true;
}

checkresult checkfile(const char* path, std::FILE* out) {
  checkresult result;
  try {
    std::string bytes;
    if (!readdescription(path, bytes, result)) return result;
    const size_t length = bytes.size();
    bytes.append(2, '\0');  // the scanner's end marks, so that it reads the bytes in place
    runcheck({bytes.data(), length}, path ? path : "<stdin>", result, out, true);
  } catch (const std::bad_alloc&) {
    outofmemory(path ? shownname(path) : "<stdin>", result);
  } catch (const std::length_error&) {  // more than a string holds: a 32-bit host
    outofmemory(path ? shownname(path) : "<stdin>", result);
  }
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
  recordsrelease();  // the findings are data of their own: no earlier model is needed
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
  inorder order;
  for (size_t i; order.next(i);) {
    const kept& k = st.found[i];
    finding f{formof(k).code,
              levelof(formof(k).kind),
              rangeof(where, bytes, k.offset),
              message([&] { writetext(block, k); }),
              {},
              {}};
    for (size_t n = k.firstnote, end = endnote(i); n < end; ++n)
      f.notes.push_back({rangeof(where, bytes, st.notes[n].offset),
                         message([&] { writetext(block, k, st.notes[n]); })});
    if (i == crof) f.notes.push_back({f.range, crnote("<stdin>", "<stdin>")});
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
