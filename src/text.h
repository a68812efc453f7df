// The font every text is shown in: Times-Roman at 12 points, its glyph
// metrics in thousandths of a point, the bytes a text is shown as (UTF-8
// turned into Windows-1252 for the upper half) and the widths of texts.
// Both pens and the scanner read it; it reads only the generated metrics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "glyphmetrics.h"
#include "model.h"

inline constexpr milli fontsize = 12;  // every text is shown in 12-point type

/// A glyph's metrics in thousandths of a point.  A glyph without ink has its
/// box turned inside out, so that taking minima and maxima passes over it.
struct glyph {
  std::int32_t wx, llx, lly, urx, ury;
};
inline constexpr std::int32_t noinkedge = 1 << 30;

struct glyphtable {
  glyph g[256];
  // Extremes over the glyphs with ink, for bounds that need no measuring.
  std::int32_t maxwx, minllx, minlly, maxury, maxover;  // maxover: urx past wx
};

/// Every byte's glyph as a drawing shows it.
inline constexpr glyphtable glyphs = [] {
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

// A text is shown as the bytes `showntext` makes of it, in the font's
// encoding: bytes 0-127 the standard encoding, 128-255 Windows-1252.
/// The bytes that show `text`: the text itself when it holds no byte above
/// 0x7F; otherwise its UTF-8 sequences turned into Windows-1252 bytes ("?"
/// for a character that has none), and every other byte kept as it is.  The
/// view is valid until the next call.
std::string_view showntext(const char* text);
/// The same for a text of n bytes, `high` when it holds a byte above 0x7F.
std::string_view showntext(const char* text, size_t n, bool high);
/// The length of the well-formed UTF-8 sequence at `p` (of `n` bytes left),
/// with its code point in `cp`, or 0 when none starts there.
int utf8sequence(const unsigned char* p, size_t n, char32_t& cp);
/// Makes room for `showntext` of a text of `longest` bytes, so that no later
/// call allocates.
void showreserve(size_t longest);
/// True when `text` holds a byte above 0x7F, so that the drawing needs the
/// font with the Windows-1252 upper half.
bool hashighbyte(const char* text);
bool hashighbyte(const char* text, size_t n);
/// The width of `shown`, the sum of its glyphs' advance widths.
milli textwidth(std::string_view shown);
/// The width of the n bytes at p as they would show if none were above 0x7F,
/// and whether one is (`high`), from one reading of them.
milli widthandhigh(const char* p, size_t n, bool& high);

/// Appends `text` to `out` in UTF-8 as the drawing shows it: the letters of
/// Windows-1252 that `showntext` makes of it ("?" for a character outside),
/// a space for every byte the font draws as a blank (control bytes, the
/// codes Windows-1252 leaves unused), and the soft hyphen as the hyphen it
/// is drawn as.  With `typeset`, the apostrophe and the grave accent become
/// the curly quotes the font's standard encoding draws for them.
void appendshown(std::string& out, const char* text, bool typeset);
void appendshown(std::string& out, modeltext text, bool typeset);

/// The length of the run of bytes at the start of shown bytes `s` that
/// `appendshown` copies as they are.
size_t plainprefix(std::string_view s, bool typeset);
