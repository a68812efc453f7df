// Diagram rendering: lifelines row by row, the rows of every action, and the
// pass over the whole page from the prologue to the trailer.
#pragma once

#include "epspen.h"
#include "ink.h"
#include "model.h"

/// Between the declaration check and the end of `setinitialstates`, CREATED
/// marks an object whose first lifeline state is not decided yet.
inline constexpr int undecided = CREATED;

/// Each object's first mention in `list`, in written order, decides its
/// first lifeline state: a creating call leaves it absent until then,
/// anything else makes it exist from the top.  Only marked objects change.
void setinitialstates(const action* list);

/// Writes the whole document for `diagram` to standard output: the
/// measurement, then `drawwith<eps>`.
void draw();

/// The size of a drawing.  `heads` is the box of the head boxes and rows
/// alone, from (0, 0) to one point beyond the rightmost head box and the top;
/// `drawing` grows it to hold every mark.  Both in thousandths of a point.
struct pagebox {
  inkbox heads, drawing;
  bool highbytes;           // some text holds a byte above 0x7F
  bool stopped;             // the drawing stops early, as a run with status 3 does
  const action* stoppedat;  // then: the call that cannot be drawn
  size_t longest;           // bytes of the longest text drawn
  coord height;             // the page's height, from whose top the rows run down
};
/// The box of the head boxes and rows of `diagram`, `pagebox::heads`; fills
/// in the default widths.
inkbox headsbox();
/// Measures the drawing of `diagram` without printing anything, running the
/// drawing pass itself with the measuring pen (`inkpen`); the
/// model is left as it was, but for the default widths filled in.  When
/// `hook` is given, it is called for each mark whose ink passes `heads`,
/// with its kind, its ink, what it belongs to and its row.  Marks of a column in
/// rows that do not concern it are not reported: an earlier mark of the
/// same column covers the same x.  With `everymark`, the hook is told of
/// every mark of the rows' concerned and pending columns, inside `heads` or
/// not.
pagebox measurepage(void (*hook)(const mark& m, void* context) = nullptr, void* context = nullptr,
                    bool everymark = false);

/// The printing pass with the pen `P` after the measurement `box` of the
/// same drawing: takes what the pass will allocate, then the prologue from
/// the box, every row, and the trailer.  It is defined in draw.cc and made
/// there for each pen (eps, and any other that draw.cc names).
template <class P>
void drawwith(const pagebox& box);

/// Adds the height of the actions of `list`, bodies included, to `total`.
void recincheight(coord& total, const action* list);

// Lifelines: what one row shows in one object's column.
/// The head box with its top edge at curry + offset.
void drawobjhead(object* o, coord offset);
/// A row of height h that does not concern the object.
void drawobjstate(object* o, coord h);
/// A call row in which the object is called.
void drawgetcalled(object* o);
/// A return row in which the object's innermost activation ends.
void drawreturnage(object* o);
/// A delete row in which the object is deleted.
void drawgetdeleted(object* o);

// Action rendering.
enum arrowkind { CALLARROW, RETURNARROW };
/// Draws the actions of `list` row by row; `caller` is null at top level.
void drawactions(action* list, object* caller);
/// One horizontal arrow on the middle of the current row, then its label.
void drawarrow(object* from, object* to, arrowkind kind, modeltext label);
