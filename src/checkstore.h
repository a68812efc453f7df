// The check's store of diagnostics and the writer of its GNU lines.  A
// finding is kept as an offset, a stable code, its kind and either its text
// (in one string shared by all of them, so that hundreds of thousands of
// findings allocate for none) or the numbers that a writer of the module
// that found it turns into text when the line is written.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model.h"

inline constexpr size_t nowhere = static_cast<size_t>(-1);

/// Names in messages are cut after this many characters, with "...", as
/// labels are, so that no name makes a line longer than its reader takes.
inline constexpr size_t namecut = 24;
/// A name that a line writes cut.
struct cutname {
  const char* name;
};

/// The lines as they are written: a block of bytes that goes to the stream
/// `sink`, or onto the end of `text` when there is none, whenever it fills.
class lineblock {
 public:
  lineblock(std::string& t, std::FILE* s)
      : text(t), sink(s), start(new char[size]), p(start.get()) {}
  lineblock(const lineblock&) = delete;
  lineblock& operator=(const lineblock&) = delete;
  ~lineblock() { flush(); }

  void put(std::string_view s);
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
  /// Bytes written so far, when they go onto `text`.
  size_t written() const { return text.size() + static_cast<size_t>(p - start.get()); }
  void flush();

 private:
  static constexpr size_t size = size_t{1} << 16;
  std::string& text;
  std::FILE* sink;
  std::unique_ptr<char[]> start;
  char* p;

  void one(std::string_view s) { put(s); }
  void one(const char* s) { put(std::string_view(s)); }
  void one(cutname c);
  void one(char c) { put(c); }
  void one(long long v) { number(v); }
  void emit(std::string_view s);
};

struct kept;
struct keptnote;
/// Writes the text of a finding kept as numbers.
using keptwriter = void (*)(lineblock& out, const kept& k);
using notewriter = void (*)(lineblock& out, const keptnote& n);

/// A note, kept as its text in `store::texts` or as an object that `write`
/// names.
struct keptnote {
  size_t offset;
  size_t from, to;
  const object* obj = nullptr;
  notewriter write = nullptr;
};

/// A finding.  With `write`, `from` and `to` are its numbers and `obj` its
/// object; else `from` and `to` bound its text.
struct kept {
  size_t offset;
  const char* kind;  // "error", "warning", or "note" for a note alone
  const char* code;  // its stable name, as the man page lists them
  size_t from, to;
  size_t firstnote;  // its notes in `store::notes`, up to the next one's
  keptwriter write = nullptr;
  const object* obj = nullptr;
};

/// A mend of one finding that one number makes: the object's x or its width
/// set to `value`, or with `text`, the free text's x (or its y, `width` set).
struct keptfix {
  size_t of;  // index of the finding
  const object* obj;
  bool width;
  coord value;
  const char* text = nullptr;
};

struct store {
  std::vector<kept> found;
  std::vector<keptnote> notes;
  std::vector<keptfix> fixes;  // kept only `withfixes`
  bool withfixes = false;
  std::string texts;  // the texts of everything found, one after another
};
extern store st;

/// A diagnostic with its notes, as a module makes it before keeping it.
struct note {
  size_t offset;
  std::string text;
};
struct diagnostic {
  size_t offset;
  const char* kind;
  const char* code;
  std::string text;
  std::vector<note> notes;  // printed right after it, wherever they are
};

void keep(const diagnostic& d);
/// Keeps a finding without notes.
void addfound(size_t offset, const char* kind, const char* code, std::string_view text);
/// Keeps a finding whose text `write` makes from its numbers.
kept& keepnumbers(size_t offset, const char* kind, const char* code, keptwriter write,
                  const object* o, size_t first, size_t second);
/// Offers to mend the last finding kept by one number.
void fixlast(const object* o, bool width, coord value);
/// The same by moving the free text of `text` to x `value` (y with `y`).
void fixtextlast(const char* text, bool y, coord value);

/// The text of `k` or of `n` onto `out`.
void writetext(lineblock& out, const kept& k);
void writetext(lineblock& out, const keptnote& n);
/// The notes of finding `i`: [first, end) in `st.notes`.
size_t endnote(size_t i);

/// The findings' offsets and indexes in order of position, in the order
/// found where two share one.
std::vector<std::pair<size_t, size_t>> inorder();

/// Line and column of byte offsets, from the line starts found on first use.
class locator {
 public:
  explicit locator(std::string_view b);
  /// Line and byte column, both from 1; a byte-order mark takes no column.
  void place(size_t offset, size_t& line, size_t& column);
  /// Writes "NAME:LINE:COL: " for `offset`.
  void put(lineblock& out, std::string_view name, size_t offset);

 private:
  std::string_view bytes;
  std::vector<size_t> starts;
  size_t bom;
  size_t last = 1;  // the line of the offset before
};

/// The lines of everything in the store; `extra` is one more note for the
/// finding `extraof` (an index into `st.found`), after its own.  With a
/// `sink`, the lines go there a block at a time instead of onto `out`.
void writelines(std::string_view bytes, std::string_view name, std::string& out, size_t extraof,
                std::string_view extra, std::FILE* sink);

// Pieces of messages.
/// "'name'", the name cut as `nameof` cuts it.
std::string named(const object* o);
/// A name as the messages show it: cut after `namecut` characters.
std::string nameof(const char* name);
std::string nameof(const object* o);
/// A file name as the lines show it: printable ASCII and whole UTF-8
/// characters from U+00A0 up as written, every other byte as \xNN.
std::string shownname(std::string_view name);
/// A text as a message may quote it, cut short after 24 characters.
std::string quoted(const char* text);
