// Where the marks of a drawing put ink on the page: the box of each line,
// arrowhead, cross and text, in thousandths of a point, computed exactly
// (every glyph metric times the 12-point font size is a whole number of
// them).  The bounding box of a drawing is the union of these boxes; the
// check program reads the same boxes to say which mark makes a page grow.
#pragma once

#include <cstdint>
#include <string_view>

#include "model.h"

/// A length on the page in thousandths of a point.
using milli = std::int64_t;
inline constexpr milli permille = 1000;  // thousandths in a point

/// A box of ink, edges included.  Empty when llx > urx.
struct inkbox {
  milli llx, lly, urx, ury;
};

/// The box that holds no ink; growing it by a box gives that box.  Its edges
/// are far outside any page but far from overflowing when a box is shifted.
inline constexpr milli farout = milli{1} << 60;
inline constexpr inkbox noink{farout, farout, -farout, -farout};

inline bool isempty(const inkbox& b) { return b.llx > b.urx; }

/// Grows `b` to hold `m` as well.
inline void grow(inkbox& b, const inkbox& m) {
  if (m.llx < b.llx) b.llx = m.llx;
  if (m.lly < b.lly) b.lly = m.lly;
  if (m.urx > b.urx) b.urx = m.urx;
  if (m.ury > b.ury) b.ury = m.ury;
}

/// True when `m` holds ink outside `b`.
inline bool passes(const inkbox& m, const inkbox& b) {
  return !isempty(m) && (m.llx < b.llx || m.lly < b.lly || m.urx > b.urx || m.ury > b.ury);
}

/// The box in whole points that holds `b`: lower left rounded down, upper
/// right rounded up.
void wholepoints(const inkbox& b, coord& llx, coord& lly, coord& urx, coord& ury);

// Marks, at the coordinates the primitives print.
/// A horizontal or vertical stroke of width 1 with butt ends: along the
/// segment exactly to its ends, half a point to either side across it (a
/// slanted one is given half a point all round).  A segment of length 0
/// draws nothing.
inline inkbox segmentink(coord x1, coord y1, coord x2, coord y2) {
  if (x1 == x2 && y1 == y2) return noink;
  const milli acrossx = y1 != y2 ? permille / 2 : 0, acrossy = x1 != x2 ? permille / 2 : 0;
  return {(x1 < x2 ? x1 : x2) * permille - acrossx, (y1 < y2 ? y1 : y2) * permille - acrossy,
          (x1 < x2 ? x2 : x1) * permille + acrossx, (y1 < y2 ? y2 : y1) * permille + acrossy};
}
/// The deletion cross centred at (x, y).
inkbox crossink(coord x, coord y);
/// A filled arrowhead with its tip at (x, y), pointing right or left.
inkbox arrowheadink(coord x, coord y, bool right);

// Texts.  A text is shown as the bytes `showntext` makes of it, in the
// font's encoding: bytes 0-127 the standard encoding, 128-255 Windows-1252.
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
/// The ink of `shown` with the pen starting at (penx, peny): each glyph's
/// box where the pen stands when it is shown.
inkbox textink(std::string_view shown, milli penx, milli peny);

/// How texts are placed at (x, y): starting there, ending there, or as a
/// head label, centred on x with its baseline at y + 2 and underlined at y
/// (the underline counts as part of its ink).
enum textplace { LEFTJUSTIFIED, RIGHTJUSTIFIED, HEADLABEL };
/// The ink of `text` (raw, as the description holds it) placed at (x, y).
inkbox placedtextink(const char* text, coord x, coord y, textplace place);
/// The same, but only when it may pass `box`: empty when the text's ink
/// surely lies inside `box`, which a bound on its length tells without
/// measuring it.  Where only its height surely lies inside `box`, the ink
/// is given the font's whole height instead of its own.
inkbox placedtextinkoutside(const char* text, coord x, coord y, textplace place, const inkbox& box);

/// A drawing being measured.  While `measuring` points to one, the
/// primitives print nothing and add the ink of each mark here instead.
struct measurement {
  inkbox inside;            // a box known to be in the drawing's box already
  inkbox drawing;           // every mark so far
  bool highbytes;           // some text shown so far holds a byte above 0x7F
  bool stopped;             // the drawing ended early, as a run with status 3 does
  const action* stoppedat;  // then: the action whose call cannot be drawn
  size_t longest;           // bytes of the longest text shown so far
  /// When set, told of every mark with ink outside `inside`, with its
  /// text (null for a line, arrowhead or cross).
  void (*hook)(const inkbox& ink, const char* text, void* context);
  void* context;
  // The whole points within which a line's ends keep its ink inside
  // `inside`, set by `measurefrom`.
  coord safellx, safelly, safeurx, safeury;
};
extern measurement* measuring;

/// Set while the drawing pass works on a model whose texts carry their
/// `textfacts` (`diagraminfo::withfacts`), so that a text need not be read
/// to know its length.
extern bool textswithfacts;

/// Makes `m` ready for its `inside` box.
void measurefrom(measurement& m);

/// Adds a mark with ink outside `measuring->inside`.
void measureoutside(const inkbox& ink, const char* text);
/// Adds one mark to the measurement.  Most lie inside the box known already,
/// which they cannot grow.
inline void measuremark(const inkbox& ink, const char* text = nullptr) {
  if (passes(ink, measuring->inside)) [[unlikely]]
    measureoutside(ink, text);
}
/// Adds a line, as `segmentink` has it.  Most lines lie well inside the box
/// known already, which they cannot grow; those are passed over first.
inline void measuresegment(coord x1, coord y1, coord x2, coord y2) {
  const measurement& m = *measuring;
  const bool xin =
      x1 < x2 ? x1 >= m.safellx && x2 <= m.safeurx : x2 >= m.safellx && x1 <= m.safeurx;
  const bool yin =
      y1 < y2 ? y1 >= m.safelly && y2 <= m.safeury : y2 >= m.safelly && y1 <= m.safeury;
  if (xin && yin) return;
  measuremark(segmentink(x1, y1, x2, y2));
}
/// Adds a text placed at (x, y), looking closely only where it may pass
/// `measuring->inside`.
void measuretext(const char* text, coord x, coord y, textplace place);
/// True when `text` placed at (x, y) surely puts no ink outside
/// `measuring->inside`, which its facts tell without reading it; it is then
/// added as `measuretext` would.  False adds nothing.
bool textsurelyinside(const char* text, coord x, coord y, textplace place);
