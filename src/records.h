// Where the records of a parsed description live: one region that only
// grows while a description is read, so that a record costs a few
// instructions and no bookkeeping of its own.  mervik reads one description
// and never gives anything back; the check reads many, and each parse it
// makes again at an error, and gives back a parse's records when it is done
// with them, so that its memory stays flat over any number of inputs.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace records {

/// A chunk of the region: its header, then the records.
struct chunk {
  chunk* prev;
  std::size_t size;  // bytes after the header
};

inline chunk* last = nullptr;  // the chunk records come from; null: none yet
inline std::size_t used = 0;   // bytes of `last` handed out

// The chunks of a large model are huge pages, each its own allocation
// aligned to its size, so that one page fault maps 2 MB of records.
constexpr std::size_t hugepage = std::size_t{2} << 20;

constexpr std::size_t header =
    (sizeof(chunk) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

/// A new chunk with room for at least `size` bytes; a failed allocation goes
/// to the handler of `new`, as every other one does.
inline void grow(std::size_t size) {
  constexpr std::size_t smallest = std::size_t{1} << 14, largest = hugepage - header;
  // Past half a megabyte of records a model is a large one: its next chunk
  // is a huge page at once rather than after two more doublings, whose
  // megabyte and a half would each fault in 4 KB at a time.
  constexpr std::size_t large = std::size_t{1} << 18;
  std::size_t room = last ? 2 * last->size : smallest;
  if (room >= large) room = largest;
  if (room < size) room = size;
  chunk* c;
  if (room == largest) {  // a whole huge page, which a large model fills
    c = static_cast<chunk*>(::operator new (hugepage, std::align_val_t{hugepage}));
    madvise(c, hugepage, MADV_HUGEPAGE);  // a kernel that declines changes nothing
  } else {
    c = static_cast<chunk*>(::operator new(header + room));
  }
  c->prev = last;
  c->size = room;
  last = c;
  used = 0;
}

}  // namespace records

/// The allocator of the tables that grow with a model (the name table, the
/// column table): a table of half a megabyte or more is an allocation of
/// its own, of at least a huge page and aligned to one, so that zeroing a
/// table of 200,000 entries faults a huge page in at a time rather than
/// 4 KB; smaller ones are ordinary allocations.
template <class t>
struct tablespace {
  using value_type = t;
  static constexpr std::size_t large = std::size_t{1} << 19;  // bytes

  tablespace() = default;
  template <class u>
  tablespace(const tablespace<u>&) {}

  t* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(t);  // a vector asks for no more than max_size()
    if (bytes < large) return std::allocator<t>{}.allocate(n);
    const std::size_t room = bytes < records::hugepage ? records::hugepage : bytes;
    void* p = ::operator new (room, std::align_val_t{records::hugepage});
    madvise(p, room,
            MADV_HUGEPAGE);  // before the first touch; a kernel that declines changes nothing
    return static_cast<t*>(p);
  }
  void deallocate(t* p, std::size_t n) {
    if (n * sizeof(t) < large)
      std::allocator<t>{}.deallocate(p, n);
    else
      ::operator delete (p, std::align_val_t{records::hugepage});
  }
  friend bool operator==(const tablespace&, const tablespace&) { return true; }
};

/// `size` bytes for a record, aligned to `align` (at most that of
/// std::max_align_t); they stay until `recordsrelease` gives them back.
inline void* recordspace(std::size_t size, std::size_t align) {
  using namespace records;
  std::size_t at = (used + align - 1) & ~(align - 1);
  if (!last || at > last->size || size > last->size - at) {
    grow(size);
    at = 0;
  }
  used = at + size;
  return reinterpret_cast<char*>(last) + header + at;
}

/// How far the records reach now, to give back what comes after.
struct recordsmark {
  records::chunk* last = records::last;
  std::size_t used = records::used;
};

/// Gives back every record made after `mark`; the default mark, every record.
inline void recordsrelease(const recordsmark& mark = {nullptr, 0}) {
  using namespace records;
  while (last != mark.last) {
    chunk* c = last;
    last = c->prev;
    if (c->size == hugepage - header)
      ::operator delete (c, std::align_val_t{hugepage});
    else
      ::operator delete(c);
  }
  used = mark.used;
}

/// A record of type `t`, made from `args` as its braces would.
template <typename t, typename... arg>
t* makerecord(arg... args) {
  return new (recordspace(sizeof(t), alignof(t))) t{args...};
}
