// String constants whose quotes and backslashes fall at every place within
// the scanner's word-at-a-time run over plain content, and across refills.
// The dump escapes a double quote and a backslash in the value.
#include <gtest/gtest.h>

#include <string>

#include "dump.h"

namespace {

TEST(Strings, EscapesAndClosingQuoteAtEveryOffset) {
  for (size_t lead = 0; lead < 20; ++lead) {
    const std::string a(lead, 'a'), b(lead % 7, 'b');
    EXPECT_EQ(scan("\"" + a + "\""), "STRING(\"" + a + "\")");
    EXPECT_EQ(scan("\"" + a + "\\\"" + b + "\" x"), "STRING(\"" + a + "\\\"" + b + "\") IDENT(x)");
    EXPECT_EQ(scan("\"" + a + "\\\\" + b + "\\n\""), "STRING(\"" + a + "\\\\" + b + "\\n\")");
  }
}

// A zero byte ends the value wherever it falls, also past the first words
// of the content, and the constant still ends at its closing quote.
TEST(Strings, ZeroByteAtEveryOffset) {
  using namespace std::string_literals;
  for (size_t lead = 0; lead < 20; ++lead) {
    const std::string a(lead, 'a');
    EXPECT_EQ(scan("\"" + a + "\0"s + "bc\\\"d\" x"), "STRING(\"" + a + "\") IDENT(x)") << lead;
  }
}

TEST(Strings, LongContentAcrossRefills) {
  for (size_t len : {8180, 8191, 8192, 8193, 20000, 65535}) {
    const std::string head(len - 1, 'p');
    EXPECT_EQ(scan("\"" + head + "\\\"\"x"), "STRING(\"" + head + "\\\"\") IDENT(x)") << len;
  }
}

}  // namespace
