// Word-at-a-time byte tests for the loops that run over long texts (the
// scanner's string content, the writer's label escapes and the font's
// widths), and the digit pairs and two-digit loop that both writers format
// their numbers with.
#pragma once

#include <cstdint>
#include <cstring>

/// A word with 1 in every byte, and one with every byte's top bit.
inline constexpr std::uint64_t ones = 0x0101010101010101, tops = 0x8080808080808080;

/// The digits of every number below 100, two bytes each: numbers are
/// written two digits a step.
inline constexpr auto digitpairs = [] {
  struct table {
    char c[200];
  } t{};
  for (int i = 0; i < 100; ++i) {
    t.c[2 * i] = static_cast<char>('0' + i / 10);
    t.c[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

/// The digits of `u`, which end at `end`, two at a time from the last.
template <class unsigned_t>
inline void putdigits(char* end, unsigned_t u) {
  char* d = end;
  while (u >= 100) {
    const unsigned_t q = u / 100;  // one division gives both
    d -= 2;
    std::memcpy(d, digitpairs.c + 2 * (u - 100 * q), 2);
    u = q;
  }
  if (u >= 10)
    std::memcpy(d - 2, digitpairs.c + 2 * u, 2);
  else
    d[-1] = static_cast<char>('0' + u);
}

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
