// Descriptions at the sizes where limits lie: the parser stack's maximum and
// the deepest nesting it lets through, the longest label, many objects, and
// lexemes far longer than the scanner's input buffer.  How many bytes a
// string constant holds is the scanner's, in lexer_test.cc.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "expect.h"
#include "run.h"

namespace {

// How a description at the stack's maximum is judged.
enum judged {
  drawn,       // drawn in full, without a message
  begun,       // too large to draw here: its document must begin
  undeclared,  // refused after the parse, for an object left undeclared
};

struct stackcase {
  const char* what;
  std::string (*build)(int n);
  int most;  // the largest n the parser stack holds
  judged atmost;
};

const std::string decl = "(a \"A\" 100)\n";
const std::string twodecls = "(a \"A\" 10)(b \"B\" 100 40)\n";

// Every open call and every action of a list waits on the parser stack.
const stackcase stackcases[] = {
    {"spacers", [](int n) { return repeat("&\n", n); }, 9996, drawn},
    {"spacers after a declaration", [](int n) { return decl + repeat("&\n", n); }, 9996, drawn},
    {"spacers between declarations and free texts",
     [](int n) { return decl + repeat("&\n", n) + "(\"t\" 1 2)\n(\"u\" 3 4)\n"; }, 9996, drawn},
    {"spacers between two declarations and free texts",
     [](int n) { return twodecls + repeat("&\n", n) + "(\"t\" 1 2)(\"u\" 3 4)"; }, 9996, drawn},
    {"calls closed at once", [](int n) { return decl + repeat("a <-\n", n); }, 9995, drawn},
    {"calls of a second object", [](int n) { return twodecls + repeat("b <-\n", n); }, 9995, drawn},
    {"deletes in one body", [](int n) { return decl + "a\n" + repeat("~a\n", n) + "<-\n"; }, 9995,
     drawn},
    {"deletes of a second object in one body",
     [](int n) { return twodecls + "a\n" + repeat("~b\n", n) + "<-"; }, 9995, drawn},
    // Calls nested this deep draw gigabytes of nested bars; the deepest
    // nesting that is small to draw is checked below.
    {"calls nested with labels",
     [](int n) { return decl + repeat("a \"c\"\n", n) + repeat("<- \"r\"\n", n); }, 9994, begun},
    {"undeclared calls nested with labels",
     [](int n) { return repeat("u \"in\"\n", n) + repeat("<- \"out\"\n", n); }, 9994, undeclared},
};

TEST(Limits, ParserStackHoldsItsMaximumAndNoMore) {
  for (const stackcase& c : stackcases) {
    const runresult over = runfile(c.build(c.most + 1));
    EXPECT_EQ(over.status, 1) << c.what;
    EXPECT_EQ(over.err, "parser stack overflow\n") << c.what;
    EXPECT_EQ(over.out, "") << c.what;
    switch (c.atmost) {
      case drawn: {
        const runresult full = runfile(c.build(c.most));
        EXPECT_EQ(full.status, 0) << c.what << "\n" << full.err.substr(0, 200);
        EXPECT_EQ(full.err, "") << c.what;
        EXPECT_TRUE(wholedocument(full.out)) << c.what;
        break;
      }
      case begun: {  // the document begins, so the parse went through
        const std::string path = tempfile(c.build(c.most));
        const runresult head = runshell("\"$0\" \"$1\" | head -1", path);
        std::remove(path.c_str());
        EXPECT_EQ(head.out, "%!PS-Adobe-2.0 EPSF-3.0\n") << c.what;
        EXPECT_EQ(head.err, "") << c.what;
        break;
      }
      case undeclared: {  // the report shows that the parse itself went through
        const runresult r = runfile(c.build(c.most));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "u used but not defined\n") << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        break;
      }
    }
  }
}

// Calls nested as deep as the stack holds, each callee deleted (or created
// and deleted) at once, so that the open activations draw nothing and the
// document stays small.  Drawing walks the nesting without recursion, so
// this passes under the sanitizers' larger stack frames as well.
struct nestcase {
  const char* what;
  std::string (*build)(int n);
  int most;
  const char* box;  // the bounding box line at `most`
};

TEST(Limits, DeepestNestingDraws) {
  const nestcase cases[] = {
      // 34 for the heads and the first half-row, 60 for each level.  The
      // returns of the deleted object keep lowering its depth, so its bars
      // step left by half a bar each time.
      {"labelled calls, each callee deleted",
       [](int n) { return decl + repeat("a \"c\" ~a\n", n) + repeat("<- \"r\"\n", n); }, 4997,
       "%%BoundingBox: -39876 0 141 299855\n"},
      {"creations, each deleted at once",
       [](int n) { return "(o \"o\" 50)\n" + repeat("*o ~o ", n) + repeat("<- ", n); }, 4998,
       "%%BoundingBox: -39934 0 91 399875\n"},
  };
  for (const nestcase& c : cases) {
    const runresult r = runfile(c.build(c.most));
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err.substr(0, 200);
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_TRUE(wholedocument(r.out)) << c.what;
    EXPECT_NE(r.out.find(c.box), std::string::npos) << c.what;
    EXPECT_EQ(runfile(c.build(c.most + 1)).err, "parser stack overflow\n") << c.what;
  }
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
}

// A plain text of 256 bytes or more is measured two bytes at a time; its
// width, and so the page, must be the one a byte at a time gives, on every
// byte order.
TEST(Limits, LongPlainLabelsMeasuredInFull) {
  const struct {
    int n;
    const char* box;
  } rows[] = {{255, "0 0 6445 35"}, {256, "0 0 6450 35"}, {300, "0 0 6700 35"}};
  for (const auto& row : rows) {
    const runresult r =
        runtool("(a \"" + std::string(static_cast<size_t>(row.n), 'W') + "\" 5000)\n");
    EXPECT_EQ(r.status, 0) << row.n;
    EXPECT_NE(r.out.find("%%BoundingBox: " + std::string(row.box) + "\n"), std::string::npos)
        << row.n;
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
  EXPECT_TRUE(wholedocument(r.out));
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
