// The row-template pen: prints the same document as the EPS pen, byte for
// byte, but keeps the passing pieces of lifeline of every column (dotted
// lines and columns of bar sides, the bulk of a large drawing) as the bytes
// of the row that printed them last, and prints a row's run of them again by
// rewriting only their y digits and copying the run whole.
#pragma once

#include <cstddef>

#include "epspen.h"
#include "model.h"

/// The EPS pen with the passing pieces of lifeline printed from templates.
/// Every other primitive is the EPS pen's own.
struct rowpen : eps {
  /// Whether the passing columns from `from` to `to` of the row about to be
  /// drawn go through `d_passing`: not while the drawing is too small to pay
  /// for templates, nor for columns beyond the cap; the pass then draws them
  /// as the EPS pen does.
  static bool templated(int from, int to);
  /// Prints the passing pieces of the columns from `from` on, in a row of
  /// height `h` that concerns none of them, up to `to` or to the first
  /// column it has no template for; returns that column, which the pass
  /// then draws itself.
  static int d_passing(int from, int to, coord h);
  /// The outline of `n` nested bars at x from y1 down to y2, the lines the
  /// pass draws for it, from the column's template of its bar sides with
  /// only the two y numbers rewritten; false when it prints nothing and the
  /// pass draws them (shallow bars, or no template for them).
  static bool d_barsides(coord x, coord n, coord y1, coord y2);
  /// A dotted line; a long horizontal one is copied from a row of dashes
  /// laid out once for the whole page width, with its y numbers rewritten,
  /// and a vertical one within the row takes the row's y numbers.
  static void d_dotted(coord x1, coord y1, coord x2, coord y2) {
    if (!dashstore)
      ::d_dotted(x1, y1, x2, y2);
    else if (y1 == y2)
      dashed(x1, y1, x2);
    else
      rowdashes(x1, y1, y2);
  }
  static void d_dottedarrow(coord x1, coord y1, coord x2, coord y2) {
    if (y1 != y2 || !dashstore) return ::d_dottedarrow(x1, y1, x2, y2);
    dashed(x1, y1, x2);
    if (x1 < x2)
      d_arrowheadr(x2, y2);
    else
      d_arrowheadl(x2, y2);
  }
  /// The EPS pen's room for texts, and the templates' store, both taken
  /// before the prologue.
  static void textroom(size_t longest);

  // Whether the rows of dashes have a store: a small drawing's dotted lines
  // go to the EPS writer without a call more.
  static inline bool dashstore = false;
  /// The horizontal dotted line at y from x1 to x2.
  static void dashed(coord x1, coord y, coord x2);
  /// The vertical dotted line at x from y1 to y2.
  static void rowdashes(coord x, coord y1, coord y2);
};

/// Makes every drawing with `rowpen` from now on use its templates from the
/// first row on (true) or only once it has drawn enough rows to pay for them
/// (false, the tool's choice): a test of small drawings runs through them.
void rowseager(bool eager);
