// What the programs ask of the system beyond the standard library: writing
// all of a buffer to a descriptor, which the scanner's reports and the
// writer's document both need.
#pragma once

#include <cstddef>

/// Writes the `n` bytes at `p` to the descriptor, waiting whenever it is
/// non-blocking and full.  False, with `errno` set, when that fails.
bool writeall(int fd, const char* p, size_t n);
