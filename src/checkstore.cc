// The store of findings and the writer of their lines.
#include "checkstore.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "text.h"

store st;

void lineblock::put(std::string_view s) {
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

void lineblock::flush() {
  emit({start.get(), static_cast<size_t>(p - start.get())});
  p = start.get();
}

void lineblock::emit(std::string_view s) {
  if (sink)
    std::fwrite(s.data(), 1, s.size(), sink);
  else
    text.append(s);
}

namespace {

// The form of a finding of `kind` and `code`: one of the store's few,
// mostly the one the finding before had.
std::uint32_t formfor(const char* kind, const char* code, keptwriter write,
                      notewriter note = nullptr) {
  auto same = [&](const findingform& f) {
    return f.kind == kind && f.code == code && f.write == write && f.note == note;
  };
  if (st.lastform < st.forms.size() && same(st.forms[st.lastform]))
    return static_cast<std::uint32_t>(st.lastform);
  size_t i = 0;
  while (i < st.forms.size() && !same(st.forms[i])) ++i;
  if (i == st.forms.size()) st.forms.push_back({kind, code, write, note});
  st.lastform = i;
  return static_cast<std::uint32_t>(i);
}

// Where the next finding's notes begin.  More notes than its field holds
// would take hundreds of gigabytes: it is the same failure.
std::uint32_t notesnow() {
  if constexpr (sizeof(size_t) > sizeof(std::uint32_t))
    if (st.notes.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  return static_cast<std::uint32_t>(st.notes.size());
}

// Keeps the finding whose text was appended to `st.texts` from `from` on.
void keeptext(size_t offset, const char* kind, const char* code, size_t from) {
  kept k{offset, from, {st.texts.size()}, notesnow(), formfor(kind, code, nullptr)};
  st.found.push_back(k);
}

}  // namespace

void keep(const diagnostic& d) {
  const size_t from = st.texts.size();
  st.texts += d.text;
  keeptext(d.offset, d.kind, d.code, from);
  for (const note& n : d.notes) {
    const size_t at = st.texts.size();
    st.texts += n.text;
    st.notes.push_back({n.offset, at, {st.texts.size()}});
  }
}

void addfound(size_t offset, const char* kind, const char* code, std::string_view text) {
  const size_t from = st.texts.size();
  st.texts += text;
  keeptext(offset, kind, code, from);
}

void keepnumbers(size_t offset, const char* kind, const char* code, keptwriter write,
                 const object* o, size_t number, notewriter note) {
  kept k{offset, number, {0}, notesnow(), formfor(kind, code, write, note)};
  k.obj = o;
  st.found.push_back(k);
}

void addnote(size_t offset, const object* o) {
  keptnote n{offset, bynumbers, {0}};
  n.obj = o;
  st.notes.push_back(n);
}

void fixlast(const object* o, bool width, coord value) {
  if (!st.withfixes) return;
  st.fixes.push_back({st.found.size() - 1, o, width, value});
}

void fixtextlast(const char* text, bool y, coord value) {
  if (!st.withfixes) return;
  st.fixes.push_back({st.found.size() - 1, nullptr, y, value, text});
}

void writetext(lineblock& out, const kept& k) {
  if (const keptwriter write = formof(k).write)
    write(out, k);
  else
    out.put(std::string_view(st.texts).substr(k.from, k.to - k.from));
}

void writetext(lineblock& out, const kept& k, const keptnote& n) {
  if (n.from == bynumbers)
    formof(k).note(out, n);
  else
    out.put(std::string_view(st.texts).substr(n.from, n.to - n.from));
}

size_t endnote(size_t i) {
  return i + 1 < st.found.size() ? st.found[i + 1].firstnote : st.notes.size();
}

// The run whose next finding comes later, as the heap of runs orders them:
// by position, then in the order found.
bool inorder::later(const run& a, const run& b) {
  const size_t x = st.found[a.at].offset, y = st.found[b.at].offset;
  return x != y ? x > y : a.at > b.at;
}

inorder::inorder() {
  size_t start = 0;
  for (size_t i = 1; i < st.found.size(); ++i)
    if (st.found[i].offset < st.found[i - 1].offset) {
      runs.push_back({start, i});
      start = i;
    }
  if (start < st.found.size()) runs.push_back({start, st.found.size()});
  std::make_heap(runs.begin(), runs.end(), later);
}

bool inorder::next(size_t& i) {
  if (runs.empty()) return false;
  if (runs.size() == 1) {  // the last run, or the only one: in its order
    i = runs[0].at++;
    if (runs[0].at == runs[0].end) runs.clear();
    return true;
  }
  std::pop_heap(runs.begin(), runs.end(), later);
  i = runs.back().at++;
  if (runs.back().at == runs.back().end)
    runs.pop_back();
  else
    std::push_heap(runs.begin(), runs.end(), later);
  return true;
}

locator::locator(std::string_view b) : bytes(b) {
  bom = b.size() >= 3 && b.substr(0, 3) == "\xef\xbb\xbf" ? 3 : 0;
}

void locator::place(size_t offset, size_t& line, size_t& column) {
  if (starts.empty()) {
    starts.push_back(0);
    for (const char* p = bytes.data();
         (p = static_cast<const char*>(std::memchr(p, '\n', bytes.size() - (p - bytes.data()))));)
      starts.push_back(static_cast<size_t>(++p - bytes.data()));
  }
  // The lines come in order of position, mostly: the line of the last
  // offset, or one of the next few, is looked at before all of them.
  line = last;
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
  column = offset - starts[line - 1] + 1;
  if (line == 1) column = offset >= bom ? column - bom : 1;  // the mark takes no column
}

void locator::put(lineblock& out, std::string_view name, size_t offset) {
  size_t line, col;
  place(offset, line, col);
  out.put(name);
  out.put(':');
  out.number(line);
  out.put(':');
  out.number(col);
  out.put(": ");
}

void writelines(std::string_view bytes, std::string_view name, std::string& out, size_t extraof,
                std::string_view extra, std::FILE* sink) {
  inorder order;
  if (!sink)  // one growth of the text rather than many
    out.reserve((st.found.size() + st.notes.size() + 1) * (name.size() + 40) + st.texts.size() +
                extra.size());
  lineblock lines(out, sink);
  locator where(bytes);
  for (size_t i; order.next(i);) {
    const kept& d = st.found[i];
    where.put(lines, name, d.offset);
    lines.put(formof(d).kind);
    lines.put(": ");
    writetext(lines, d);
    lines.put('\n');
    for (size_t k = d.firstnote, end = endnote(i); k < end; ++k) {
      const keptnote& n = st.notes[k];
      where.put(lines, name, n.offset);
      lines.put("note: ");
      writetext(lines, d, n);
      lines.put('\n');
    }
    if (i == extraof) {
      where.put(lines, name, d.offset);
      lines.put("note: ");
      lines.put(extra);
      lines.put('\n');
    }
  }
}

std::string nameof(const char* name) {
  const size_t n = strnlen(name, namecut + 1);
  return n > namecut ? std::string(name, namecut) + "..." : std::string(name, n);
}
std::string nameof(const object* o) { return nameof(o->name); }

// Appended rather than added to a literal: GCC 12 at full optimization
// takes "'" + string for an overlapping copy (its bug 105329).
std::string named(const object* o) {
  std::string s = "'";
  s += nameof(o);
  s += '\'';
  return s;
}

void lineblock::one(cutname c) {
  const size_t n = strnlen(c.name, namecut + 1);
  put(std::string_view(c.name, std::min(n, namecut)));
  if (n > namecut) put("...");
}

// A line feed in a file name would begin a forged line, and a terminal
// obeys the escapes; such bytes, and ill-formed sequences, are written as
// the report of a skipped byte writes them.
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

// Printable ASCII and whole UTF-8 characters from U+00A0 up stand as
// written, so that "Köln" reads as Köln; any other byte (controls, the C1
// range a terminal may obey, ill-formed sequences, the quote) as '?'.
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
