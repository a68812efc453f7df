// The text alternative: each kind of step in its words, nesting, an object
// created on the way, the short and the listed form, labels as the drawing
// shows them, a drawing that stops; and whole runs of mervik-check
// --describe, with their statuses and messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "describe.h"
#include "draw.h"
#include "lexer.h"
#include "parser.h"
#include "run.h"
#include "textsink.h"

namespace {

const char* checkpath() {
  const char* env = std::getenv("MERVIK_CHECK");
  return env && *env ? env : MERVIK_CHECK_BIN;
}

runresult describe(const std::string& input) {
  return runprogram({checkpath(), "--describe"}, input);
}

struct describecase {
  std::string input;
  std::string text;
};

void expectdescribed(const std::vector<describecase>& cases) {
  for (const describecase& c : cases) {
    const runresult r = describe(c.input);
    EXPECT_EQ(r.out, c.text) << "input: " << c.input;
    EXPECT_EQ(r.status, 0) << "input: " << c.input;
    EXPECT_EQ(r.err, "") << "input: " << c.input;
  }
}

const std::string two = "(c \"c:Client\" 50)\n(s \"s:Server\" 200)\n";
const std::string heads =
    "A sequence diagram of 2 objects, from left to right: c (c:Client) and s (s:Server).";

TEST(Describe, EachKindOfStep) {
  expectdescribed({
      // from outside the drawing, with and without labels
      {two + "s \"go\"\n<- \"done\"\n", heads + " Steps: s is called: go; s returns: done.\n"},
      {two + "s\n<-\n", heads + " Steps: s is called; s returns.\n"},
      // between objects, and an object calling itself
      {two + "c\n  s \"req\"\n    s \"check\"\n    <- \"ok\"\n  <- \"reply\"\n<-\n",
       heads +
           " Steps: c is called; c calls s: req; s calls itself: check; s returns to itself: ok; "
           "s returns to c: reply; c returns.\n"},
      // creations and deletions, by a caller, by itself and from outside
      {two + "c\n  *s \"new\"\n  <-\n  ~s \"bye\"\n<-\n",
       "A sequence diagram of 2 objects, from left to right: c (c:Client) and s (s:Server, "
       "created later). Steps: c is called; c creates s: new; s returns to c; c deletes s: "
       "bye; c returns.\n"},
      {two + "s\n  ~s\n<-\n~c\n",
       heads + " Steps: s is called; s deletes itself; s returns; c is deleted.\n"},
      // spacers are room, not steps; no step at all
      {two + "& &\n", heads + " No calls are drawn.\n"},
      {"&\n", "A sequence diagram with no objects.\n"},
  });
}

// Objects are named left to right, whatever the order of declaration; a
// label equal to the name is not repeated; free texts come in written order.
TEST(Describe, ObjectsLeftToRightAndTexts) {
  expectdescribed({
      {"(z \"z\" 300)\n(a \"a:A\" 40)\n(m \"\" 300)\n&\n(\"first\" 0 0)\n(\"second\" 9 9)\n",
       "A sequence diagram of 3 objects, from left to right: a (a:A), z and m. No calls are "
       "drawn. Texts on the page: first; second.\n"},
      {"(a \"a:A\" 40)\na \"x\"\n<-\n",
       "A sequence diagram of 1 object: a (a:A). Steps: a is "
       "called: x; a returns.\n"},
  });
}

// Labels read as the drawing shows them: UTF-8 and Windows-1252 bytes alike
// as UTF-8, "?" for what the font lacks, a blank for a control byte.
TEST(Describe, LabelsAsShown) {
  expectdescribed({
      {"(a \"K\xc3\xb6ln\" 40)\na \"caf\xe9 \xe2\x82\xac \xce\xb1 x\\ny\ttab\"\n<- \"it's\"\n",
       "A sequence diagram of 1 object: a (K\xc3\xb6ln). Steps: a is called: caf\xc3\xa9 "
       "\xe2\x82\xac ? x y tab; a returns: it's.\n"},
  });
}

// More than a few steps make a list, indented as the calls nest; an object
// created in the middle of the page is marked among the objects.
TEST(Describe, LargeDrawingsAreListsWithNesting) {
  const std::string input =
      "(u \"u:UI\" 60)\n(c \"c:Ctl\" 200)\n(w \"w:Job\" 340)\n"
      "u \"start\"\n  c \"run\"\n    *w \"new\"\n      w \"prep\"\n      <-\n    <- \"made\"\n"
      "    ~w\n  <- \"done\"\n<- \"end\"\n(\"note\" 10 10)\n";
  expectdescribed({{input,
                    "A sequence diagram of 3 objects, from left to right: u (u:UI), c (c:Ctl) and "
                    "w (w:Job, created later).\n"
                    "Steps in order, each call's own steps indented below it:\n"
                    "- u is called: start\n"
                    "  - u calls c: run\n"
                    "    - c creates w: new\n"
                    "      - w calls itself: prep\n"
                    "      - w returns to itself\n"
                    "    - w returns to c: made\n"
                    "    - c deletes w\n"
                    "  - c returns to u: done\n"
                    "- u returns: end\n"
                    "Texts on the page:\n"
                    "- note\n"}});
}

// Nesting beyond what indentation can show is still told, by its depth.
TEST(Describe, DeepNestingIsNumbered) {
  std::string input = "(a \"a\" 40)\n";
  for (int i = 0; i < 20; ++i) input += "a\n";
  for (int i = 0; i < 20; ++i) input += "<-\n";
  const runresult r = describe(input);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n" + std::string(32, ' ') + "- (depth 17) a calls itself\n"),
            std::string::npos)
      << r.out;
}

