// Word-at-a-time byte tests for the loops that run over long texts: the
// scanner's string content, the writer's label escapes and the font's widths.
#pragma once

#include <cstdint>
#include <cstring>

/// A word with 1 in every byte, and one with every byte's top bit.
inline constexpr std::uint64_t ones = 0x0101010101010101, tops = 0x8080808080808080;

/// Eight bytes from `p`, in memory order.
inline std::uint64_t word8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

/// True when any byte of `w` equals `c`.  A byte is zero after the exclusive
/// or exactly when it equals `c`, and then the subtraction sets its top bit.
inline bool hasbyte(std::uint64_t w, unsigned char c) {
  const std::uint64_t v = w ^ (ones * c);
  return ((v - ones) & ~v & tops) != 0;
}
