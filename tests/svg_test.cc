// mervik-svg in the surroundings where writing fails: a full disk, a closed
// standard output, a close that reports a lost store.  Each ends with the
// status and message mervik gives there.  (Whole documents are the golden
// cases of tests/svg/golden; the pictures and the checks against mervik's
// EPS are tests/svg/check.py.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run.h"

namespace {

const char* svgpath() {
  const char* env = std::getenv("MERVIK_SVG");
  return env && *env ? env : MERVIK_SVG_BIN;
}

const std::string drawing = "(c \"c:Client\" 50)\n(s \"s:Server\" 200)\nc\n  s \"go\"\n  <-\n<-\n";

TEST(Svg, FailedWritesAsMervik) {
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  if (const char* options = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + options;
  const std::string file = tempfile(drawing);
  for (const std::string& script :
       std::vector<std::string>{"\"$0\" \"$1\" >/dev/full", "\"$0\" \"$1\" >&-",
                                "env LD_PRELOAD=" MERVIK_CLOSEFAIL " " + asan + " \"$0\" \"$1\""}) {
    const runresult eps = runprogram({"bash", "-c", script, toolpath(), file}, "");
    const runresult svg = runprogram({"bash", "-c", script, svgpath(), file}, "");
    EXPECT_EQ(svg.status, 2) << script;
    EXPECT_EQ(svg.status, eps.status) << script;
    EXPECT_EQ(svg.err, eps.err) << script;
  }
}

}  // namespace
