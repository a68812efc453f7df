// The ink of single marks, in thousandths of a point, against the glyph
// metrics of the font (advance widths and boxes from its AFM file) and the
// stroke rules; and the rounding of a box to whole points.
#include <gtest/gtest.h>

#include "ink.h"

namespace {

bool same(const inkbox& a, const inkbox& b) {
  return a.llx == b.llx && a.lly == b.lly && a.urx == b.urx && a.ury == b.ury;
}

std::string show(const inkbox& b) {
  if (isempty(b)) return "no ink";
  return std::to_string(b.llx) + " " + std::to_string(b.lly) + " " + std::to_string(b.urx) + " " +
         std::to_string(b.ury);
}

TEST(Ink, TextWidthIsTheSumOfAdvances) {
  const std::pair<const char*, milli> cases[] = {
      {"", 0},
      {"Times", (611 + 278 + 778 + 444 + 389) * 12},
      {"  ", 2 * 250 * 12},
      {"\n\x01\x7f", 3 * 250 * 12},                   // no glyph: .notdef, which still advances
      {"caf\xc3\xa9", (444 + 444 + 333 + 444) * 12},  // shown as Windows-1252
      {"\xe2\x82\xac", 500 * 12},
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(textwidth(showntext(text)), width) << text;
  // Long texts are summed a pair of bytes at a time; odd lengths too.
  for (size_t n : {255u, 256u, 257u, 1001u, 65535u}) {
    const std::string text(n, 'W');
    EXPECT_EQ(textwidth(text), static_cast<milli>(n) * 944 * 12) << n;
    EXPECT_EQ(textwidth(text + "i"), static_cast<milli>(n) * 944 * 12 + 278 * 12) << n;
  }
}

TEST(Ink, TextBoxesFromGlyphBoxes) {
  const struct {
    const char* text;
    coord x, y;
    textplace place;
    inkbox ink;
  } cases[] = {
      // "j" reaches left of its pen and below the baseline.
      {"j", 0, 0, LEFTJUSTIFIED, {-70 * 12, -218 * 12, 194 * 12, 683 * 12}},
      // The second glyph's box starts where the first one's advance ends.
      {"ij",
       10,
       20,
       LEFTJUSTIFIED,
       {10000 + 16 * 12, 20000 - 218 * 12, 10000 + (278 + 194) * 12, 20000 + 683 * 12}},
      // Ending at x: the last advance ends there.
      {"e",
       100,
       0,
       RIGHTJUSTIFIED,
       {100000 - 444 * 12 + 25 * 12, -10 * 12, 100000 - 20 * 12, 460 * 12}},
      // A head label is raised 2 points and underlined across its width.
      {"i", 50, 10, HEADLABEL, {50000 - 139 * 12, 9500, 50000 + 139 * 12, 12000 + 683 * 12}},
      // Blanks and bytes without a glyph hold no ink.
      {" \r ", 0, 0, LEFTJUSTIFIED, noink},
      {"", 0, 0, HEADLABEL, noink},
  };
  for (const auto& c : cases) {
    const inkbox got = placedtextink(c.text, c.x, c.y, c.place);
    EXPECT_TRUE(same(got, c.ink)) << c.text << ": " << show(got) << " not " << show(c.ink);
    // Looked at only when it may pass the box: never against an empty box,
    // never against one that holds it.
    const inkbox outside = placedtextinkoutside(c.text, c.x, c.y, c.place, noink);
    EXPECT_TRUE(isempty(c.ink) || (outside.llx == got.llx && outside.urx == got.urx)) << c.text;
    const inkbox far{-farout / 2, -farout / 2, farout / 2, farout / 2};
    EXPECT_TRUE(isempty(placedtextinkoutside(c.text, c.x, c.y, c.place, far))) << c.text;
  }
}

TEST(Ink, LinesCrossesAndArrowheads) {
  EXPECT_TRUE(same(segmentink(0, 5, 10, 5), {0, 4500, 10000, 5500}));       // butt ends
  EXPECT_TRUE(same(segmentink(3, 10, 3, -2), {2500, -2000, 3500, 10000}));  // any direction
  EXPECT_TRUE(isempty(segmentink(4, 4, 4, 4)));
  EXPECT_TRUE(same(crossink(5, 5), {-5000, -4000, 15000, 14000}));
  EXPECT_TRUE(same(arrowheadink(20, 10, true), {14000, 7000, 20000, 13000}));
  EXPECT_TRUE(same(arrowheadink(20, 10, false), {20000, 7000, 26000, 13000}));
}

TEST(Ink, WholePointsRoundOutward) {
  coord llx, lly, urx, ury;
  wholepoints({-500, -1000, 1, 141000}, llx, lly, urx, ury);
  EXPECT_EQ(llx, -1);
  EXPECT_EQ(lly, -1);
  EXPECT_EQ(urx, 1);
  EXPECT_EQ(ury, 141);
  wholepoints({1999, 0, -1001, -1000}, llx, lly, urx, ury);
  EXPECT_EQ(llx, 1);
  EXPECT_EQ(lly, 0);
  EXPECT_EQ(urx, -1);
  EXPECT_EQ(ury, -1);
}

}  // namespace
