// The EPS writer as a pen of the drawing pass: its primitives as the static
// functions the pass is compiled over.  Apart from draw.h, so that a pen
// built on it (the row-template pen) needs nothing of the pass.
#pragma once

#include "eps.h"
#include "model.h"

/// The EPS writer (eps.h) as the printing pen of the pass: its primitives,
/// chosen when the pass is compiled.
struct eps {
  static constexpr bool measures = false;
  static void d_header(coord llx, coord lly, coord urx, coord ury, bool cp1252) {
    ::d_header(llx, lly, urx, ury, cp1252);
  }
  static void d_footer() { ::d_footer(); }
  static void d_solid(coord x1, coord y1, coord x2, coord y2) { ::d_solid(x1, y1, x2, y2); }
  static void d_dotted(coord x1, coord y1, coord x2, coord y2) { ::d_dotted(x1, y1, x2, y2); }
  static void d_solidarrow(coord x1, coord y1, coord x2, coord y2) {
    ::d_solidarrow(x1, y1, x2, y2);
  }
  static void d_dottedarrow(coord x1, coord y1, coord x2, coord y2) {
    ::d_dottedarrow(x1, y1, x2, y2);
  }
  static void d_textlj(coord x, coord y, modeltext t) { ::d_textlj(x, y, t, t.length()); }
  static void d_textrj(coord x, coord y, modeltext t) { ::d_textrj(x, y, t, t.length()); }
  static void d_textcul(coord x, coord y, modeltext t) { ::d_textcul(x, y, t, t.length()); }
  static void d_extinction(coord x, coord y) { ::d_extinction(x, y); }
  static void d_head(coord l, coord t, coord r, coord b, coord x, coord y, modeltext label) {
    ::d_head(l, t, r, b, x, y, label, label.length());
  }
  static void textroom(size_t longest) { psreserve(longest); }
  static void outflush() { ::outflush(); }
};
