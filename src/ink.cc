// The ink of each mark.  Glyph boxes come from the generated table of
// glyphmetrics.h; lines follow PostScript's stroke rules for butt ends.
#include "ink.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <string>

#include "bytes.h"
#include "glyphmetrics.h"
#include "primitives.h"

namespace {

constexpr milli fontsize = 12;  // every text is shown in 12-point type
constexpr milli halfline = permille / 2;

// A glyph's metrics in thousandths of a point.  A glyph without ink has its
// box turned inside out, so that taking minima and maxima passes over it.
struct glyph {
  std::int32_t wx, llx, lly, urx, ury;
};
constexpr std::int32_t noinkedge = 1 << 30;

struct glyphtable {
  glyph g[256];
  // Extremes over the glyphs with ink, for bounds that need no measuring.
  std::int32_t maxwx, minllx, minlly, maxury, maxover;  // maxover: urx past wx
};

constexpr glyphtable glyphs = [] {
  glyphtable t{};
  t.minllx = t.minlly = noinkedge;
  t.maxury = t.maxover = -noinkedge;
  for (int b = 0; b < 256; ++b) {
    const glyphmetric& m = glyphmetrics[b];
    glyph& g = t.g[b];
    g.wx = m.wx * fontsize;
    if (m.wx * fontsize > t.maxwx) t.maxwx = m.wx * fontsize;
    if (m.urx <= m.llx || m.ury <= m.lly) {
      g.llx = g.lly = noinkedge;
      g.urx = g.ury = -noinkedge;
      continue;
    }
    g.llx = m.llx * fontsize;
    g.lly = m.lly * fontsize;
    g.urx = m.urx * fontsize;
    g.ury = m.ury * fontsize;
    if (g.llx < t.minllx) t.minllx = g.llx;
    if (g.lly < t.minlly) t.minlly = g.lly;
    if (g.ury > t.maxury) t.maxury = g.ury;
    if (g.urx - g.wx > t.maxover) t.maxover = g.urx - g.wx;
  }
  if (t.maxover < 0) t.maxover = 0;
  return t;
}();

inline const glyph& glyphof(char c) { return glyphs.g[static_cast<unsigned char>(c)]; }

// Rounds toward minus infinity.
coord floorpoints(milli v) { return v >= 0 ? v / permille : -((-v + permille - 1) / permille); }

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

namespace {

std::string shownbytes;  // reused by `showntext`

// The x extent of the ink of `text` from a pen starting at 0, found from
// both ends: a glyph further in cannot reach further out than the bound of
// every glyph, so each scan stops as soon as that bound falls short.
void inkextent(std::string_view text, milli width, milli& left, milli& right) {
  left = noinkedge;
  milli pen = 0;
  for (char c : text) {
    const glyph& g = glyphof(c);
    if (pen + g.llx < left) left = pen + g.llx;
    pen += g.wx;
    if (pen + glyphs.minllx >= left) break;
  }
  right = -noinkedge;
  pen = width;
  for (size_t i = text.size(); i-- > 0;) {
    const glyph& g = glyphof(text[i]);
    pen -= g.wx;
    if (pen + g.urx > right) right = pen + g.urx;
    if (pen + glyphs.maxover <= right) break;
  }
}

// The y extent of the ink of a long `text`: which bytes it holds, then each
// of their glyphs once.
[[gnu::noinline]] void longinkheight(std::string_view text, milli& low, milli& high) {
  bool held[256] = {};
  for (char c : text) held[static_cast<unsigned char>(c)] = true;
  for (size_t b = 0; b < std::size(held); ++b) {
    if (!held[b]) continue;
    const glyph& g = glyphs.g[b];
    if (g.lly < low) low = g.lly;
    if (g.ury > high) high = g.ury;
  }
}

// The y extent of the ink of `text` from a baseline at 0.
void inkheight(std::string_view text, milli& low, milli& high) {
  low = noinkedge;
  high = -noinkedge;
  if (text.size() >= 256) {
    longinkheight(text, low, high);
    return;
  }
  for (char c : text) {
    const glyph& g = glyphof(c);
    if (g.lly < low) low = g.lly;
    if (g.ury > high) high = g.ury;
  }
}

// Where the pen starts for a text of width w placed at (x, y).
void penstart(coord x, coord y, milli w, textplace place, milli& px, milli& py) {
  px = x * permille;
  py = y * permille;
  if (place == RIGHTJUSTIFIED) px -= w;
  if (place == HEADLABEL) {
    px -= w / 2;  // w is a sum of multiples of 12: even
    py += 2 * permille;
  }
}

// The ink of `text`, of width w, placed at (x, y).
inkbox measured(std::string_view text, milli w, coord x, coord y, textplace place,
                bool exactheight) {
  milli px, py, left, right;
  penstart(x, y, w, place, px, py);
  inkextent(text, w, left, right);
  inkbox ink = noink;
  if (left < noinkedge) {  // some glyph has ink
    milli low = glyphs.minlly, high = glyphs.maxury;
    if (exactheight) inkheight(text, low, high);
    ink = {px + left, py + low, px + right, py + high};
  }
  if (place == HEADLABEL && w > 0)  // the underline, as wide as the text
    grow(ink, {px, y * permille - halfline, px + w, y * permille + halfline});
  return ink;
}

}  // namespace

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
  high = (any & 0x8080808080808080) != 0;
  return s0 + s1 + s2 + s3;
}

