// Whole runs at the edges of output: a document that cannot be written is a
// failure (with standard output on a full disk the run says why and ends with
// status 2, never 0), and the deepest nesting still gives a whole document.
#include <gtest/gtest.h>

#include <cstdio>

#include "run.h"

namespace {

// Thirty lifelines through three thousand spacer rows: several megabytes, so
// the writer meets the full disk long before the end of the run.
std::string longdocument() {
  std::string in;
  for (int i = 0; i < 30; ++i)
    in += "(o" + std::to_string(i) + " \"o\" " + std::to_string(50 + 100 * i) + ")\n";
  return in + std::string(3000, '&');
}

struct fullcase {
  const char* what;
  std::string input;
  std::string err;
};

TEST(Output, FullDiskIsReportedWithStatus2) {
  const fullcase cases[] = {
      {"short document", "(a \"a\" 50)\na \"go\" <- \"done\"\n",
       "write: No space left on device\n"},
      {"document larger than the buffer", longdocument(), "write: No space left on device\n"},
      {"stopped document", "(a \"a\" 50)\n~a\na a <- <-\n",
       "unimplemented state change\n4\nwrite: No space left on device\n"},
  };
  ASSERT_GT(runtool(longdocument()).out.size(), 4u << 20);
  for (const fullcase& c : cases) {
    const std::string in = tempfile(c.input);
    const runresult r = runprogram({toolpath(), in}, "", "/dev/full");
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    std::remove(in.c_str());
  }
}

// The deepest nesting the parser takes: an object created and deleted again
// at every level, so that each row stays small while the calls nest.
TEST(Output, DeepestNestingDrawsToTheEnd) {
  std::string in = "(o \"o\" 50)\n";
  for (int i = 0; i < 4998; ++i) in += "*o ~o ";
  for (int i = 0; i < 4998; ++i) in += "<- ";
  const runresult r = runtool(in);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("%%EOF\n"));
  EXPECT_NE(r.out.find("%%BoundingBox: 0 0 91 399875\n"), std::string::npos);
}

}  // namespace
