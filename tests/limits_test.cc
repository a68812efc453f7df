// Descriptions at the sizes where limits lie: the parser stack's maximum,
// the longest string constant, many objects, and lexemes far longer than the
// scanner's input buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "run.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string r;
  r.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

bool complete(const std::string& doc) {
  return doc.rfind("%!PS-Adobe-2.0 EPSF-3.0\n", 0) == 0 && doc.size() >= 6 &&
         doc.compare(doc.size() - 6, 6, "%%EOF\n") == 0;
}

// Runs the tool on `input` given as a file; large inputs go faster that way.
runresult runfile(const std::string& input) {
  const std::string path = tempfile(input);
  runresult r = runtool("", {path});
  std::remove(path.c_str());
  return r;
}

struct stackcase {
  const char* what;
  std::string (*build)(int n);
  int most;    // the largest n the parser stack holds
  bool small;  // whether the whole document at `most` is small enough to check
};

const std::string decl = "(a \"A\" 100)\n";

// Every open call and every action of a list waits on the parser stack.
const stackcase stackcases[] = {
    {"spacers", [](int n) { return decl + repeat("&\n", n); }, 9996, true},
    {"spacers between declarations and free texts",
     [](int n) { return decl + repeat("&\n", n) + "(\"t\" 1 2)\n(\"u\" 3 4)\n"; }, 9996, true},
    {"calls closed at once", [](int n) { return decl + repeat("a <-\n", n); }, 9995, true},
    {"deletes in one body", [](int n) { return decl + "a\n" + repeat("~a\n", n) + "<-\n"; }, 9995,
     true},
    // Calls nested this deep draw gigabytes of nested bars; the deepest
    // nesting that is small to draw is checked below.
    {"calls nested with labels",
     [](int n) { return decl + repeat("a \"c\"\n", n) + repeat("<- \"r\"\n", n); }, 9994, false},
};

TEST(Limits, ParserStackHoldsItsMaximumAndNoMore) {
  for (const stackcase& c : stackcases) {
    const runresult over = runfile(c.build(c.most + 1));
    EXPECT_EQ(over.status, 1) << c.what;
    EXPECT_EQ(over.err, "parser stack overflow\n") << c.what;
    EXPECT_EQ(over.out, "") << c.what;
    if (!c.small) {  // the document begins, so the parse went through
      const std::string path = tempfile(c.build(c.most));
      const runresult head =
          runprogram({"/bin/bash", "-c", "\"$0\" \"$1\" | head -1", toolpath(), path}, "");
      std::remove(path.c_str());
      EXPECT_EQ(head.out, "%!PS-Adobe-2.0 EPSF-3.0\n") << c.what;
      EXPECT_EQ(head.err, "") << c.what;
      continue;
    }
    const runresult full = runfile(c.build(c.most));
    EXPECT_EQ(full.status, 0) << c.what << "\n" << full.err.substr(0, 200);
    EXPECT_EQ(full.err, "") << c.what;
    EXPECT_TRUE(complete(full.out)) << c.what;
  }
}

// Calls nested as deep as the stack holds, each callee deleted at once, so
// that the open activations draw nothing and the document stays small.
// Drawing walks the nesting without recursion, so this passes under the
// sanitizers' larger stack frames as well.
TEST(Limits, DeepestNestingDraws) {
  auto nest = [](int n) { return decl + repeat("a \"c\" ~a\n", n) + repeat("<- \"r\"\n", n); };
  const runresult r = runfile(nest(4997));
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 200);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(complete(r.out));
  // 34 for the heads and the first half-row, 60 for each level.  The returns
  // of the deleted object keep lowering its depth, so its bars step left.
  EXPECT_NE(r.out.find("%%BoundingBox: -39876 0 141 " + std::to_string(34 + 60 * 4997 + 1) + "\n"),
            std::string::npos);
  EXPECT_EQ(runfile(nest(4998)).err, "parser stack overflow\n");
}

TEST(Limits, LongestLabel) {
  // 65535 bytes of content are the most; parentheses double when escaped.
  const std::string label(65535, '(');
  const runresult r = runfile("(a \"" + label + "\" 100)\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string escaped = repeat("\\(", 65535);
  EXPECT_NE(r.out.find("newpath 100 16 moveto (" + escaped +
                       ") dup stringwidth pop 2 div neg 2 rmoveto show\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("newpath 100 16 moveto (" + escaped +
                       ") stringwidth pop dup 2 div neg 0 rmoveto 0 rlineto stroke\n"),
            std::string::npos);

  // The limit holds whichever rule brings the last bytes: plain content,
  // an escape that gives one byte, or a kept backslash pair.
  struct tailcase {
    int plain;         // bytes before the tail
    const char* tail;  // its last bytes as written
    int status;
  };
  const tailcase tails[] = {
      {65535, "x", 1},
      {65535, "\\n", 1},
      {65534, "\\t", 1},
      {65533, "\\t", 0},
  };
  for (const tailcase& c : tails) {
    const runresult t = runfile("(a \"" + std::string(c.plain, 'x') + c.tail + "\" 100)\n");
    EXPECT_EQ(t.status, c.status) << c.plain << c.tail;
    EXPECT_EQ(t.err, c.status ? "string constant too long\n" : "") << c.plain << c.tail;
    EXPECT_EQ(t.out.empty(), c.status != 0) << c.plain << c.tail;
  }
}

TEST(Limits, TwentyThousandObjects) {
  const int n = 20000;
  std::string decls;
  for (int i = 0; i < n; ++i)
    decls += "(o" + std::to_string(i) + " \"O\" " + std::to_string(10 * i) + ")\n";
  const runresult r = runfile(decls + "o0 \"first\"\no19999 \"last\" <- <- \"done\"\n");
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 200);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(complete(r.out));
  // The first head box stands 40 points left of 0, and half its line beyond.
  EXPECT_NE(r.out.find("%%BoundingBox: -41 0 " + std::to_string(10 * (n - 1) + 40 + 1) + " 115\n"),
            std::string::npos);
  // A call from the first column to the last, across all the others.
  EXPECT_NE(r.out.find("newpath 8 50 moveto 199982 50 lineto stroke\n"), std::string::npos);
}

// The document of an empty description, to compare the long ones with.
std::string emptydocument() { return runtool("").out; }

TEST(SlowLimits, HundredMegabytesOfWhitespace) {
  std::string input;
  input.reserve(100 << 20);
  for (int i = 0; i < (100 << 20) / 4; ++i) input += i % 64 == 63 ? "  \t\n" : "    ";
  const runresult r = runfile(input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, emptydocument());
}

TEST(SlowLimits, OneMegabyteIdentifier) {
  const std::string name = "a" + std::string((1 << 20) - 1, 'b');
  const runresult r = runfile("(" + name + " \"A\" 100)\n" + name + " \"go\"\n<-\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("newpath 16 33 moveto (go) show\n"), std::string::npos);

  const runresult u = runfile(name + "9 <-\n");
  EXPECT_EQ(u.status, 1);
  EXPECT_EQ(u.err, name + "9 used but not defined\n");
}

}  // namespace
