// Where the marks of a drawing put ink on the page: the box of each line,
// arrowhead, cross and text, in thousandths of a point, computed exactly
// (every glyph metric times the 12-point font size is a whole number of
// them).  The bounding box of a drawing is the union of these boxes; the
// check program reads the same boxes to say which mark makes a page grow.
#pragma once

#include <cstdint>
#include <string_view>

#include "model.h"
#include "text.h"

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

/// What a mark is, as the measuring pen tells its hook.
enum markkind {
  SEGMENT,    // a solid or dotted line, a dotted one taken whole
  ARROWHEAD,  // the filled head of an arrow
  TEXT,       // a text, with a head label's underline
  CROSS,      // the deletion cross
  HEADBOX,    // the four sides of a head box as one mark
};

/// What the mark being measured belongs to.
struct markorigin {
  const action* act;     // the action whose row draws it; null for the heads,
                         // the first half-row and free texts
  const object* obj;     // the column: the object the row concerns, or the
                         // column whose lifeline or head it is
  const object* caller;  // the caller of `act`; null at top level
  const freetext* text;  // the free text, for a free text
};
/// Set by the drawing pass while it measures, before the marks it tells of.
extern markorigin markfrom;

/// One mark as the measuring pen hands it to its hook.
struct mark {
  markkind kind;
  inkbox ink;
  const char* text;  // a TEXT's text as the description holds it; null otherwise
  markorigin from;   // what it belongs to
  coord row;         // the top of the row that draws it (`curry`): the page's
                     // top for the heads, each row's own below
};

/// A drawing being measured.  While `measuring` points to one, the ink pen
/// adds the ink of each mark here.
struct measurement {
  inkbox inside;            // a box known to be in the drawing's box already
  inkbox drawing;           // every mark so far
  bool highbytes;           // some text shown so far holds a byte above 0x7F
  bool stopped;             // the drawing ended early, as a run with status 3 does
  const action* stoppedat;  // then: the action whose call cannot be drawn
  size_t longest;           // bytes of the longest text shown so far
  /// When set, told of every mark with ink outside `inside`.
  void (*hook)(const mark& m, void* context);
  void* context;
  // The whole points within which a line's ends keep its ink inside
  // `inside`, set by `measurefrom`.
  coord safellx, safelly, safeurx, safeury;
};
extern measurement* measuring;

/// Makes `m` ready for its `inside` box.
void measurefrom(measurement& m);

/// Adds a mark with ink outside `measuring->inside`.
void measureoutside(markkind kind, const inkbox& ink, const char* text);
/// Adds one mark to the measurement.  Most lie inside the box known already,
/// which they cannot grow.
inline void measuremark(markkind kind, const inkbox& ink, const char* text = nullptr) {
  if (passes(ink, measuring->inside)) [[unlikely]]
    measureoutside(kind, ink, text);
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
  measuremark(SEGMENT, segmentink(x1, y1, x2, y2));
}
/// Adds a text placed at (x, y), looking closely only where it may pass
/// `measuring->inside`.
void measuretext(modeltext text, coord x, coord y, textplace place);
/// True when `text` placed at (x, y) surely puts no ink outside
/// `measuring->inside`, which its facts tell without reading it; it is then
/// added as `measuretext` would.  False adds nothing.
bool textsurelyinside(modeltext text, coord x, coord y, textplace place);

/// The pen that measures: the primitives of the drawing pass (draw.h), each
/// adding the ink of its mark to `*measuring` instead of printing.  A dotted
/// line is taken whole, from end to end; the arrows are their line and head.
struct inkpen {
  static constexpr bool measures = true;
  static void d_solid(coord x1, coord y1, coord x2, coord y2) { measuresegment(x1, y1, x2, y2); }
  static void d_dotted(coord x1, coord y1, coord x2, coord y2) {
    if (y1 == y2)
      measuresegment(x1, y1, x2, y2);
    else
      measuresegment(x1, y1, x1, y2);
  }
  static void d_solidarrow(coord x1, coord y1, coord x2, coord y2) {
    d_solid(x1, y1, x2, y2);
    measuremark(ARROWHEAD, arrowheadink(x2, y2, x1 < x2));
  }
  static void d_dottedarrow(coord x1, coord y1, coord x2, coord y2) {
    d_dotted(x1, y1, x2, y2);
    measuremark(ARROWHEAD, arrowheadink(x2, y2, x1 < x2));
  }
  static void d_textlj(coord x, coord y, modeltext text) { measuretext(text, x, y, LEFTJUSTIFIED); }
  static void d_textrj(coord x, coord y, modeltext text) {
    measuretext(text, x, y, RIGHTJUSTIFIED);
  }
  static void d_textcul(coord x, coord y, modeltext text) { measuretext(text, x, y, HEADLABEL); }
  static void d_extinction(coord x, coord y) { measuremark(CROSS, crossink(x, y)); }
  /// The head box of `o` whose ink is `ink`, its four sides as one mark: a
  /// page has many heads.
  static void d_headbox(const inkbox& ink) { measuremark(HEADBOX, ink); }
};
