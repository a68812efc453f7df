#include "arena.h"

#include <sys/mman.h>

#include <new>

namespace {

// One huge page on x86-64; the block is aligned to it, so that the kernel
// can back it with huge pages from its first byte.
constexpr size_t blockbytes = size_t{2} << 20;
// A request larger than this gets an allocation of its own: a block cut
// for it would waste the rest of one.
constexpr size_t alone = blockbytes / 16;
constexpr size_t grain = alignof(std::max_align_t);

char* next;   // free bytes of the current block
size_t left;  // how many
bool inuse;

}  // namespace

void usearena() { inuse = true; }
bool arenainuse() { return inuse; }

char* arenabytes(size_t n) {
  n = (n + grain - 1) & ~(grain - 1);
  if (n > alone) return static_cast<char*>(::operator new(n));
  if (n > left) {
    next = static_cast<char*>(::operator new (blockbytes, std::align_val_t{blockbytes}));
    // Fewer page faults where the kernel grants huge pages on request; one
    // that does not changes nothing.
    madvise(next, blockbytes, MADV_HUGEPAGE);
    left = blockbytes;
  }
  char* p = next;
  next += n;
  left -= n;
  return p;
}
