// The font: the bytes a text is shown as and the widths of texts, from the
// glyph table of text.h.
#include "text.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bytes.h"

namespace {

// Windows-1252's letters and signs at 0x80-0x9F, by code point.
struct special {
  char32_t cp;
  unsigned char byte;
};
constexpr special specials[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

unsigned char cp1252(char32_t cp) {
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<unsigned char>(cp);
  for (const special& s : specials)
    if (s.cp == cp) return s.byte;
  return '?';
}

inline bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

std::string shownbytes;  // reused by `showntext`

}  // namespace

// The second byte's range depends on the first, which rules out overlong
// forms, surrogates and code points above U+10FFFF.
int utf8sequence(const unsigned char* p, size_t n, char32_t& cp) {
  const unsigned char b = p[0];
  int len;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (n < static_cast<size_t>(len) || p[1] < lo || p[1] > hi) return 0;
  for (int i = 2; i < len; ++i)
    if (!continuation(p[i])) return 0;
  cp = b & (0x7F >> len);
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return len;
}

// The width of the n bytes at p as they would show if none were above 0x7F,
// and whether one is, from one reading of them.  Long texts are summed two
// bytes a step, from a table of the widths of every pair in font units, made
// at the first long text; the pairs of a text of few distinct letters touch
// few of its lines.
milli widthandhigh(const char* p, size_t n, bool& high) {
  size_t i = 0;
  milli s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  std::uint64_t any = 0;  // every byte or'ed together
  if (n >= 256) {
    static std::uint16_t pairs[1 << 16];
    static bool made;
    if (!made) {
      for (unsigned v = 0; v < std::size(pairs); ++v) {
        // In memory order, as the text is read: the two bytes of a 16-bit
        // value, never the first two of a wider one, which on a big-endian
        // host are zero.
        const auto pairvalue = static_cast<std::uint16_t>(v);
        unsigned char two[2];
        std::memcpy(two, &pairvalue, 2);
        pairs[v] = static_cast<std::uint16_t>(glyphmetrics[two[0]].wx + glyphmetrics[two[1]].wx);
      }
      made = true;
    }
    auto pair = [p](size_t k) {
      std::uint16_t v;
      std::memcpy(&v, p + k, 2);
      return pairs[v];
    };
    for (; i + 8 <= n; i += 8) {
      const std::uint64_t w = word8(p + i);
      any |= w;
      if constexpr (std::endian::native == std::endian::little) {  // the pairs from the word
        s0 += pairs[w & 0xFFFF];
        s1 += pairs[(w >> 16) & 0xFFFF];
        s2 += pairs[(w >> 32) & 0xFFFF];
        s3 += pairs[w >> 48];
      } else {
        s0 += pair(i);
        s1 += pair(i + 2);
        s2 += pair(i + 4);
        s3 += pair(i + 6);
      }
    }
    s0 = (s0 + s1 + s2 + s3) * fontsize;
    s1 = s2 = s3 = 0;
  }
  for (; i + 4 <= n; i += 4) {  // four sums, so that the additions need not wait
    any |= static_cast<unsigned char>(p[i] | p[i + 1] | p[i + 2] | p[i + 3]);
    s0 += glyphof(p[i]).wx;
    s1 += glyphof(p[i + 1]).wx;
    s2 += glyphof(p[i + 2]).wx;
    s3 += glyphof(p[i + 3]).wx;
  }
  for (; i < n; ++i) {
    any |= static_cast<unsigned char>(p[i]);
    s0 += glyphof(p[i]).wx;
  }
  high = (any & tops) != 0;
  return s0 + s1 + s2 + s3;
}

bool hashighbyte(const char* text) { return hashighbyte(text, std::strlen(text)); }

bool hashighbyte(const char* text, size_t n) {
  std::uint64_t any = 0;
  if (n >= 8) {  // whole words, the last one overlapping the one before
    for (size_t i = 0; i + 8 <= n; i += 8) any |= word8(text + i);
    any |= word8(text + n - 8);
  } else {
    for (size_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(text[i]);
  }
  return (any & tops) != 0;
}

void showreserve(size_t longest) { shownbytes.reserve(longest); }

std::string_view showntext(const char* text) {
  const size_t n = std::strlen(text);
  return showntext(text, n, hashighbyte(text, n));
}

std::string_view showntext(const char* text, size_t n, bool high) {
  if (!high) return {text, n};
  shownbytes.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < n;) {
    char32_t cp;
    const int len = p[i] < 0x80 ? 0 : utf8sequence(p + i, n - i, cp);
    if (len == 0) {  // ASCII, or a byte that starts no sequence: itself
      shownbytes += static_cast<char>(p[i++]);
      continue;
    }
    shownbytes += static_cast<char>(cp1252(cp));
    i += static_cast<size_t>(len);
  }
  return shownbytes;
}

milli textwidth(std::string_view text) {
  bool high;
  return widthandhigh(text.data(), text.size(), high);
}

namespace {

// Windows-1252's letters and signs at 0x80-0x9F, by byte; 0 where the code
// page has none and the font draws a blank.
constexpr char32_t upper1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void appendutf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The character the font draws for the shown byte b.
char32_t drawnas(unsigned char b, bool typeset) {
  if (b < 0x20 || b == 0x7F) return ' ';  // .notdef: a blank as wide as a space
  if (typeset && b == '\'') return 0x2019;
  if (typeset && b == '`') return 0x2018;
  if (b < 0x80) return b;
  if (b < 0xA0) return upper1252[b - 0x80] ? upper1252[b - 0x80] : ' ';
  if (b == 0xA0) return ' ';  // the code page's no-break space is the font's space
  if (b == 0xAD) return '-';  // and its soft hyphen a hyphen, always drawn
  return b;
}

// Bytes that stand for themselves; with `typeset` the quotes do not.
constexpr auto plainbytes = [] {
  struct {
    bool plain[2][256];
  } t{};
  for (int b = 0x20; b < 0x7F; ++b) t.plain[0][b] = t.plain[1][b] = true;
  t.plain[1][0x27] = t.plain[1][0x60] = false;  // ' and `
  return t;
}();

// True when any of eight bytes is no plain one: a control byte, DEL, a byte
// above 0x7F, or with `typeset` a quote.
inline bool anyunplain(std::uint64_t w, bool typeset) {
  const std::uint64_t control = (w - ones * 0x20) & ~w & tops;  // see eps.cc's anyspecial
  return control != 0 || (w & tops) != 0 || hasbyte(w, 0x7F) ||
         (typeset && (hasbyte(w, '\'') || hasbyte(w, '`')));
}

// True when every byte of a short text is plain: whole words, the last one
// overlapping the one before, with none of the set-up of the long loop.
bool allplain(std::string_view s, bool typeset) {
  if (s.size() < 8) {
    for (const char c : s)
      if (!plainbytes.plain[typeset][static_cast<unsigned char>(c)]) return false;
    return true;
  }
  for (size_t i = 0; i + 8 <= s.size(); i += 8)
    if (anyunplain(word8(s.data() + i), typeset)) return false;
  return !anyunplain(word8(s.data() + s.size() - 8), typeset);
}

}  // namespace

// 16 bytes a test where SSE2 compares them all at once, else 8.
size_t plainprefix(std::string_view s, bool typeset) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(' '), del = _mm_set1_epi8(0x7F);
  // Without `typeset` the quotes are plain: the test for them finds DEL again.
  const __m128i quote = _mm_set1_epi8(typeset ? '\'' : 0x7F);
  const __m128i backquote = _mm_set1_epi8(typeset ? '`' : 0x7F);
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    // As signed bytes, those above 0x7F are below the space as well.
    const __m128i unplain =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backquote)));
    if (const int mask = _mm_movemask_epi8(unplain))
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i + 8 <= s.size() && !anyunplain(word8(s.data() + i), typeset)) i += 8;
  const bool* plain = plainbytes.plain[typeset];
  while (i < s.size() && plain[static_cast<unsigned char>(s[i])]) ++i;
  return i;
}

namespace {

// Runs of plain bytes are copied whole: most labels are nothing else, and
// a short one is tested for that with none of the long loop's set-up.
void appendshownbytes(std::string& out, std::string_view s, bool typeset) {
  if (s.size() <= 64 && allplain(s, typeset)) {
    out.append(s);
    return;
  }
  for (size_t i = 0; i < s.size();) {
    const size_t j = i + plainprefix(s.substr(i), typeset);
    out.append(s.data() + i, j - i);
    if (j == s.size()) break;
    appendutf8(out, drawnas(static_cast<unsigned char>(s[j]), typeset));
    i = j + 1;
  }
}

}  // namespace

void appendshown(std::string& out, const char* text, bool typeset) {
  appendshownbytes(out, showntext(text), typeset);
}

// A text of the model says how long it is and whether it needs the upper
// half, so that neither is looked for again.
void appendshown(std::string& out, modeltext text, bool typeset) {
  const textfacts f = text.facts();
  appendshownbytes(out, f.high ? showntext(text, f.length, true) : std::string_view(text, f.length),
                   typeset);
}
