// The scanner's table from identifier to object record: one record for each
// distinct text, found again at every later mention, across table growth and
// for names chosen to collide in it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "lexer.h"
#include "run.h"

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

// `count` names whose FNV-1a hashes, the name table's hash before it took a
// key of its own, agree in their low 20 bits.  The low bits of that hash
// after a byte depend only on its low bits before, so two blocks of letters
// that lead to the same low bits from the same start can follow one another:
// each step doubles the names.
std::vector<std::string> collidingnames(size_t count) {
  constexpr std::uint64_t mask = (1 << 20) - 1;
  auto step = [](std::uint64_t h, char c) {
    return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3;
  };
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t state = step(0xcbf29ce484222325, 'n') & mask;
  std::vector<std::string> pairs[2];
  while ((size_t{1} << pairs[0].size()) < count) {
    std::unordered_map<std::uint64_t, std::string> seen;
    for (size_t i = 0;; ++i) {
      const std::string block = {letters[i % 62], letters[i / 62 % 62], letters[i / 3844 % 62]};
      std::uint64_t h = state;
      for (char c : block) h = step(h, c) & mask;
      auto [it, fresh] = seen.emplace(h, block);
      if (!fresh) {
        pairs[0].push_back(it->second);
        pairs[1].push_back(block);
        state = h;
        break;
      }
    }
  }
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    std::string name = "n";
    for (size_t k = 0; k < pairs[0].size(); ++k) name += pairs[(i >> k) & 1][k];
    names.push_back(name);
  }
  return names;
}

// Names aimed at one stretch of the table still each get a record of their
// own: every one declared once, every undeclared one reported.
TEST(Names, CraftedCollisionsStayApart) {
  const std::vector<std::string> names = collidingnames(4096);
  std::string input, actions, expected;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i % 7 == 0)
      expected = names[i] + " used but not defined\n" + expected;  // newest first
    else
      input += "(" + names[i] + " \"O\" 10)\n";
    actions += names[i] + " <-\n";
  }
  const runresult r = runtool(input + actions);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, expected);
  const runresult twice = runtool(input + "(" + names[1] + " \"P\" 20)\n");
  EXPECT_EQ(twice.err, names[1] + " defined twice\n");
}

}  // namespace
