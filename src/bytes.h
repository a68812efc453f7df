// Word-at-a-time byte tests for the loops that run over long texts (the
// scanner's string content, the writer's label escapes and the font's
// widths), the digit pairs and two-digit loop that both writers format
// their numbers with, and the hash that names an SVG drawing.
#pragma once

#include <bit>
#include <cstddef>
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

/// Eight bytes from `p` as a little-endian number, so that a hash of them is
/// the same on every machine.
inline std::uint64_t littleword(const char* p) {
  std::uint64_t w = word8(p);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

/// A hash of bytes given in pieces of any size, the same as of all of them
/// at once: eight bytes a step in four lanes that do not wait for each
/// other, for an input of many megabytes.  No seed, so that the same bytes
/// give the same hash on every run and machine; not for keys that an
/// adversary picks.
class lanehash {
 public:
  void add(const char* p, std::size_t n) {
    length += n;
    if (npending > 0) {
      const std::size_t take = n < block - npending ? n : block - npending;
      std::memcpy(pending + npending, p, take);
      npending += take;
      p += take;
      n -= take;
      if (npending < block) return;
      blockof(pending);
      npending = 0;
    }
    for (; n >= block; p += block, n -= block) blockof(p);
    std::memcpy(pending, p, n);
    npending = n;
  }

  /// The hash of every byte added so far.  The length goes in last, so that
  /// bytes and the same bytes with zero bytes after them differ.
  std::uint64_t value() const {
    std::uint64_t l0 = lane[0], l1 = lane[1];
    std::size_t i = 0;
    for (; i + 8 <= npending; i += 8) l0 = stir(l0, littleword(pending + i));
    std::uint64_t last = 0;  // the bytes left, the first lowest
    for (std::size_t k = npending; k > i; --k)
      last = last << 8 | static_cast<unsigned char>(pending[k - 1]);
    l1 = stir(l1, last);
    const std::uint64_t h = stir(stir(stir(settle(l0), l1), lane[2]), lane[3]);
    return settle(stir(h, length));
  }

 private:
  static constexpr std::size_t block = 32;
  // One step of a lane: the multiply carries every bit of the word upward,
  // and the shift brings the upper half back down, so that no difference
  // between two inputs can cancel out in a later word.
  static std::uint64_t stir(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15u;
    return h ^ (h >> 29);
  }
  // The last mix, which spreads every bit of the state over all of it.
  static std::uint64_t settle(std::uint64_t h) {
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDu;
    h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53u;
    return h ^ (h >> 33);
  }
  void blockof(const char* p) {
    for (int k = 0; k < 4; ++k) lane[k] = stir(lane[k], littleword(p + 8 * k));
  }

  std::uint64_t lane[4] = {1, 2, 3, 4};
  char pending[block];
  std::size_t npending = 0;
  std::uint64_t length = 0;
};
