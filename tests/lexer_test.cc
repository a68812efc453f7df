// The scanner's rules, backing up and reports, as rows of input and the
// token stream with its diagnostics.
#include <gtest/gtest.h>

#include "dump.h"

namespace {

struct scancase {
  std::string input;
  std::string tokens;
};

const scancase basics[] = {
    {"", ""},
    {"(a \"x\" 50)", "LPAREN IDENT(a) STRING(\"x\") NUMBER(50) RPAREN"},
    {"* & ~ <- ( )", "NEW GAP DESTROY RETURNS LPAREN RPAREN"},
    {"12ab", "NUMBER(12) IDENT(ab)"},
    {"a1b2", "IDENT(a1b2)"},
    {"007", "NUMBER(7)"},
    {"-5", "<unexpected: 2d '-'> NUMBER(5)"},
    {"a_b", "IDENT(a) <unexpected: 5f '_'> IDENT(b)"},
    {"<<-", "<unexpected: 3c '<'> RETURNS"},
    {"<;-", "<unexpected: 3c '<'> <unexpected: 3b ';'> <unexpected: 2d '-'>"},
};

TEST(Scanner, Basics) {
  for (const scancase& c : basics) EXPECT_EQ(scan(c.input), c.tokens) << "input: " << c.input;
}

}  // namespace
