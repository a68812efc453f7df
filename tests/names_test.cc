// The scanner's table from identifier to object record: one record for each
// distinct text, found again at every later mention, across table growth.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lexer.h"

namespace {

TEST(Names, EveryDistinctTextHasOneRecord) {
  // Prefixes of each other, case variants, and enough names to make the
  // table grow many times; each is written twice, far apart.
  std::vector<std::string> names = {"a", "ab", "abc", "A", "aB", "b1", "b10", "b01"};
  for (int i = 0; i < 20000; ++i) names.push_back("n" + std::to_string(i * 7919 % 20011));
  std::string input;
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& n : names) input += n + " ";

  FILE* f = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), f);
  std::rewind(f);
  lexreset();
  yyin = f;
  std::map<std::string, object*> seen;
  for (size_t k = 0; k < 2 * names.size(); ++k) {
    ASSERT_EQ(yylex(), IDENT);
    const std::string& text = names[k % names.size()];
    EXPECT_EQ(yylval.obj->name, text);
    auto [at, fresh] = seen.emplace(text, yylval.obj);
    EXPECT_EQ(at->second, yylval.obj) << text << " has two records";
  }
  EXPECT_EQ(yylex(), 0);
  std::fclose(f);

  size_t records = 0;
  for (const object* o = objtable; o; o = o->symnext) {
    ++records;
    EXPECT_EQ(seen.at(o->name), o);
  }
  EXPECT_EQ(records, names.size());
  EXPECT_EQ(seen.size(), names.size());
  lexreset();
}

}  // namespace
