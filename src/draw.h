// Diagram rendering: lifelines row by row, the rows of every action, and the
// pass over the whole page from the prologue to the trailer.
#pragma once

#include "model.h"

// Dimensions of rows and columns, in points.
inline constexpr int barwidth = 16;     // activation bar; nested bars shift by half
inline constexpr int eventheight = 20;  // call, return and delete rows; spacers take half
inline constexpr int textspacing = 3;   // label baseline above its arrow
inline constexpr int defobjwidth = 80;  // head box of an object declared without width
inline constexpr int objheight = 24;    // head box

/// Between the declaration check and the end of `setinitialstates`, CREATED
/// marks an object whose first lifeline state is not decided yet.
inline constexpr int undecided = CREATED;

/// Each object's first mention in `list`, in written order, decides its
/// first lifeline state: a creating call leaves it absent until then,
/// anything else makes it exist from the top.  Only marked objects change.
void setinitialstates(const action* list);

/// The action whose row is being drawn, so that a failure can be placed.
extern const action* rowaction;

/// Writes the whole document for `diagram` to standard output.
void draw();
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
void drawarrow(object* from, object* to, arrowkind kind, const char* label);