// A drawing that mervik stops (status 3) is told up to where it stops; the
// check's error goes to standard error and sets the status.
TEST(Describe, StoppedDrawing) {
  const runresult r = describe(
      "(a \"a\" 50)\n(b \"b\" 150)\na\n  *b\n  <-\n  ~b\n  b \"again\"\n    b \"x\"\n    <-\n"
      "  <-\n<-\n(\"never drawn\" 0 0)\n");
  EXPECT_EQ(r.out,
            "A sequence diagram of 2 objects, from left to right: a and b (created later). "
            "Steps: a is called; a creates b; b returns to a; a deletes b; a calls b: again; the "
            "drawing stops unfinished at the next call, which b cannot take so soon after its "
            "head box is drawn (b calls itself: x).\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("<stdin>:8:5: error: unimplemented state change"), std::string::npos)
      << r.err;
}

// A description that does not parse, or names what it never declares, gets
// no text: the check's lines say why.  An unreadable file is status 2.
TEST(Describe, Errors) {
  runresult r = describe("(a \"a\" 50)\na\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("<stdin>:3:1: error: parse error", 0), 0u) << r.err;
  r = describe("(a \"a\" 50)\nb\n<-\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("<stdin>:2:1: error: b used but not defined", 0), 0u) << r.err;
  r = runprogram({checkpath(), "--describe", "/nonexistent/x.mervik"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "/nonexistent/x.mervik: error: fopen: No such file or directory\n");
  r = runprogram({checkpath(), "--describe", "--fix"}, "&\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("mervik-check: --describe goes with no other option\n", 0), 0u) << r.err;
}

// Several files are told one after the other, each in its own text.
TEST(Describe, SeveralFiles) {
  const std::string a = tempfile("(a \"a\" 40)\n&\n"), b = tempfile("&\n");
  const runresult r = runprogram({checkpath(), "--describe", a, b}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "A sequence diagram of 1 object: a. No calls are drawn.\n"
            "A sequence diagram with no objects.\n");
}

// mervik-svg drains the title and the description a piece at a time, about
// 64 KB each, into its document: the pieces together are the text made whole,
// byte for byte, in every form (the sentence, the list, nesting deeper than
// indented, a drawing that stops, free texts), also where a piece ends
// inside a run of markup and upper-half letters that are shown otherwise.
std::string drainedtext;
size_t drains;
void drain(std::string_view piece) {
  drainedtext += piece;
  ++drains;
}

struct both {
  std::string whole, drained, title, titledrained;
  size_t drains;
};

both madebothways(const std::string& input) {
  lexreset();
  lexfrommemory(input.data(), input.size());
  if (yyparse() != 0) return {};
  for (object* o = objtable; o; o = o->symnext) o->state = undecided;
  setinitialstates(diagram->actions);
  for (object* o = objtable; o; o = o->symnext)
    if (o->state == undecided) o->state = IDLE;
  const pagebox box = measurepage();
  const action* stoppedat = box.stopped ? box.stoppedat : nullptr;
  const std::vector<const object*> objs = lefttoright(*diagram);
  both r;
  r.whole = describe(*diagram, stoppedat);
  textsink whole;
  describetitleinto(whole, objs);
  r.title = whole.text;
  drainedtext.clear();
  drains = 0;
  textsink pieces;
  pieces.drain = drain;
  describeinto(pieces, *diagram, objs, stoppedat);
  r.drained = drainedtext;
  drainedtext.clear();
  textsink titlepieces;
  titlepieces.drain = drain;
  describetitleinto(titlepieces, objs);
  r.titledrained = drainedtext;
  r.drains = drains;
  return r;
}

TEST(Describe, InPiecesAsWhole) {
  const std::string label = "a<b & \xC3\xA9\x80 'q' ";  // markup, upper half, quotes
  std::string many, deep = "(a \"a\" 40)\n", free = "(a \"" + label + "\" 40)\na\n<-\n";
  for (int i = 0; i < 4000; ++i)
    many += "(o" + std::to_string(i) + " \"" + label + std::to_string(i) + "\" " +
            std::to_string(50 + (i * 7919) % 4000) + ")\n";  // not declared left to right
  for (int i = 0; i < 3000; ++i)
    many += "o" + std::to_string(i) + " \"" + label + "\"\n  o" + std::to_string((i + 1) % 3000) +
            "\n  <- \"" + label + "\"\n<-\n";
  for (int i = 0; i < 2000; ++i) deep += "a \"" + label + "\"\n";
  for (int i = 0; i < 2000; ++i) deep += "<-\n";
  for (int i = 0; i < 2000; ++i) free += "(\"" + label + "\" 10 " + std::to_string(i) + ")\n";
  const std::vector<std::string> inputs = {
      "(c \"c:Client\" 50)\n(s \"s:Server\" 200)\nc\n  s \"" + label +
          "\"\n  <-\n<-\n(\"n\" 1 2)\n",
      "(a \"a\" 50)\n(b \"b\" 150)\na\n  *b\n  <-\n  ~b\n  b \"again\"\n    b \"x\"\n    <-\n"
      "  <-\n<-\n(\"never drawn\" 0 0)\n",  // stops
      "&\n",
      many,
      deep,
      free,
  };
  for (const std::string& input : inputs) {
    const both r = madebothways(input);
    ASSERT_FALSE(r.whole.empty()) << input.substr(0, 200);
    EXPECT_TRUE(r.drained == r.whole)
        << input.substr(0, 200) << "\n"
        << r.whole.size() << " bytes whole, " << r.drained.size() << " drained";
    EXPECT_TRUE(r.titledrained == r.title) << input.substr(0, 200);
    if (r.whole.size() > 2 * textsink::piecesize) {
      EXPECT_GT(r.drains, 2u);  // held in pieces
    }
  }
}

}  // namespace
