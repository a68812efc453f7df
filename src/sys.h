// What the programs ask of the system beyond the standard library: writing
// all of a buffer to a descriptor, which the scanner's reports and the
// writer's document both need, and replacing a file in one step, which the
// formatter's and the check's rewrites in place need.
#pragma once

#include <cstddef>
#include <string_view>

/// Writes the `n` bytes at `p` to the descriptor, waiting whenever it is
/// non-blocking and full.  False, with `errno` set, when that fails.
bool writeall(int fd, const char* p, size_t n);
/// The same for the bytes of `a` and then those of `b`, in one write where
/// the descriptor takes them all.
bool writeall(int fd, std::string_view a, std::string_view b);

/// Replaces the regular file `path` by one that holds `text`, with the same
/// permission bits.  The text goes to a new file beside it, which then takes
/// its name: a reader finds the old bytes or the new ones, never a part, and
/// a failure leaves the old file whole and nothing beside it.  A symbolic
/// link is followed, so the file it leads to is replaced and the link stays.
/// Returns null when the file holds the text, else why it does not.
const char* replacefile(const char* path, std::string_view text);