void wholepoints(const inkbox& b, coord& llx, coord& lly, coord& urx, coord& ury) {
  llx = floorpoints(b.llx);
  lly = floorpoints(b.lly);
  urx = -floorpoints(-b.urx);
  ury = -floorpoints(-b.ury);
}

// The diagonals are 3 points wide: their stroke corners lie 0.92 points
// beyond the ends in x and 1.18 in y, taken here as whole points outward.
inkbox crossink(coord x, coord y) {
  constexpr coord reachx = extinctionw / 2 + 1, reachy = extinctionh / 2 + 2;
  return {(x - reachx) * permille, (y - reachy) * permille, (x + reachx) * permille,
          (y + reachy) * permille};
}

inkbox arrowheadink(coord x, coord y, bool right) {
  const coord back = right ? x - arrowwidth : x + arrowwidth;
  return {std::min(x, back) * permille, (y - arrowheight) * permille, std::max(x, back) * permille,
          (y + arrowheight) * permille};
}

bool hashighbyte(const char* text) { return hashighbyte(text, std::strlen(text)); }

bool hashighbyte(const char* text, size_t n) {
  constexpr std::uint64_t tops = 0x8080808080808080;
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

inkbox textink(std::string_view text, milli penx, milli peny) {
  milli left, right, low, high;
  inkextent(text, textwidth(text), left, right);
  if (left >= noinkedge) return noink;
  inkheight(text, low, high);
  return {penx + left, peny + low, penx + right, peny + high};
}

inkbox placedtextink(const char* text, coord x, coord y, textplace place) {
  const std::string_view shown = showntext(text);
  return measured(shown, textwidth(shown), x, y, place, true);
}

namespace {

// True when a text of n bytes placed at (x, y) surely puts no ink outside
// `box`; `tall` when its height alone might.  The bounds hold for any text of
// at most n bytes, and a text shows at most as many bytes as it holds.
bool surelyinside(size_t n, coord x, coord y, textplace place, const inkbox& box, bool& tall) {
  // From (x, y), the reach of a text of no bytes in each place; a head label
  // has its baseline 2 points up and its underline, at most as wide, at y.
  struct reach {
    milli left, right, low, top;
  };
  static constexpr reach reaches[] = {
      {glyphs.minllx, glyphs.maxover, glyphs.minlly, glyphs.maxury},  // LEFTJUSTIFIED
      {glyphs.minllx, glyphs.maxover, glyphs.minlly, glyphs.maxury},  // RIGHTJUSTIFIED
      {std::min(milli{glyphs.minllx}, milli{0}), std::max(milli{glyphs.maxover}, milli{0}),
       std::min(2 * permille + glyphs.minlly, -halfline),
       std::max(2 * permille + glyphs.maxury, halfline)},  // HEADLABEL
  };
  const reach& r = reaches[place];
  const milli most = static_cast<milli>(n) * glyphs.maxwx, px = x * permille, py = y * permille;
  tall = py + r.low < box.lly || py + r.top > box.ury;
  milli left = px + r.left, right = px + r.right;
  if (place == LEFTJUSTIFIED) right += most;
  if (place == RIGHTJUSTIFIED) left -= most;
  if (place == HEADLABEL) left -= most / 2, right += most / 2;
  return !tall && left >= box.llx && right <= box.urx;
}

// `placedtextinkoutside` for a text of n bytes; sets `high` when it holds a
// byte above 0x7F.  Where only the height could not pass `box`, the ink is
// given the font's whole height, which lies inside `box`.
inkbox inkoutside(const char* text, size_t n, bool& high, coord x, coord y, textplace place,
                  const inkbox& box) {
  high = false;
  if (n == 0) return noink;
  bool tall;
  if (surelyinside(n, x, y, place, box, tall)) {
    high = hashighbyte(text, n);
    return noink;
  }
  milli w = widthandhigh(text, n, high);
  std::string_view shown{text, n};
  if (high) {
    shown = showntext(text, n, true);
    w = textwidth(shown);
  }
  return measured(shown, w, x, y, place, tall);
}

// The ink of a text with its facts that may pass `box`, `tall` when its
// height may; a width the scanner took is not taken again.
inkbox factsink(const char* text, const textfacts& f, coord x, coord y, textplace place,
                const inkbox& box, bool tall) {
  if (f.high || f.width < 0) {
    bool high;
    return inkoutside(text, f.length, high, x, y, place, box);
  }
  return measured({text, f.length}, f.width, x, y, place, tall);
}

}  // namespace

inkbox placedtextinkoutside(const char* text, coord x, coord y, textplace place,
                            const inkbox& box) {
  bool high;
  return inkoutside(text, std::strlen(text), high, x, y, place, box);
}

measurement* measuring;

void measurefrom(measurement& m) {
  // A line's ink reaches half a point beyond its ends.
  m.safellx = -floorpoints(-(m.inside.llx + halfline));
  m.safelly = -floorpoints(-(m.inside.lly + halfline));
  m.safeurx = floorpoints(m.inside.urx - halfline);
  m.safeury = floorpoints(m.inside.ury - halfline);
}

void measureoutside(const inkbox& ink, const char* text) {
  measurement& m = *measuring;
  if (m.hook) m.hook(ink, text, m.context);
  grow(m.drawing, ink);
}

bool textswithfacts;

bool textsurelyinside(const char* text, coord x, coord y, textplace place) {
  if (!*text) return true;  // printed as nothing at all
  if (!textswithfacts) return false;
  measurement& m = *measuring;
  const textfacts f = factsof(text);
  bool tall;
  if (!surelyinside(f.length, x, y, place, m.inside, tall)) return false;
  if (f.length > m.longest) m.longest = f.length;
  m.highbytes |= f.high != 0;
  return true;
}

void measuretext(const char* text, coord x, coord y, textplace place) {
  if (!*text) return;  // printed as nothing at all
  measurement& m = *measuring;
  inkbox ink;
  bool high;
  if (textswithfacts) {  // read only now, and not again for a width the scanner took
    const textfacts f = factsof(text);
    if (f.length > m.longest) m.longest = f.length;
    high = f.high != 0;
    bool tall;
    if (surelyinside(f.length, x, y, place, m.inside, tall)) {
      m.highbytes |= high;
      return;
    }
    ink = factsink(text, f, x, y, place, m.inside, tall);
  } else {
    const size_t n = std::strlen(text);
    if (n > m.longest) m.longest = n;
    ink = inkoutside(text, n, high, x, y, place, m.inside);
  }
  m.highbytes |= high;
  if (passes(ink, m.inside)) measureoutside(ink, text);
}
