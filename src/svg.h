// The SVG writer, the third pen of the drawing pass: the same marks as the
// EPS at the same coordinates, written as SVG 1.1 with the y axis turned
// the way SVG counts it, texts as text.  Marks are gathered by kind while
// the pass runs (lines, dotted lines, thick crosses, arrowheads, texts),
// each kind written as an element whenever it has grown long and when the
// pass ends, or where it stops.
#pragma once

#include <string>

#include "model.h"
#include "textsink.h"

/// What makes the title and the description the next document carries
/// (the driver takes them from `describe.h`): each writes its text into the
/// sink it is given, which escapes it into the document a piece at a time.
void svgtexts(void (*title)(textsink&), void (*desc)(textsink&));

/// Every byte of the input, once and in order (the scanner's `inputhook`):
/// the drawing's id is a hash of them.
void svginput(const char* bytes, size_t n);

/// Writes out a document that the pass has ended and closes standard
/// output; a failure to write is reported as "write: REASON" and ends the
/// process with status 2, as mervik's own.
void svgclose();

/// The pen (draw.h).
struct svg {
  static constexpr bool measures = false;
  static void d_header(coord llx, coord lly, coord urx, coord ury, bool cp1252);
  static void d_footer();
  static void d_solid(coord x1, coord y1, coord x2, coord y2);
  static void d_dotted(coord x1, coord y1, coord x2, coord y2);
  static void d_solidarrow(coord x1, coord y1, coord x2, coord y2);
  static void d_dottedarrow(coord x1, coord y1, coord x2, coord y2);
  static void d_textlj(coord x, coord y, modeltext text);
  static void d_textrj(coord x, coord y, modeltext text);
  static void d_textcul(coord x, coord y, modeltext text);
  static void d_extinction(coord x, coord y);
  /// A head box from l to r, t to b, and its label underlined at (x, y):
  /// the marks of its four sides and of `d_textcul`, in one call.
  static void d_head(coord l, coord t, coord r, coord b, coord x, coord y, modeltext label);
  /// The sides of `n` nested bars at x from y1 to y2, which every row of a
  /// deep call draws again: held here side by side without a call each.
  static bool d_barsides(coord x, coord n, coord y1, coord y2);
  static void textroom(size_t longest);
  /// The drawing stops here: the document is written whole, closed after
  /// the last mark drawn, so that it is still well-formed SVG.
  static void outflush();
};
