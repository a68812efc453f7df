// Arrows between columns and the loops of self-calls, on a row whose top is
// at y 500, so that every arrow lies on y 490.
#include <gtest/gtest.h>

#include "capture.h"
#include "draw.h"

namespace {

struct end {
  bool margin;  // no object: the left margin stands in
  // x is the lifeline, the bar's right edge lies 8 points further right for each level of depth,
  // and a nonzero justcreated makes a call arrow end at the head box, half of width away from x.
  int x, depth, width, justcreated;
};

struct arrowcase {
  const char* what;
  end from, to;
  arrowkind kind;
  const char* label;
  std::string lines;
};

// Its zeros are not drawn: a set margin makes the test pass a null pointer for that end.
constexpr end none{true, 0, 0, 0, 0};

// A text that ends at x: the printed line measures it and moves back by its full width before
// showing it.
std::string rj(coord x, coord y, const std::string& text) {
  return "newpath " + std::to_string(x) + " " + std::to_string(y) + " moveto (" + text +
         ") dup stringwidth pop neg 0 rmoveto show\n";
}

// A rightward arrow starts at x + 8 * depth and ends 8 left of the target's x, at depth 0 and 1
// alike: from 100 at depth 2 to 140 gives 116 to 132. Leftward swaps these edges. The label stands
// 8 past the start and 3 above the line. A call to a new head 30 wide at 140 ends at 140 - 15 =
// 125. Return dashes of 5 with gaps of 5 are counted from the left end in both directions, the
// last one cut short.
const arrowcase arrows[] = {
    {"call right",
     {false, 100, 1, 80, 0},
     {false, 140, 1, 80, 0},
     CALLARROW,
     "go",
     seg(108, 490, 132, 490) + headright(132, 490) + lefttext(116, 493, "go")},
    {"call right from a nested bar",
     {false, 100, 2, 80, 0},
     {false, 140, 1, 80, 0},
     CALLARROW,
     "go",
     seg(116, 490, 132, 490) + headright(132, 490) + lefttext(124, 493, "go")},
    {"call left into a nested bar",
     {false, 140, 1, 80, 0},
     {false, 100, 2, 80, 0},
     CALLARROW,
     "go",
     seg(132, 490, 116, 490) + headleft(116, 490) + rj(124, 493, "go")},
    {"return left",
     {false, 140, 0, 80, 0},
     {false, 100, 1, 80, 0},
     RETURNARROW,
     "ok",
     seg(108, 490, 113, 490) + seg(118, 490, 123, 490) + seg(128, 490, 132, 490) +
         headleft(108, 490) + rj(124, 493, "ok")},
    {"return right from a closed bar",
     {false, 100, 0, 80, 0},
     {false, 140, 1, 80, 0},
     RETURNARROW,
     "ok",
     seg(100, 490, 105, 490) + seg(110, 490, 115, 490) + seg(120, 490, 125, 490) +
         seg(130, 490, 132, 490) + headright(132, 490) + lefttext(108, 493, "ok")},
    {"call right to a new head",
     {false, 100, 1, 80, 0},
     {false, 140, 1, 30, 1},
     CALLARROW,
     "",
     seg(108, 490, 125, 490) + headright(125, 490)},
    {"call left to a new head",
     {false, 140, 1, 80, 0},
     {false, 100, 1, 30, 1},
     CALLARROW,
     "",
     seg(132, 490, 115, 490) + headleft(115, 490)},
    {"return to a new head stops at its bar",
     {false, 140, 0, 80, 0},
     {false, 100, 1, 30, 1},
     RETURNARROW,
     "",
     seg(108, 490, 113, 490) + seg(118, 490, 123, 490) + seg(128, 490, 132, 490) +
         headleft(108, 490)},
    {"call from the margin",
     none,
     {false, 40, 1, 80, 0},
     CALLARROW,
     "in",
     seg(8, 490, 32, 490) + headright(32, 490) + lefttext(16, 493, "in")},
    {"return to the margin",
     {false, 40, 0, 80, 0},
     none,
     RETURNARROW,
     "out",
     seg(8, 490, 13, 490) + seg(18, 490, 23, 490) + seg(28, 490, 32, 490) + headleft(8, 490) +
         rj(24, 493, "out")},
    {"delete arrow to a never-called object",
     none,
     {false, 40, 0, 80, 0},
     CALLARROW,
     "",
     seg(8, 490, 32, 490) + headright(32, 490)},
    {"delete arrow left to a never-called object",
     {false, 140, 1, 80, 0},
     {false, 100, 0, 80, 0},
     CALLARROW,
     "x",
     seg(132, 490, 100, 490) + headleft(100, 490) + rj(124, 493, "x")},
    // Same x: the leftward formulas, and the head follows the numbers.
    {"call between columns at one x",
     {false, 100, 1, 80, 0},
     {false, 100, 1, 80, 0},
     CALLARROW,
     "s",
     seg(92, 490, 108, 490) + headright(108, 490) + rj(84, 493, "s")},
};

object make(const end& e) {
  object o{};
  o.x = e.x;
  o.depth = e.depth;
  o.width = e.width;
  o.justcreated = e.justcreated;
  return o;
}

TEST(Arrow, EndsAtBarEdgesOrNewHeads) {
  for (const arrowcase& c : arrows) {
    object from = make(c.from), to = make(c.to);
    curry = 500;
    EXPECT_EQ(captured([&] {
                drawarrow(c.from.margin ? nullptr : &from, c.to.margin ? nullptr : &to, c.kind,
                          maketext(c.label));
              }),
              c.lines)
        << c.what;
    // The first arrow to reach a new head uses up the mark, even a return, which ignores the
    // head's width.
    EXPECT_EQ(to.justcreated, 0) << c.what;
    EXPECT_EQ(curry, 500) << c.what;
  }
}

// A self-call from an activation at `depth`: each loop follows its row's
// column segments, which a twin object draws on its own.
struct loopcase {
  int depth;
  // The loops only, without the column segments printed before each.
  std::string callloop, returnloop;
};

// The call loop leaves the bar at 100 + 8 * depth, runs 32 right, drops 5 and comes back to the
// edge one level deeper: 108, 140, 116 at depth 1. The dashed return loop goes from the deeper
// edge back to the shallower one.
const loopcase loops[] = {
    {1,
     seg(108, 495, 140, 495) + seg(140, 495, 140, 490) + seg(140, 490, 116, 490) +
         headleft(116, 490) + lefttext(116, 498, "c"),
     seg(116, 470, 121, 470) + seg(126, 470, 131, 470) + seg(136, 470, 140, 470) +
         seg(140, 465, 140, 470) + seg(108, 465, 113, 465) + seg(118, 465, 123, 465) +
         seg(128, 465, 133, 465) + seg(138, 465, 140, 465) + headleft(108, 465) +
         lefttext(124, 473, "r")},
    {2,
     seg(116, 495, 148, 495) + seg(148, 495, 148, 490) + seg(148, 490, 124, 490) +
         headleft(124, 490) + lefttext(124, 498, "c"),
     seg(124, 470, 129, 470) + seg(134, 470, 139, 470) + seg(144, 470, 148, 470) +
         seg(148, 465, 148, 470) + seg(116, 465, 121, 465) + seg(126, 465, 131, 465) +
         seg(136, 465, 141, 465) + seg(146, 465, 148, 465) + headleft(116, 465) +
         lefttext(132, 473, "r")},
};

TEST(Arrow, SelfCallLoops) {
  for (const loopcase& c : loops) {
    // The twin takes the separate column drawings, so that o enters drawactions untouched.
    object o{}, twin{};
    o.x = twin.x = 100;
    o.width = twin.width = 80;
    o.state = twin.state = ACTIVE;
    o.depth = twin.depth = c.depth;
    call cl{&o, maketext("c"), 0};
    action a{nullptr, &cl, nullptr, maketext("r"), 0};
    // This array is local to one pass, so the globals are set anew in each and cleared after the
    // last.
    object* columns[] = {&o};
    objarray = columns;
    nobjects = 1;

    curry = 500;
    const std::string callcolumn = captured([&] { drawgetcalled(&twin); });
    // The return's row starts 20 below the call's; the twin is still as drawgetcalled left it.
    curry = 480;
    const std::string returncolumn = captured([&] { drawreturnage(&twin); });

    curry = 500;
    EXPECT_EQ(captured([&] { drawactions(&a, &o); }),
              callcolumn + c.callloop + returncolumn + c.returnloop)
        << "depth " << c.depth;
    EXPECT_EQ(curry, 460);
    // Call and return balance, so the nesting is back where it began.
    EXPECT_EQ(o.depth, c.depth);
  }
  objarray = nullptr;
  nobjects = 0;
}

}  // namespace
