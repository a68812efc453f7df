// --fix: one layout that mends every layout warning a number can mend, found
// by solving the warnings' constraints together.  They are differences
// between columns (this one at least so far right of that one) and bounds,
// so the solution is a longest path through the columns in their order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checktrace.h"
#include "diagnostic.h"

/// `bytes` with `edits` (sorted, apart) made.
std::string applyedits(std::string_view bytes, const std::vector<textedit>& edits);

/// A unified diff from `before` to `after`, which have the same number of
/// lines, both called `name`; empty when they are the same.
std::string unifieddiff(std::string_view before, std::string_view after, std::string_view name);

/// The width in points of the drawing of `bytes` (its bounding box), or -1
/// when it does not check without error.
coord drawingwidth(std::string_view bytes);
