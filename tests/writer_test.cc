// The writer keeps the text of recently printed numbers and row spans to copy
// it again; these cases make values share those slots and check that every
// line still carries its own numbers.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "primitives.h"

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
