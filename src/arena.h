// The arena: bytes that stay until the process ends, carved in order out of
// large blocks that ask the kernel for huge pages.  A description of a few
// hundred thousand names and texts otherwise costs a small allocation and,
// every few of them, a page fault each.
#pragma once

#include <cstddef>

/// From now on the scanner's names, texts and records come from the arena;
/// `droptext` then frees nothing.  For a program that reads one description
/// and ends, before it reads anything: a program that scans again and again
/// keeps its texts its own, to give them back.
void usearena();
/// True once `usearena` has been called.
bool arenainuse();
/// n bytes, aligned for any record of the model, that stay until the
/// process ends.  A failure goes to the handler of `new`.
char* arenabytes(size_t n);
