// The EPS writer, the printing pen of the drawing pass (draw.h): the document's prologue and
// trailer and the drawing primitives.  Every primitive prints whole lines, so the order of the
// calls is the order of the lines in the document.
#pragma once

#include <string>
#include <string_view>

#include "model.h"

/// The prologue, with the bounding box llx lly urx ury, and with the font
/// for texts beyond ASCII when `cp1252` is set.
void d_header(coord llx, coord lly, coord urx, coord ury, bool cp1252);
/// The prologue of an ASCII drawing with the bounding box 0 0 width height.
void d_header(coord width, coord height);
/// The trailer: shows the page and ends the document.
void d_footer();

/// One solid segment, printed in the direction given.
void d_solid(coord x1, coord y1, coord x2, coord y2);
/// A horizontal or vertical dotted line, as dashes printed from its lower end.
void d_dotted(coord x1, coord y1, coord x2, coord y2);
/// `d_dotted` with a dash period of `period` points; the test seam for the
/// dash arithmetic.
void dottedwith(coord x1, coord y1, coord x2, coord y2, int period);
/// A solid line with an arrowhead at (x2, y2).
void d_solidarrow(coord x1, coord y1, coord x2, coord y2);
/// A dotted line with an arrowhead at (x2, y2).
void d_dottedarrow(coord x1, coord y1, coord x2, coord y2);
/// Filled arrowheads, tip at (x, y).
void d_arrowheadr(coord x, coord y);
void d_arrowheadl(coord x, coord y);

/// Text starting at x on baseline y.  An empty text prints nothing.
void d_textlj(coord x, coord y, const char* text);
/// Text ending at x on baseline y.
void d_textrj(coord x, coord y, const char* text);
/// Text centred on x, baseline y + 2, underlined at y.
void d_textcul(coord x, coord y, const char* text);
/// The same for the n bytes at `text`, which a model's text knows without
/// reading them.
void d_textlj(coord x, coord y, const char* text, size_t n);
void d_textrj(coord x, coord y, const char* text, size_t n);
void d_textcul(coord x, coord y, const char* text, size_t n);
/// A head box from l to r and from t down to b with its label centred on x,
/// baseline y + 2, underlined at y: the lines of the four sides as
/// `d_solid` draws them (top, right, bottom, left, each clockwise) and then
/// those of `d_textcul`, written in one step.
void d_head(coord l, coord t, coord r, coord b, coord x, coord y, const char* text, size_t n);
/// The thick deletion cross centred at (x, y).
void d_extinction(coord x, coord y);

/// The text as a PostScript string body: line feed, "(", ")" and backslash
/// escaped.  The view stays valid until the next call.
std::string_view psescape(const char* text);
std::string_view psescape(const char* text, size_t n);

/// Makes room for escaping a text of `longest` bytes, so that no later
/// `psescape` allocates.
void psreserve(size_t longest);

/// Appends the n bytes at `s` to the document as they are: lines that
/// another pen has assembled in the writer's own form.
void outbytes(const char* s, size_t n);

/// Writes out everything printed so far.  When the document cannot be
/// written, reports why and ends the process with status 2.
void outflush();
/// Writes out everything printed so far and closes standard output, which
/// is where some file systems first report a failed store: reported and
/// ended like a failed write.
void outclose();
/// Test seam: gather the document in `sink` instead of standard output
/// (null returns to standard output).
void outcapture(std::string* sink);
