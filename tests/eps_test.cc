// The EPS writer: the document frame and every primitive, line by line.
#include <gtest/gtest.h>

#include <functional>

#include "capture.h"
#include "expect.h"

namespace {

TEST(Frame, PrologueCarriesTheBoundingBox) {
  const std::string expected =
      "%!PS-Adobe-2.0 EPSF-3.0\n"
      "%%Creator: mervik 1.6\n"
      "%%Pages: 1\n"
      "%%BoundingBox: 0 0 401 245\n"
      "%%EndComments\n"
      "\n"
      "% Drawn by mervik, a tool by the mervik developers\n"
      "% More about mervik: the README.md that comes with its sources\n"
      "%%Page: 1 1\n"
      "gsave\n"
      "0 setgray 1 setlinewidth\n"
      "/Times-Roman findfont 12 scalefont setfont\n";
  EXPECT_EQ(captured([] { d_header(401, 245); }), expected);
}

TEST(Frame, TrailerShowsThePageBeforeRestoring) {
  EXPECT_EQ(captured(d_footer), "showpage\ngrestore\n%%Trailer:\n%%EOF\n");
}

TEST(Frame, BoundingBoxBeyond32Bits) {
  EXPECT_NE(captured([] {
              d_header(3221225471, 6442450945);
            }).find("%%BoundingBox: 0 0 3221225471 6442450945\n"),
            std::string::npos);
}

struct dotcase {
  coord x1, y1, x2, y2;
  std::string lines;
};

// Dashes start at the lower end, run low to high, and the last is clipped.
const dotcase dotted[] = {
    {0, 0, 23, 0, seg(0, 0, 5, 0) + seg(10, 0, 15, 0) + seg(20, 0, 23, 0)},
    {23, 0, 0, 0, seg(0, 0, 5, 0) + seg(10, 0, 15, 0) + seg(20, 0, 23, 0)},
    {0, 4, 3, 4, seg(0, 4, 3, 4)},
    {0, 4, 10, 4, seg(0, 4, 5, 4)},
    {0, 4, 11, 4, seg(0, 4, 5, 4) + seg(10, 4, 11, 4)},
    {-12, 1, 0, 1, seg(-12, 1, -7, 1) + seg(-2, 1, 0, 1)},
    {7, 23, 7, 0, seg(7, 0, 7, 5) + seg(7, 10, 7, 15) + seg(7, 20, 7, 23)},
    {7, 0, 7, 23, seg(7, 0, 7, 5) + seg(7, 10, 7, 15) + seg(7, 20, 7, 23)},
    {5, 0, 99, 10, seg(5, 0, 5, 5)},  // vertical: only x1 counts
    {5, 5, 5, 5, ""},
    {3, 9, 3, 9, ""},
    {8, 4, 8, 4, ""},
};

TEST(Dotted, DashesFromTheLowerEnd) {
  for (const dotcase& c : dotted)
    EXPECT_EQ(captured([&] { d_dotted(c.x1, c.y1, c.x2, c.y2); }), c.lines)
        << c.x1 << " " << c.y1 << " -> " << c.x2 << " " << c.y2;
}

TEST(Dotted, OddPeriodTruncatesTheDash) {
  EXPECT_EQ(captured([] { dottedwith(0, 0, 20, 0, 7); }),
            seg(0, 0, 3, 0) + seg(7, 0, 10, 0) + seg(14, 0, 17, 0));
  EXPECT_EQ(captured([] { dottedwith(2, 16, 2, 0, 7); }),
            seg(2, 0, 2, 3) + seg(2, 7, 2, 10) + seg(2, 14, 2, 16));
}

struct arrowcase {
  const char* what;
  std::function<void()> draw;
  std::string lines;
};

// The head follows the line and points right only when x grows.
const arrowcase arrows[] = {
    {"solid right", [] { d_solidarrow(0, 0, 10, 0); }, seg(0, 0, 10, 0) + headright(10, 0)},
    {"solid left", [] { d_solidarrow(10, 0, 0, 0); }, seg(10, 0, 0, 0) + headleft(0, 0)},
    {"solid vertical", [] { d_solidarrow(5, 0, 5, 9); }, seg(5, 0, 5, 9) + headleft(5, 9)},
    {"dotted right", [] { d_dottedarrow(0, 5, 12, 5); },
     seg(0, 5, 5, 5) + seg(10, 5, 12, 5) + headright(12, 5)},
    {"dotted left", [] { d_dottedarrow(12, 5, 0, 5); },
     seg(0, 5, 5, 5) + seg(10, 5, 12, 5) + headleft(0, 5)},
};

TEST(Arrows, HeadAfterTheLineAtTheTip) {
  for (const arrowcase& c : arrows) EXPECT_EQ(captured(c.draw), c.lines) << c.what;
}

TEST(Text, ThePrimitivesPlaceTheEscapedText) {
  const char* text = "f(a)\\b\nc";
  const std::string e = "f\\(a\\)\\\\b\\nc";
  EXPECT_EQ(captured([&] { d_textlj(-3, 7, text); }), lefttext(-3, 7, e));
  EXPECT_EQ(captured([&] { d_textrj(40, 7, text); }),
            "newpath 40 7 moveto (" + e + ") dup stringwidth pop neg 0 rmoveto show\n");
  EXPECT_EQ(captured([&] { d_textcul(100, 482, text); }), underlined(100, 482, e));
}

// A head box in one call: the four sides as `d_solid` draws them, then the
// label's two lines.  Sides whose numbers share the writer's slots (a width
// of 4096, a box of no width, an x and a y 4096 apart), values past 32
// bits, an empty label, one that needs escapes and labels about as long as
// the writer puts into one run.
TEST(Head, BoxAndLabelAsTheirPrimitivesDrawThem) {
  struct headcase {
    coord l, t, r, b, x, y;
    std::string text, label;  // the label as escaped
  };
  const headcase cases[] = {
      {10, 114, 90, 90, 50, 96, "c:Client", "c:Client"},
      {-2048, 24, 2048, 0, 0, 6, "a(b)\\", "a\\(b\\)\\\\"},
      {70, 300, 70, 276, 4378, 282, "", ""},
      {4338, 300, 4418, 276, 4378, 282, "y", "y"},
      {-40, -10, 40, -34, 0, -28, "x", "x"},
      {4294967256, 6442450945, 4294967336, 6442450921, 4294967296, 6442450927, "big", "big"},
      {0, 24, 80, 0, 40, 6, std::string(352, 'w'), std::string(352, 'w')},
      {0, 24, 80, 0, 40, 6, std::string(353, 'w'), std::string(353, 'w')},
      {0, 24, 80, 0, 40, 6, std::string(300, ')'), repeat("\\)", 300)},
  };
  for (const headcase& c : cases) {
    const std::string want = seg(c.l, c.t, c.r, c.t) + seg(c.r, c.t, c.r, c.b) +
                             seg(c.r, c.b, c.l, c.b) + seg(c.l, c.b, c.l, c.t) +
                             (c.label.empty() ? "" : underlined(c.x, c.y, c.label));
    EXPECT_EQ(captured([&] { d_head(c.l, c.t, c.r, c.b, c.x, c.y, c.text.data(), c.text.size()); }),
              want)
        << c.text;
  }
}

TEST(Text, EmptyTextPrintsNoLine) {
  EXPECT_EQ(captured([] {
              d_textlj(1, 2, "");
              d_textrj(1, 2, "");
              d_textcul(1, 2, "");
            }),
            "");
}

// Four characters take a backslash before a letter or themselves; every
// other byte that is not printable ASCII takes three octal digits, so that
// no control byte reaches the document.
TEST(Text, EscapesLeaveOnlyPrintableAscii) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain text", "plain text"},
      {"\n", "\\n"},
      {"(", "\\("},
      {")", "\\)"},
      {"\\", "\\\\"},
      {"\\n", "\\\\n"},
      {"((x))", "\\(\\(x\\)\\)"},
      {"\t\r\"%\xe9\x80", "\\011\\015\"%\\351\\200"},
      {"a\rb\r%%EOF", "a\\015b\\015%%EOF"},
      {"\x01\x04\x0c\x1b\x1f\x7f~ ", "\\001\\004\\014\\033\\037\\177~ "},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(psescape(in), out) << in;
}

// Texts longer than what the writer buffers at once, met at every fill level.
TEST(Text, LongTextsCrossTheBufferIntact) {
  const std::string text(65535, '(');
  std::string e;
  for (int i = 0; i < 65535; ++i) e += "\\(";
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += lefttext(i, 0, e) + seg(i, 0, i, 1);
  EXPECT_EQ(captured([&] {
              for (int i = 0; i < 20; ++i) {
                d_textlj(i, 0, text.c_str());
                d_solid(i, 0, i, 1);
              }
            }),
            expected);
}

TEST(Extinction, ThickCrossCentredOnThePoint) {
  EXPECT_EQ(captured([] { d_extinction(5, 5); }),
            "gsave 3 setlinewidth\n" + seg(-4, -2, 14, 12) + seg(14, -2, -4, 12) + "grestore\n");
}

}  // namespace
