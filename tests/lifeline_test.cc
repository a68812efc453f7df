// One object's column, row by row: the head box, passing rows in every state,
// and the call, return, creation and delete transitions with their segments
// in the order they are printed.  The object stands at x 100, 80 wide, and
// the row starts at y 500.
#include <gtest/gtest.h>

#include "capture.h"
#include "draw.h"

namespace {

class Lifeline : public ::testing::Test {
 protected:
  void SetUp() override {
    o.label = maketext("L(1)");
    o.x = 100;
    o.width = 80;
    o.state = IDLE;
    curry = 500;
  }
  void in(int state, int depth) {
    o.state = state;
    o.depth = depth;
  }
  object o{};
};

TEST_F(Lifeline, HeadBox) {
  EXPECT_EQ(captured([&] { drawobjhead(&o, 0); }),
            seg(60, 500, 140, 500) + seg(140, 500, 140, 476) + seg(140, 476, 60, 476) +
                seg(60, 476, 60, 500) + underlined(100, 482, "L\\(1\\)"));
  o.label = emptytext;
  o.width = 81;  // an odd width halves down
  EXPECT_EQ(captured([&] { drawobjhead(&o, -10); }),
            seg(60, 490, 140, 490) + seg(140, 490, 140, 466) + seg(140, 466, 60, 466) +
                seg(60, 466, 60, 490));
}

struct passcase {
  int state, depth;
  coord h;
  std::string lines;
  int after;
};

const passcase passing[] = {
    {IDLE, 0, 20, seg(100, 480, 100, 485) + seg(100, 490, 100, 495), IDLE},
    {IDLE, 0, 10, seg(100, 490, 100, 495), IDLE},
    {ACTIVE, 1, 20, seg(92, 500, 92, 480) + seg(108, 500, 108, 480), ACTIVE},
    {ACTIVE, 2, 10, seg(92, 500, 92, 490) + seg(100, 500, 100, 490) + seg(116, 500, 116, 490),
     ACTIVE},
    {ACTIVE, 3, 20,
     seg(92, 500, 92, 480) + seg(100, 500, 100, 480) + seg(108, 500, 108, 480) +
         seg(124, 500, 124, 480),
     ACTIVE},
    {ABSENT, 0, 20, "", ABSENT},
    {CREATED, 1, 10, "", BARPENDING},
    // The bar starts at the bottom edge of the head drawn two rows up.
    {BARPENDING, 1, 10, seg(92, 496, 92, 490) + seg(108, 496, 108, 490), ACTIVE},
    {BARPENDING, 1, 20, seg(92, 496, 92, 480) + seg(108, 496, 108, 480), ACTIVE},
};

TEST_F(Lifeline, PassingRowInEveryState) {
  for (const passcase& c : passing) {
    in(c.state, c.depth);
    EXPECT_EQ(captured([&] { drawobjstate(&o, c.h); }), c.lines)
        << "state " << c.state << " depth " << c.depth << " height " << c.h;
    EXPECT_EQ(o.state, c.after) << "state " << c.state;
    EXPECT_EQ(o.depth, c.depth) << "state " << c.state;
  }
}

TEST_F(Lifeline, UnknownStateDrawsNothingAndSaysSo) {
  in(7, 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(captured([&] { drawobjstate(&o, 20); }), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "unimplemented state\n");
  EXPECT_EQ(o.state, 7);
}

struct rowcase {
  const char* what;
  int state, depth;
  void (*transition)(object*);
  std::string lines;
  int after, afterdepth;
};

const rowcase rows[] = {
    {"call when idle", IDLE, 0, drawgetcalled,
     seg(100, 490, 100, 495) + seg(92, 490, 108, 490) + seg(92, 490, 92, 480) +
         seg(108, 490, 108, 480),
     ACTIVE, 1},
    {"call at depth 1", ACTIVE, 1, drawgetcalled,
     seg(92, 500, 92, 490) + seg(108, 500, 108, 490) + seg(92, 490, 92, 480) +
         seg(100, 490, 100, 480) + seg(116, 490, 116, 480) + seg(100, 490, 116, 490),
     ACTIVE, 2},
    {"call at depth 2", ACTIVE, 2, drawgetcalled,
     seg(92, 500, 92, 490) + seg(100, 500, 100, 490) + seg(116, 500, 116, 490) +
         seg(92, 490, 92, 480) + seg(100, 490, 100, 480) + seg(108, 490, 108, 480) +
         seg(124, 490, 124, 480) + seg(108, 490, 124, 490),
     ACTIVE, 3},
    {"return at depth 1", ACTIVE, 1, drawreturnage,
     seg(92, 500, 92, 490) + seg(108, 500, 108, 490) + seg(92, 490, 108, 490) +
         seg(100, 480, 100, 485),
     IDLE, 0},
    {"return at depth 2", ACTIVE, 2, drawreturnage,
     seg(92, 500, 92, 490) + seg(100, 500, 100, 490) + seg(116, 500, 116, 490) +
         seg(92, 490, 92, 480) + seg(108, 490, 108, 480) + seg(100, 490, 116, 490),
     ACTIVE, 1},
    // An object deleted inside its own call still closes its bar on return.
    {"return after deletion", ABSENT, 1, drawreturnage,
     seg(92, 500, 92, 490) + seg(108, 500, 108, 490) + seg(92, 490, 108, 490) +
         seg(100, 480, 100, 485),
     IDLE, 0},
    {"delete when idle", IDLE, 0, drawgetdeleted,
     seg(100, 490, 100, 495) + "gsave 3 setlinewidth\n" + seg(91, 483, 109, 497) +
         seg(109, 483, 91, 497) + "grestore\n",
     ABSENT, 0},
    {"delete when active", ACTIVE, 2, drawgetdeleted,
     seg(100, 490, 100, 495) + "gsave 3 setlinewidth\n" + seg(91, 483, 109, 497) +
         seg(109, 483, 91, 497) + "grestore\n",
     ABSENT, 2},
};

TEST_F(Lifeline, TransitionRows) {
  for (const rowcase& c : rows) {
    in(c.state, c.depth);
    EXPECT_EQ(captured([&] { c.transition(&o); }), c.lines) << c.what;
    EXPECT_EQ(o.state, c.after) << c.what;
    EXPECT_EQ(o.depth, c.afterdepth) << c.what;
    EXPECT_EQ(o.justcreated, 0) << c.what;
  }
}

// The creation row draws the head from the row's middle; the first spacer row
// after it draws nothing, the second starts the bar under the head.
TEST_F(Lifeline, CreationCourse) {
  in(ABSENT, 0);
  EXPECT_EQ(captured([&] { drawgetcalled(&o); }),
            seg(60, 490, 140, 490) + seg(140, 490, 140, 466) + seg(140, 466, 60, 466) +
                seg(60, 466, 60, 490) + underlined(100, 472, "L\\(1\\)"));
  EXPECT_EQ(o.state, CREATED);
  EXPECT_EQ(o.depth, 1);
  EXPECT_EQ(o.justcreated, 1);

  curry = 480;
  EXPECT_EQ(captured([&] { drawobjstate(&o, 10); }), "");
  EXPECT_EQ(o.state, BARPENDING);
  curry = 470;
  EXPECT_EQ(captured([&] { drawobjstate(&o, 10); }),
            seg(92, 466, 92, 460) + seg(108, 466, 108, 460));
  EXPECT_EQ(o.state, ACTIVE);
  EXPECT_EQ(o.depth, 1);
  EXPECT_EQ(o.justcreated, 1);  // only an arrow clears it
}

TEST_F(Lifeline, CallThatTheStateCannotTakeEndsTheRun) {
  for (int state : {int{CREATED}, int{BARPENDING}, 0, 9}) {
    in(state, 1);
    EXPECT_EXIT(drawgetcalled(&o), ::testing::ExitedWithCode(3),
                "^unimplemented state change\n" + std::to_string(state) + "\n$");
  }
}

}  // namespace
