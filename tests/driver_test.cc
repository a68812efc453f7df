// The driver: where the description comes from, the declaration check and
// its messages, the objects' first lifeline states, and the exit statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "expect.h"

namespace {

const std::string valid =
    "(c \"c:Client\" 50)\n(s \"s:Server\" 200 100)\ns \"request\" <- \"reply\"\n";

TEST(Driver, InputFromArgumentOrStandardInput) {
  runresult fromstdin = runtool(valid);
  ASSERT_EQ(fromstdin.status, 0);
  EXPECT_EQ(fromstdin.err, "");
  EXPECT_TRUE(wholedocument(fromstdin.out));
  const std::string file = tempfile(valid);
  // With a file, standard input is not read; arguments after the first are
  // ignored, even one that names no file.
  for (const auto& args :
       {std::vector<std::string>{file}, std::vector<std::string>{file, "/nonexistent/mervik"},
        std::vector<std::string>{file, file, "-x"}}) {
    runresult r = runtool("(", args);
    EXPECT_EQ(r.status, 0) << args.size() << " arguments";
    EXPECT_EQ(r.err, "") << args.size() << " arguments";
    EXPECT_EQ(r.out, fromstdin.out) << args.size() << " arguments";
  }
  std::remove(file.c_str());
}

TEST(Driver, Statuses) {
  const std::string decl = "(a \"A\" 50)(s \"S\" 150)\n";
  expectruns({
      // Undeclared identifiers, each once, the one first met last.
      {decl + "b <- c <- b <-", 1, "c used but not defined\nb used but not defined\n"},
      {decl + "s b ~c <- *d <- <- a <-\n(\"t\" 1 2)", 1,
       "d used but not defined\nc used but not defined\nb used but not defined\n"},
      {"x <-", 1, "x used but not defined\n"},
      // A parse error hides the declaration check.
      {decl + "b <- )", 1, "parse error\n"},
      {decl + "b", 1, "parse error\n"},
      // Reports of skipped bytes do not change the outcome.
      {decl + "s ; <-", 0, "unexpected: 3b ';'\n"},
      {"\r\n", 0, "unexpected: d '\r'\n"},
  });
}

// An empty description and declarations alone give whole documents.
TEST(Driver, DocumentsWithoutActions) {
  for (const char* input : {"", "(a \"A\" 50)(b \"B\" 150 60)"}) {
    runresult r = runtool(input);
    EXPECT_EQ(r.status, 0) << input;
    EXPECT_EQ(r.err, "") << input;
    EXPECT_TRUE(wholedocument(r.out)) << input;
  }
}

// The height at which an object's head label is drawn, or -1 when none is:
// objects that start IDLE have their heads in the top row, objects that
// start ABSENT get theirs where they are created.
long headlabely(const std::string& eps, const std::string& label) {
  const std::string tail = " moveto (" + label + ") dup stringwidth";
  size_t at = eps.find(tail);
  if (at == std::string::npos) return -1;
  size_t start = eps.rfind(' ', at - 1);
  return std::stol(eps.substr(start + 1, at - start - 1));
}

TEST(Driver, FirstMentionDecidesTheInitialState) {
  const std::string decl = "(a \"A\" 50)(b \"B\" 150)\n";
  struct {
    std::string actions;
    bool attop;
  } cases[] = {
      {"", true},                  // mentioned by no action
      {"a <-", true},              // nor here
      {"b <-", true},              // first a plain call
      {"~b", true},                // first a delete
      {"b <- *b <-", true},        // a later creation changes nothing
      {"*b <-", false},            // first a creation
      {"*b <- b <-", false},       //
      {"a *b <- <- b <-", false},  // a creation inside an earlier call's body
  };
  for (const auto& c : cases) {
    runresult r = runtool(decl + c.actions);
    ASSERT_EQ(r.status, 0) << c.actions << "\n" << r.err;
    long top = headlabely(r.out, "A"), b = headlabely(r.out, "B");
    ASSERT_GT(top, 0) << c.actions;
    if (c.attop) {
      EXPECT_EQ(b, top) << c.actions;
    } else {
      EXPECT_LT(b, top) << c.actions;
      EXPECT_GT(b, 0) << c.actions;
    }
  }
}

}  // namespace
