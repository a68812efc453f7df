// mervik-check's reports for other programs and for authors: the JSON and
// the SARIF documents, whole, and the --fit line.  The SARIF is held
// against its schema by the `sarif-schema` test (report/validate.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

const char* checkbinary() {
  const char* env = std::getenv("MERVIK_CHECK");
  return env && *env ? env : MERVIK_CHECK_BIN;
}

std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string report = MERVIK_SOURCE_DIR "/tests/report/";

// Whole documents: report/NAME.mervik on standard input gives NAME.json or
// NAME.sarif, nothing on standard error, and the check's status.
TEST(CheckReport, WholeDocuments) {
  struct {
    const char *input, *format, *expected;
    int status;
  } cases[] = {
      {"overlap.mervik", "json", "overlap.json", 0},
      {"letters.mervik", "sarif", "letters.sarif", 1},
  };
  for (const auto& c : cases) {
    const runresult r = runprogram({checkbinary(), std::string("--output-format=") + c.format},
                                   readfile(report + c.input));
    EXPECT_EQ(r.status, c.status) << c.input;
    EXPECT_EQ(r.err, "") << c.input;
    EXPECT_EQ(r.out, readfile(report + c.expected)) << c.input;
  }
}

// One document for all the inputs, an unreadable one among them, in the
// order given, with the worst status.
TEST(CheckReport, SeveralInputs) {
  const std::string missing = report + "no such file";
  runresult r = runprogram({checkbinary(), "--output-format=json", missing, "-"}, "(a \"A\" 60)\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
  const std::string head =
      "{\n  \"files\": [\n    {\n      \"name\": \"" + missing +
      "\",\n      \"status\": 2,\n      \"diagnostics\": [\n        {\n          "
      "\"code\": \"unreadable\",\n          \"severity\": \"error\",\n          "
      "\"message\": \"fopen: No such file or directory\"\n        }\n      ]\n    },\n"
      "    {\n      \"name\": \"<stdin>\",\n      \"status\": 0,";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  r = runprogram({checkbinary(), "--output-format", "sarif", missing}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("\"executionSuccessful\": false"), std::string::npos);
  EXPECT_NE(r.out.find("no such file: fopen: No such file or directory"), std::string::npos);
}

// One line a file: its width, the scale a column asks and the labels' size
// there; a description that does not draw gives its errors instead.
TEST(CheckReport, Fit) {
  const std::string wide = tempfile(readfile(MERVIK_SOURCE_DIR "/examples/checkout.mervik"));
  runresult r = runprogram({checkbinary(), "--fit", "240", wide}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, wide +
                       ": 431 points wide; in 240 points it is scaled by 0.56, labels 6.7 pt "
                       "(under 7 pt)\n");
  r = runprogram({checkbinary(), "--fit=240", "--compact", wide}, "");
  EXPECT_EQ(r.out, wide + ": 306 points wide; in 240 points it is scaled by 0.78, labels 9.4 pt\n");
  r = runprogram({checkbinary(), "--fit", "500", "-"}, "(a \"A\" 60)\na\n<-\n");
  EXPECT_EQ(r.out,
            "<stdin>: 101 points wide; fits in 500 points at its own size, labels 12.0 pt\n");
  r = runprogram({checkbinary(), "--fit", "500"}, "(a \"A\" 60)\na\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(0, 28), "<stdin>:3:1: error: parse er");
}

}  // namespace
