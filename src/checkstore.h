// The check's store of diagnostics and the writer of its GNU lines.  A
// finding is kept as an offset, its form (a stable code, its kind, the
// writers of its text) and either its text (in one string shared by all of
// them, so that hundreds of thousands of findings allocate for none) or an
// object and a number that the writer of the module that found it turns
// into text when the line is written.  A description of many objects has
// findings about each, so a finding takes 32 bytes and a note 24 (on a
// 64-bit host).
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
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

/// What a finding is: its kind, its code and, for one kept as numbers, the
/// writers of its text and of its notes.  The findings of a store share the
/// few of these that its checks make.
struct findingform {
  const char* kind;  // "error", "warning", or "note" for a note alone
  const char* code;  // its stable name, as the man page lists them
  keptwriter write;  // null: the text is in `store::texts`
  notewriter note;   // writes the finding's notes that name an object
};

/// `keptnote::from` of a note that its finding's form writes from `obj`.
inline constexpr size_t bynumbers = static_cast<size_t>(-1);

/// A note, kept as its text in `store::texts` or as an object that its
/// finding's form names.  A large description has one for each of its
/// objects, hence the union.
struct keptnote {
  size_t offset;
  size_t from;  // its text: [from, to) in `store::texts`; or `bynumbers`
  union {
    size_t to;
    const object* obj;
  };
};

/// A finding.  With a writer in its form, `from` is its number and `obj` its
/// object; else `from` and `to` bound its text.  A large description has
/// two or three of these for each of its objects, hence the small fields.
struct kept {
  size_t offset;
  size_t from;
  union {
    size_t to;
    const object* obj;
  };
  std::uint32_t firstnote;  // its notes in `store::notes`, up to the next one's
  std::uint32_t form;       // in `store::forms`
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
  std::vector<findingform> forms;
  size_t lastform = 0;  // the form found last, which the next finding mostly shares
  bool withfixes = false;
  std::string texts;  // the texts of everything found, one after another
};
extern store st;

inline const findingform& formof(const kept& k) { return st.forms[k.form]; }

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
/// Keeps a finding whose text `write` makes from `o` and `number`; its
/// notes that name an object (`addnote`) are written by `note`.
void keepnumbers(size_t offset, const char* kind, const char* code, keptwriter write,
                 const object* o, size_t number, notewriter note = nullptr);
/// Adds a note naming `o` to the last finding kept, which its form writes.
void addnote(size_t offset, const object* o);
/// Offers to mend the last finding kept by one number.
void fixlast(const object* o, bool width, coord value);
/// The same by moving the free text of `text` to x `value` (y with `y`).
void fixtextlast(const char* text, bool y, coord value);

/// The text of `k`, or of its note `n`, onto `out`.
void writetext(lineblock& out, const kept& k);
void writetext(lineblock& out, const kept& k, const keptnote& n);
/// The notes of finding `i`: [first, end) in `st.notes`.
size_t endnote(size_t i);

/// The findings in order of position, in the order found where two share
/// one, an index at a time.  They come in a few ascending runs (the model's
/// order, then the drawing's), merged as they are read: the order takes room
/// for its runs, not for every finding.
class inorder {
 public:
  inorder();
  /// The next finding's index into `st.found`; false after the last.
  bool next(size_t& i);

 private:
  struct run {
    size_t at, end;  // its next finding, and the end of it
  };
  std::vector<run> runs;  // those not read out, a heap: the next finding's on top
  static bool later(const run& a, const run& b);
};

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
