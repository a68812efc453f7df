// The measuring pen: the ink of each mark and the measurement it grows.
// Glyph boxes come from the font's table (text.h); lines follow
// PostScript's stroke rules for butt ends.
#include "ink.h"

#include <algorithm>
#include <cstring>

#include "text.h"

namespace {

constexpr milli halfline = permille / 2;

// Rounds toward minus infinity.
coord floorpoints(milli v) { return v >= 0 ? v / permille : -((-v + permille - 1) / permille); }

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

markorigin markfrom;

void measureoutside(markkind kind, const inkbox& ink, const char* text) {
  measurement& m = *measuring;
  if (m.hook) m.hook({kind, ink, text, markfrom, curry}, m.context);
  grow(m.drawing, ink);
}

bool textsurelyinside(modeltext text, coord x, coord y, textplace place) {
  if (!*text) return true;  // printed as nothing at all
  measurement& m = *measuring;
  const textfacts f = text.facts();
  bool tall;
  if (!surelyinside(f.length, x, y, place, m.inside, tall)) return false;
  if (f.length > m.longest) m.longest = f.length;
  m.highbytes |= f.high != 0;
  return true;
}

// The facts are read only now, and a width the scanner took is not taken
// again.
void measuretext(modeltext text, coord x, coord y, textplace place) {
  if (!*text) return;  // printed as nothing at all
  measurement& m = *measuring;
  const textfacts f = text.facts();
  if (f.length > m.longest) m.longest = f.length;
  const bool high = f.high != 0;
  bool tall;
  if (surelyinside(f.length, x, y, place, m.inside, tall)) {
    m.highbytes |= high;
    return;
  }
  const inkbox ink = factsink(text, f, x, y, place, m.inside, tall);
  m.highbytes |= high;
  if (passes(ink, m.inside)) measureoutside(TEXT, ink, text);
}
