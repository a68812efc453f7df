// The diagram pass over hand-built models: page size, bounding box and the
// heights of action lists, up to coordinates and pages beyond 32 bits.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "capture.h"
#include "draw.h"

namespace {

// Owns the records of a hand-built model for the length of one test.
struct model {
  std::deque<object> objects;
  std::deque<action> actions;
  std::deque<call> calls;
  diagraminfo info{};
  bool drew = false;

  ~model() {
    if (!drew) return;
    objarray = nullptr;  // the pass's column table, which the pass keeps
    nobjects = 0;
  }

  object* declare(const char* label, int x, int width, int state = IDLE) {
    object& o = objects.emplace_back();
    o.label = maketext(label);
    o.x = x;
    o.width = width;
    o.state = state;
    o.next = info.objects;
    info.objects = &o;
    return &o;
  }
  action* spacer(action* next = nullptr) {
    return &actions.emplace_back(action{next, nullptr, nullptr, nullptr, 0});
  }
  action* remove(object* victim, action* next = nullptr) {
    call* c = &calls.emplace_back(call{victim, emptytext, 0});
    return &actions.emplace_back(action{next, c, nullptr, nullptr, 1});
  }
  action* invoke(object* callee, action* body, action* next = nullptr) {
    call* c = &calls.emplace_back(call{callee, emptytext, 0});
    return &actions.emplace_back(action{next, c, body, emptytext, 0});
  }
  std::string render() {
    diagram = &info;
    drew = true;
    std::string s = captured(draw);
    diagram = nullptr;
    return s;
  }
};

std::string header(coord w, coord h) {
  return captured([&] { d_header(w, h); });
}
std::string footer() { return captured(d_footer); }

TEST(Page, EmptyDescription) {
  model m;
  EXPECT_EQ(m.render(), header(1, 35) + footer());
  EXPECT_EQ(nobjects, 0);
}

TEST(Page, SpacersAloneDrawNoColumn) {
  model m;
  m.info.actions = m.spacer(m.spacer(m.spacer()));
  EXPECT_EQ(m.render(), header(1, 65) + footer());
}

TEST(Page, WidthTakesDefaultsAndTheWidestRightEdge) {
  model m;
  object* a = m.declare("", 50, 0);
  object* b = m.declare("", 300, 100);
  m.declare("", 320, 81, ABSENT);  // no head at the top, still counted
  EXPECT_EQ(m.render().substr(0, header(361, 35).size()), header(361, 35));
  EXPECT_EQ(a->width, 80);
  EXPECT_EQ(b->width, 100);
  EXPECT_EQ(nobjects, 3);
  EXPECT_EQ(objarray[2], a);
  EXPECT_EQ(a->index, 2);
}

TEST(Page, HeightOfActionLists) {
  model m;
  object* o = m.declare("", 10, 0);
  coord total = 0;
  recincheight(total, m.invoke(o, m.remove(o, m.spacer())));
  EXPECT_EQ(total, 70);
  total = 5;
  recincheight(total, m.invoke(o, m.spacer(m.spacer()), m.spacer()));
  EXPECT_EQ(total, 5 + 60 + 10);
  total = 0;
  recincheight(total, nullptr);
  EXPECT_EQ(total, 0);
}

// The largest declaration the scanner accepts: the page reaches 3 * 2^30.
TEST(Page, LargestColumnIsExact) {
  model m;
  m.declare("A", 2147483647, 2147483647);
  const coord x = 2147483647;
  EXPECT_EQ(m.render(), header(3221225471, 35) + seg(1073741824, 34, 3221225470, 34) +
                            seg(3221225470, 34, 3221225470, 10) +
                            seg(3221225470, 10, 1073741824, 10) +
                            seg(1073741824, 10, 1073741824, 34) + underlined(x, 16, "A") +
                            seg(x, 0, x, 5) + footer());
}

// Calls whose bodies share one list double the height at every level, so a
// few dozen records stand for a page taller than 2^31 points.
TEST(Page, HeightBeyond32Bits) {
  model m;
  object* o = m.declare("", 10, 0);
  action* level = m.invoke(o, nullptr);  // 40 points
  for (int i = 0; i < 25; ++i) level = m.invoke(o, level, m.invoke(o, level));
  coord h = 10 + 24;
  recincheight(h, level);
  EXPECT_EQ(h, 34 + 120 * (coord{1} << 25) - 80);
  EXPECT_NE(header(91, h + 1).find("%%BoundingBox: 0 0 91 4026531795\n"), std::string::npos);
}

// The measuring pen tells its hook what each mark is, whose it is and the
// top of its row: a top-level call of b with a body that deletes a, and a
// free text.  With every mark asked for, the heads come first, then the call
// row (b's bar, the arrow from the margin and its label), the delete row (a's
// dotted line and cross; the call's caller is b), b's return row, the text.
TEST(Page, MarksTellWhatTheyAreAndTheirRow) {
  model m;
  object* a = m.declare("A", 50, 0);
  object* b = m.declare("B", 200, 0);
  call* victim = &m.calls.emplace_back(call{a, emptytext, 0});
  action* del = &m.actions.emplace_back(action{nullptr, victim, nullptr, nullptr, 1});
  call* go = &m.calls.emplace_back(call{b, maketext("go"), 0});
  action* top = &m.actions.emplace_back(action{nullptr, go, del, maketext("ok"), 0});
  m.info.actions = top;
  freetext note{nullptr, maketext("n"), 5, 5};
  m.info.texts = &note;
  diagram = &m.info;
  m.drew = true;
  std::vector<std::string> seen;
  measurepage(
      [](const mark& k, void* context) {
        static const char* const kinds[] = {"segment", "arrowhead", "text", "cross", "headbox"};
        std::string s = std::string(kinds[k.kind]) + "@" + std::to_string(k.row);
        if (k.from.obj) s += " " + std::string(k.from.obj->label.c_str());
        if (k.from.act) s += k.from.act->isdelete ? " delete" : " call";
        if (k.from.caller) s += " in " + std::to_string(k.from.caller->x);
        if (k.from.text) s += " free";
        if (k.text) s += " '" + std::string(k.text) + "'";
        static_cast<std::vector<std::string>*>(context)->push_back(s);
      },
      &seen, true);
  diagram = nullptr;
  const std::string bar = "segment@60 B call", back = "segment@20 B call";
  const std::vector<std::string> expected = {
      "headbox@94 B",
      "text@94 B 'B'",
      "headbox@94 A",
      "text@94 A 'A'",
      bar,
      bar,
      bar,
      bar,
      bar,  // dotted to the bar, its top, its sides; the arrow's line
      "arrowhead@60 B call",
      "text@60 B call 'go'",
      "segment@40 A delete in 200",
      "cross@40 A delete in 200",
      back,
      back,
      back,
      back,
      back,  // the bar's sides and bottom, the dotted line; the arrow's
      "arrowhead@20 B call",
      "text@20 B call 'ok'",
      "text@0 free 'n'"};
  EXPECT_EQ(seen, expected);
}

}  // namespace
