// Where the records of a parsed description live: one region that only
// grows while a description is read, so that a record costs a few
// instructions and no bookkeeping of its own.  mervik reads one description
// and never gives anything back; the check reads many, and each parse it
// makes again at an error, and gives back a parse's records when it is done
// with them, so that its memory stays flat over any number of inputs.
#pragma once

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define MERVIK_LEAKCHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MERVIK_LEAKCHECK 1
#endif
#endif
#ifdef MERVIK_LEAKCHECK
#include <sanitizer/lsan_interface.h>
#endif

#include <cstddef>
#include <cstdint>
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

/// `bytes` rounded up to whole huge pages.
inline std::size_t hugeround(std::size_t bytes) { return (bytes + hugepage - 1) & ~(hugepage - 1); }

/// Zeroed memory of its own for `bytes`, mapped from the kernel at a huge
/// page's alignment (the mapping is cut to exactly that) and marked for huge
/// pages before its first touch.  It never lies in the heap, so that marking
/// it makes no later small allocation a huge page, and giving it back
/// returns it to the kernel at once: mervik-check makes and drops such
/// tables for every input.  A failed mapping goes to the handler of `new`.
inline void* hugemap(std::size_t bytes) {
  const std::size_t size = hugeround(bytes);
  void* m = MAP_FAILED;
  while ((m = mmap(nullptr, size + hugepage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0)) == MAP_FAILED) {
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
  char* const start = static_cast<char*>(m);
  char* const p = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + hugepage - 1) &
                                          ~std::uintptr_t{hugepage - 1});
  if (p > start) munmap(start, static_cast<std::size_t>(p - start));
  if (p < start + hugepage) munmap(p + size, static_cast<std::size_t>(start + hugepage - p));
  madvise(p, size, MADV_HUGEPAGE);  // a kernel that declines changes nothing
#ifdef MERVIK_LEAKCHECK
  __lsan_register_root_region(p, size);  // the leak check scans no mapping of its own accord
#endif
  return p;
}

/// Gives back what `hugemap(bytes)` mapped.
inline void hugeunmap(void* p, std::size_t bytes) {
#ifdef MERVIK_LEAKCHECK
  __lsan_unregister_root_region(p, hugeround(bytes));
#endif
  munmap(p, hugeround(bytes));
}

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
    c = static_cast<chunk*>(hugemap(hugepage));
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
/// column table): a table of half a megabyte or more is mapped in huge
/// pages (`hugemap`), so that zeroing a table of 200,000 entries faults a
/// huge page in at a time rather than 4 KB; smaller ones are ordinary
/// allocations.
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
    return static_cast<t*>(records::hugemap(bytes));
  }
  void deallocate(t* p, std::size_t n) {
    if (n * sizeof(t) < large)
      std::allocator<t>{}.deallocate(p, n);
    else
      records::hugeunmap(p, n * sizeof(t));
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
      hugeunmap(c, hugepage);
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
