// The layout warnings: what will look wrong in the drawing, from the model
// as parsed and from the marks of the measured drawing.  Each sits where
// its cause is written, and each says the number that mends it, where one
// does.
#pragma once

#include <vector>

#include "checkstore.h"
#include "ink.h"
#include "model.h"

/// What `--fix` learns from one measured drawing: for every arrow and
/// self-call label, how far apart two columns must stand, and for every
/// head label, how wide its box must be.
struct spacing {
  struct gap {
    const object *left, *right;  // left null: the margin, at x 0
    coord least;                 // right's x less left's x, at least
  };
  std::vector<gap> gaps;
  std::vector<std::pair<const object*, coord>> widths;  // a head box's width, at least
};

/// Points, rounded up, in `m` thousandths.
coord pointsup(milli m);

/// Measures the drawing of `diagram`, whose objects have their first
/// states, and keeps its layout warnings; with `room`, also what `--fix`
/// needs.  Returns the call at which the drawing stops, null when it does
/// not, with `stopped` set.
const action* checklayout(spacing* room, bool& stopped);
