// The writer keeps the text of recently printed numbers and row spans to copy
// it again; these cases make values share those slots and check that every
// line still carries its own numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "eps.h"

namespace {

std::string solidline(coord x1, coord y1, coord x2, coord y2) {
  return "newpath " + std::to_string(x1) + " " + std::to_string(y1) + " moveto " +
         std::to_string(x2) + " " + std::to_string(y2) + " lineto stroke\n";
}

// Zero first, while the slots are still empty; then values a slot apart,
// negative values and the widest texts.
const coord values[] = {0,
                        5,
                        64,
                        -64,
                        4096,
                        4101,
                        -4096,
                        8192,
                        1234567890123,
                        std::numeric_limits<coord>::max(),
                        std::numeric_limits<coord>::min()};

TEST(Writer, SegmentsThatShareSlotsKeepTheirNumbers) {
  std::string got, want;
  outcapture(&got);
  for (coord a : values) {
    for (coord b : values) {
      for (coord c : values) {
        d_solid(a, b, a, c);  // vertical
        want += solidline(a, b, a, c);
        d_solid(b, a, c, a);  // any other
        want += solidline(b, a, c, a);
      }
    }
  }
  outflush();
  outcapture(nullptr);
  EXPECT_EQ(got, want);
}

// Numbers of every count of digits, at both ends of each count, either
// sign, and where 32 bits end: each printed as std::to_string spells it.
TEST(Writer, NumbersOfEveryLength) {
  std::vector<coord> edges = {std::numeric_limits<coord>::max(), std::numeric_limits<coord>::min(),
                              4294967295, 4294967296};
  for (coord p = 1; p <= std::numeric_limits<coord>::max() / 10; p *= 10)
    for (coord v : {p - 1, p, 10 * p - 1}) edges.insert(edges.end(), {v, -v});
  std::string got, want;
  outcapture(&got);
  for (coord v : edges) {  // each as an x and as a y
    d_solid(v, 7, v, v);
    want += solidline(v, 7, v, v);
  }
  outflush();
  outcapture(nullptr);
  EXPECT_EQ(got, want);
}

// Vertical dashes from the lower end up, each half a period long and cut at
// the upper end.
std::string dashlines(coord x, coord y1, coord y2, int period) {
  std::string out;
  const coord lo = std::min(y1, y2), hi = std::max(y1, y2);
  for (coord s = lo; s < hi; s += period) out += solidline(x, s, x, std::min(s + period / 2, hi));
  return out;
}

// The writer keeps the text of recent short vertical dotted lines but for
// their x; lines that differ in span, direction or period must not share it.
TEST(Writer, DottedLinesOfManySpansAndPeriods) {
  struct span {
    coord y1, y2;
    int period;
  };
  const span spans[] = {
      {100, 80, 10}, {100, 90, 10}, {90, 80, 10},   {80, 100, 10}, {100, 80, 4},
      {100, 80, 3},  {100, 97, 10}, {100, 100, 10}, {300, 0, 10},  {100, 59, 10},
      {100, 60, 10}, {-5, 5, 10},   {5, -5, 10},    {100, 81, 10},
  };
  std::string got, want;
  outcapture(&got);
  for (int round = 0; round < 3; ++round) {
    for (const span& s : spans) {
      for (coord x : {50, 4146, 150}) {
        dottedwith(x, s.y1, x, s.y2, s.period);
        want += dashlines(x, s.y1, s.y2, s.period);
      }
    }
  }
  outflush();
  outcapture(nullptr);
  EXPECT_EQ(got, want);
}

// (The texts here hold no well-formed UTF-8 sequence, so they show as they
// are.)
std::string escapedlabel(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '(' || c == ')' || c == '\\') {
      out += std::string("\\") + c;
    } else if (b < 0x20 || b >= 0x7F) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", b);
      out += octal;
    } else {
      out += c;
    }
  }
  return out;
}

// Labels are escaped a word at a time where they are plain: the bytes that
// need escaping must be found at every place within a word and in the tail.
TEST(Writer, LabelsEscapedWhereverTheSpecialBytesFall) {
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  std::string got, want;
  outcapture(&got);
  for (size_t lead = 0; lead < 17; ++lead) {
    for (const std::string& body : {std::string("(x)\\\n"), std::string("\\\\)"), every}) {
      const std::string text = std::string(lead, 'a') + body + std::string(lead % 5, 'b');
      d_textlj(7, 9, text.c_str());
      want += "newpath 7 9 moveto (" + escapedlabel(text) + ") show\n";
    }
  }
  outflush();
  outcapture(nullptr);
  EXPECT_EQ(got, want);
}

// A return arrow's dashes run left to right from the lower x, whichever way
// the arrow points; a long one fills the buffer several times over.
TEST(Writer, HorizontalDashesAcrossBufferFlushes) {
  std::string got, want;
  outcapture(&got);
  for (coord y : {7, 1234567}) {
    for (coord len : {0, 3, 5, 6, 10, 15, 200003}) {
      for (int period : {10, 4}) {
        dottedwith(100 + len, y, 100, y, period);
        for (coord s = 100; s < 100 + len; s += period)
          want += solidline(s, y, std::min(s + period / 2, 100 + len), y);
      }
    }
  }
  outflush();
  outcapture(nullptr);
  EXPECT_EQ(got, want);
}

// A document larger than the buffer comes out whole and in order, with
// labels longer than the buffer among the lines.
TEST(Writer, OutputLargerThanTheBufferStaysInOrder) {
  std::string got, want;
  const std::string label(200000, 'q');
  outcapture(&got);
  for (coord y = 0; y < 30000; y += 5) {
    d_solid(10, y, 10, y + 5);
    want += solidline(10, y, 10, y + 5);
    if (y % 10000 == 0) {
      d_textlj(1, y, label.c_str());
      want += "newpath 1 " + std::to_string(y) + " moveto (" + label + ") show\n";
    }
  }
  outflush();
  outcapture(nullptr);
  EXPECT_EQ(got, want);
}

}  // namespace
