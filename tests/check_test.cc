// mervik-check: where each error is, what it says, the notes that explain
// it, and the statuses of whole runs over several inputs.  Each row is a
// small description and the exact lines the check prints for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check.h"
#include "run.h"

namespace {

using namespace std::string_literals;

// Status 1 goes with a reported error; warnings and notes alone leave it at 0.
struct checkcase {
  std::string input;
  std::string lines;  // expected output, the name being "t"
  int status;
};

// Compares the whole report at once, so an extra line, a missing note or a changed order fails the
// row, while the remaining rows still run.
void expectchecks(const std::vector<checkcase>& cases) {
  for (const checkcase& c : cases) {
    const checkresult r = checkdescription(c.input, "t");
    // One input holds a string of 65536 bytes, so a failure message quotes only the start.
    const std::string shown = c.input.substr(0, 80);
    EXPECT_EQ(r.lines, c.lines) << "input: " << shown;
    EXPECT_EQ(r.status, c.status) << "input: " << shown;
  }
}

const std::string decl = "(a \"a:A\" 60)\n";

TEST(Check, ScannerErrorsAtTheirFirstByte) {
  // An unclosed string is reported at its opening quote, 2:3, not at the end of the input where
  // the lack shows. The two limits are passed by exactly one: 65536 bytes against 65535, and
  // 2147483648 against the largest signed 32-bit number.
  expectchecks({
      {decl + "a \"open\n<-\n",
       "t:2:3: error: eof in string constant; this string has no closing '\"' (a '\\\"' does "
       "not close it)\n",
       1},
      {decl + "a \"ends with \\\"\n",
       "t:2:3: error: eof in string constant; this string has no closing '\"' (a '\\\"' does "
       "not close it)\n",
       1},
      {decl + "a\n  \"" + std::string(65536, 'x') + "\"\n<-\n",
       "t:3:3: error: string constant too long; a string holds at most 65535 bytes\n", 1},
      {"(a \"A\" 2147483648)\n", "t:1:8: error: number too large; numbers go up to 2147483647\n",
       1},
  });
}

// The error stands at the first byte of the token the parser stopped at;
// the end of the input is just past its last byte.
TEST(Check, ParseErrorsWithWhatCouldStand) {
  const std::string closenone =
      "t:4:1: note: this '<-' closes no call: every call before it is closed already\n";
  // The expected tokens depend on what has been read. After the '<-' that ends a call a string may
  // still follow, as the return's label, so the first row lists it. A declaration takes a string
  // and then one or two numbers, so a third number, at column 12, could only have been ')'.
  expectchecks({
      {decl + "a\n<-\n<-\n",
       "t:4:1: error: parse error; found '<-', expected a name, '~', '&', '*', a string, '(' or "
       "the end of the input\n" +
           closenone,
       1},
      {decl + "a\n  ~ <-\n<-\n", "t:3:5: error: parse error; found '<-', expected a name\n", 1},
      {decl + "a 5\n<-\n",
       "t:2:3: error: parse error; found the number 5, expected a name, '<-', '~', '&', '*' or a "
       "string\n",
       1},
      {"(a \"A\" 1 2 3)\n", "t:1:12: error: parse error; found the number 3, expected ')'\n", 1},
      {"(a 1 \"A\")\n", "t:1:4: error: parse error; found the number 1, expected a string\n", 1},
      // The ")" that could stand would complete a second declaration of a.
      {"(a \"A\" 1)\n(a \"B\" 2 \"x\")\n",
       "t:2:10: error: parse error; found a string, expected a number or ')'\n"
       "t:2:10: note: a label stands only right after a callee, after '<-', or after the name of "
       "a deleted object, once\n",
       1},
      {"**a\n<-\n", "t:1:2: error: parse error; found '*', expected a name\n", 1},
  });
}

// A '(' begins a declaration before the first action and a free text after it. So '(b' after '&'
// is told to expect a string and a quoted note before any action a name, and the added note
// explains the mix-up.
TEST(Check, UsualCausesGetANote) {
  expectchecks({
      // A call without its "<-", with and without a final line feed.
      {decl + "a \"x\"\n  a\n  <-\n",
       "t:5:1: error: parse error; found the end of the input, expected a name, '<-', '~', '&', "
       "'*' or a string\n"
       "t:2:1: note: this call of 'a' has no '<-'; every call needs its own\n",
       1},
      {decl + "a\n  a\n  <-",
       "t:4:5: error: parse error; found the end of the input, expected a name, '<-', '~', '&', "
       "'*' or a string\n"
       "t:2:1: note: this call of 'a' has no '<-'; every call needs its own\n",
       1},
      {decl + "a\n a\n  a\n",
       "t:5:1: error: parse error; found the end of the input, expected a name, '<-', '~', '&', "
       "'*' or a string\n"
       "t:4:3: note: this call of 'a' has no '<-'; every call needs its own (3 calls are open "
       "here)\n",
       1},
      // A declaration after the first action: "(" began a free text.
      {decl + "&\n(b \"b:B\" 200)\n",
       "t:3:2: error: parse error; found the name 'b', expected a string\n"
       "t:2:1: note: declarations come before the first action, which is here; after it '(' "
       "begins a free text\n",
       1},
      // A free text before any action, and inside a call.
      {decl + "(\"note\" 10 10)\n",
       "t:2:2: error: parse error; found a string, expected a name\n"
       "t:2:2: note: a free text stands after the actions, and needs one; a lone '&' will do\n",
       1},
      {decl + "a\n  (\"note\" 10 10)\n<-\n",
       "t:3:3: error: parse error; found '(', expected a name, '<-', '~', '&', '*' or a string\n"
       "t:2:1: note: free texts stand after every action, outside all calls; this call of 'a' "
       "is still open\n",
       1},
      // Labels where none may stand.
      {decl + "& \"gap\"\n",
       "t:2:3: error: parse error; found a string, expected a name, '~', '&', '*', '(' or the "
       "end of the input\n"
       "t:2:3: note: a label stands only right after a callee, after '<-', or after the name of "
       "a deleted object, once\n",
       1},
      {decl + "a \"one\" \"two\"\n<-\n",
       "t:2:9: error: parse error; found a string, expected a name, '<-', '~', '&' or '*'\n"
       "t:2:9: note: a label stands only right after a callee, after '<-', or after the name of "
       "a deleted object, once\n",
       1},
      // An indented "#": its line is read as description, here a call.
      {decl + "a\n  # call (it)\n<-\n",
       "t:3:3: warning: unexpected: 23 '#'\n"
       "t:3:10: error: parse error; found '(', expected a name, '<-', '~', '&', '*' or a string\n"
       "t:3:5: note: free texts stand after every action, outside all calls; this call of "
       "'call' is still open\n"
       "t:3:3: note: '#' begins a comment only in the first column of a line\n",
       1},
  });
}

// Columns count bytes: a tab or a carriage return before the error is one.
TEST(Check, ColumnsCountBytes) {
  expectchecks({
      {"(a \"A\" 1)\n\t\ta \"x\" \"y\"\n<-\n",
       "t:2:9: error: parse error; found a string, expected a name, '<-', '~', '&' or '*'\n"
       "t:2:9: note: a label stands only right after a callee, after '<-', or after the name "
       "of a deleted object, once\n",
       1},
      {"(a \"A\" 1)\r\na\r\n<-\r\n<-\r\n",
       "t:1:10: warning: unexpected: d '\\r'\n"
       "t:1:10: note: the input has Windows line ends; convert them with sed -i 's/\\r$//' t\n"
       "t:2:2: warning: unexpected: d '\\r'\n"
       "t:3:3: warning: unexpected: d '\\r'\n"
       "t:4:1: error: parse error; found '<-', expected a name, '~', '&', '*', a string, '(' or "
       "the end of the input\n"
       "t:4:1: note: this '<-' closes no call: every call before it is closed already\n",
       1},
      {"", "", 0},
      // A byte-order mark is skipped and takes no column.
      {"\xef\xbb\xbf(a \"A\" 1) )\n",
       "t:1:11: error: parse error; found ')', expected a name, '~', '&', '*', '(' or the end of "
       "the input\n",
       1},
      {"<-",
       "t:1:1: error: parse error; found '<-', expected a name, '~', '&', '*', '(' or the "
       "end of the input\n"
       "t:1:1: note: this '<-' closes no call: every call before it is closed already\n",
       1},
  });
}

// Skipped bytes are warnings, one per byte, as mervik reports them, and only
// up to where mervik stops; control and high bytes are shown escaped.
TEST(Check, UnexpectedBytesAreWarnings) {
  // The hex value is that of a sign-extended char, so 0xe9 prints as ffffffe9. Bytes are reported
  // only as far as the parser reads: after '(' it needs another token, passes both '_' and warns
  // of each; at the misplaced '<-' it stops, and the two '_' behind it stay unmentioned.
  expectchecks({
      {decl + "a-\n<-\n", "t:2:2: warning: unexpected: 2d '-'\n", 0},
      {decl + "a;\n<- \xe9\n",
       "t:2:2: warning: unexpected: 3b ';'\nt:3:4: warning: unexpected: ffffffe9 '\\xe9'\n", 0},
      {decl + "a\n<- \"x\" (\n_ _",
       "t:4:1: warning: unexpected: 5f '_'\nt:4:3: warning: unexpected: 5f '_'\n"
       "t:4:4: error: parse error; found the end of the input, expected a string\n",
       1},
      {decl + "<- _ _",
       "t:2:1: error: parse error; found '<-', expected a name, '~', '&', '*', '(' or the end of "
       "the input\n"
       "t:2:1: note: this '<-' closes no call: every call before it is closed already\n",
       1},
  });
}

TEST(Check, NamesUndeclaredOrDeclaredTwice) {
  expectchecks({
      // Every undeclared name, at its first mention, in written order.
      {"(Db \"db:Database\" 100)\n(web \"w\" 300)\nx\n  db\n  <-\n  x\n  <-\n<-\nweb\n<-\n",
       "t:3:1: error: x used but not defined; declare it before the first action, as in (x \"x\" "
       "100)\n"
       "t:4:3: error: db used but not defined; did you mean Db?\n"
       "t:1:2: note: Db is declared here\n",
       1},
      {"(server \"s\" 100)\nsevrer\n<-\n~servr\n",
       "t:2:1: error: sevrer used but not defined; did you mean server?\n"
       "t:1:2: note: server is declared here\n"
       "t:4:2: error: servr used but not defined; did you mean server?\n"
       "t:1:2: note: server is declared here\n",
       1},
      {"(a \"A\" 100)\n(b \"B\" 200)\n(a \"A again\" 300)\n",
       "t:3:2: error: a defined twice; an object is declared only once\n"
       "t:1:2: note: the first declaration of 'a' is here\n",
       1},
  });
}

// The findings about objects, made column by column and then read out in
// written order: two boxes at one x (the one declared later stays), a box
// declared left of the one before, a label wider than its box, and findings
// of two checks at one place, kept in the order the checks run.
TEST(Check, ObjectFindingsInWrittenOrder) {
  // Boxes are 80 wide unless a width is given, so a and c, both at x 300, overlap fully, and a is
  // told to move to 300 + 80 = 380. A note stays below the warning it explains, even when its own
  // place, 3:2, comes later than the next finding at 1:2. The label of d needs its 120 points plus
  // 2, hence 122.
  expectchecks({
      {"(a \"A\" 300)\n(b \"B\" 200)\n(c \"C\" 300)\n(d \"d:a rather long label here\" "
       "100)\nb\n<-\n",
       "t:1:2: warning: the head boxes of 'c' and 'a' overlap by 80 points; move a to x 380 or "
       "more\n"
       "t:3:2: note: the head box of 'c' is declared here\n"
       "t:1:2: note: 'a' is declared but no action mentions it\n"
       "t:3:2: note: 'c' is declared but no action mentions it\n"
       "t:4:2: warning: the label of 'd' is 120 points wide, wider than its head box; give d a "
       "width of at least 122\n"
       "t:4:2: note: 'd' is declared but no action mentions it\n",
       0},
  });
}

TEST(Check, LimitsOfTheParser) {
  std::string flat = decl;
  for (int i = 0; i < 10000; ++i) flat += "&\n";
  std::string deep = decl;
  for (int i = 0; i < 10000; ++i) deep += "a\n";
  expectchecks({
      {flat,
       "t:9999:1: error: parser stack overflow; a list of actions holds about ten thousand "
       "actions at most: put some of them into the body of a call, or split the diagram\n",
       1},
      {deep,
       "t:9999:1: error: parser stack overflow; calls are nested 9997 deep here, and the parser "
       "takes nesting of about ten thousand levels at most: close some calls sooner or split the "
       "diagram\n",
       1},
  });
}

TEST(Check, DrawingThatFails) {
  expectchecks({
      {decl + "a\n  ~a\n  a\n    a\n    <-\n  <-\n<-\n",
       "t:5:5: error: unimplemented state change; 'a' is called before its lifeline has begun "
       "again: a plain call of a deleted object draws a new head box, and the object cannot take "
       "a call in the next two rows\n"
       "t:3:4: note: 'a' is deleted here; write '*a' in the call that follows to create it "
       "again\n",
       1},
  });
}

// What will look wrong in the drawing: each row a description with one
// problem, the warning with the numbers that fix it, and the description
// with those numbers, which checks clean.
TEST(Check, LayoutWarningsAndTheirFixes) {
  // The report on fixed has to be empty, so advice that cures its own warning but brings up
  // another one fails too.
  struct layoutcase {
    // Some literals are split before an e that follows a hex escape, because the escape takes in
    // every hex digit after it and would swallow the letter.
    std::string input, lines, fixed;
  };
  // The advice follows from the numbers reported. A box grows on both sides, so 56 points past the
  // right edge need a width of 80 + 2 * 56 = 192, while a move counts once: 60 + 84 = 144. A label
  // that overruns its arrow adds to the gap: 80 + 81 = 161 puts b at 60 + 161 = 221. Where two
  // warnings ask for different amounts, the fixed text takes the larger, 108 over 104 and 209 over
  // 189. Long labels are quoted with their first 24 characters.
  const std::vector<layoutcase> cases = {
      {"(c \"c:Client\" 50)\n(s \"s:Server\" 200)\nc\n  s \"request\"\n    s "
       "\"validate(request)\"\n    <-\n  <- \"reply\"\n<-\n",
       "t:5:7: warning: page grows: the label \"validate(request)\" reaches 56 points past the "
       "right edge of the head boxes; give s a width of at least 192\n",
       "(c \"c:Client\" 50)\n(s \"s:Server\" 200 192)\nc\n  s \"request\"\n    s "
       "\"validate(request)\"\n    <-\n  <- \"reply\"\n<-\n"},
      {"(w \"w:Web\" 60)\nw \"GET /\"\n<- \"302 to /callback?code=abc\"\n",
       "t:3:4: warning: page grows: the label \"302 to /callback?code=ab...\" reaches 84 points "
       "left of the page; move w to x 144 or more\n",
       "(w \"w:Web\" 144)\nw \"GET /\"\n<- \"302 to /callback?code=abc\"\n"},
      {"(a \"a:A\" 30)\na\n<-\n",
       "t:1:2: warning: page grows: the head box of 'a' reaches 11 points left of the page; move "
       "a to x 41 or more\n",
       "(a \"a:A\" 41)\na\n<-\n"},
      {"(a \"a:A\" 60)\na\n<-\n(\"waits 2 s\" 90 10)\n",
       "t:4:2: warning: page grows: the free text \"waits 2 s\" lies outside the page; move it to "
       "x 59 or less\n",
       "(a \"a:A\" 60)\na\n<-\n(\"waits 2 s\" 59 10)\n"},
      {"(a \"a:A\" 60)\n(b \"b:B\" 100)\na\n  b\n  <-\n<-\n",
       "t:2:2: warning: the head boxes of 'a' and 'b' overlap by 40 points; move b to x 140 or "
       "more\n"
       "t:1:2: note: the head box of 'a' is declared here\n",
       "(a \"a:A\" 60)\n(b \"b:B\" 140)\na\n  b\n  <-\n<-\n"},
      {"(db \"db:CustomerDatabase\" 100)\ndb\n<-\n",
       "t:1:2: warning: page grows: the head label of 'db' reaches 12 points past the right edge "
       "of the head boxes; give db a width of at least 104\n"
       "t:1:2: warning: the label of 'db' is 106 points wide, wider than its head box; give db a "
       "width of at least 108\n",
       "(db \"db:CustomerDatabase\" 100 108)\ndb\n<-\n"},
      {"(a \"a:A\" 60)\n(b \"b:B\" 200)\nb\n  a\n    ~b\n  <-\n<-\n",
       "t:5:6: warning: 'b' is deleted while it executes a call; its lifeline comes back when "
       "that call returns\n"
       "t:3:1: note: the call that 'b' executes\n",
       "(a \"a:A\" 60)\n(b \"b:B\" 200)\nb\n  a\n  <-\n<-\n~b\n"},
      {"(a \"a:A\" 60)\n(j \"j:Job\" 200)\na\n  ~j\n  j \"run\"\n  <-\n<-\n",
       "t:5:3: warning: 'j' was deleted, so this plain call draws it as a new creation; write "
       "'*j' to create it again\n"
       "t:4:4: note: 'j' is deleted here\n",
       "(a \"a:A\" 60)\n(j \"j:Job\" 200)\na\n  ~j\n  *j \"run\"\n  <-\n<-\n"},
      {"(a \"a:A\" 120)\na \"two\\nlines\"\n<-\n",
       "t:2:3: warning: the label holds a line feed, which prints as a gap, not as a new line; "
       "keep labels to one line\n",
       "(a \"a:A\" 120)\na \"one line\"\n<-\n"},
      {"(a \"a:A\" 120)\na \"caf\xc3\xa9 \xe2\x86\x92 bar\"\n<-\n",
       "t:2:3: warning: 1 character of the label cannot be shown in the drawing's font and will "
       "print as '?'\n",
       "(a \"a:A\" 120)\na \"caf\xc3\xa9 -> bar\"\n<-\n"},
      // A quoted label keeps its letters, counted as characters; a control
      // character of the C1 range shows as one '?'.
      {"(a \"a:A\" 60)\n(b \"b:B\" 140)\na\n  b \"Gr\xc3\xbc\xc3\x9f"
       "e aus K\xc3\xb6ln und Z\xc3\xbcrich\xc2\x85\"\n  <-\n<-\n",
       "t:4:5: warning: page grows: the label \"Gr\xc3\xbc\xc3\x9f"
       "e aus K\xc3\xb6ln und Z\xc3\xbcric...\" reaches 32 points past the right edge of the "
       "head boxes; give b a width of at least 144\n"
       "t:4:5: warning: the label \"Gr\xc3\xbc\xc3\x9f"
       "e aus K\xc3\xb6ln und Z\xc3\xbcric...\" runs 81 points past the end of its arrow, across "
       "the lifeline of 'b'; a gap of 161 points between 'a' and 'b' fits it (now 80): move b to "
       "x 221 or more\n"
       "t:4:5: warning: 1 character of the label cannot be shown in the drawing's font and will "
       "print as '?'\n",
       "(a \"a:A\" 60)\n(b \"b:B\" 221 144)\na\n  b \"Gr\xc3\xbc\xc3\x9f"
       "e aus K\xc3\xb6ln und Z\xc3\xbcrich\"\n  <-\n<-\n"},
      {"(a \"a:A\" 60)\n(b \"b:B\" 140)\na\n  b \"a rather long request label\"\n  <- "
       "\"and a long answer too\"\n<-\n",
       "t:4:5: warning: page grows: the label \"a rather long request la...\" reaches 20 points "
       "past the right edge of the head boxes; give b a width of at least 120\n"
       "t:4:5: warning: the label \"a rather long request la...\" runs 69 points past the end of "
       "its arrow, across the lifeline of 'b'; a gap of 149 points between 'a' and 'b' fits it "
       "(now 80): move b to x 209 or more\n"
       "t:5:6: warning: the label \"and a long answer too\" runs 49 points past the end of its "
       "arrow, across the lifeline of 'a'; a gap of 129 points between 'b' and 'a' fits it (now "
       "80): move b to x 189 or more\n",
       "(a \"a:A\" 60)\n(b \"b:B\" 209)\na\n  b \"a rather long request label\"\n  <- "
       "\"and a long answer too\"\n<-\n"},
      {"(a \"a:A\" 110 200)\na\n  a \"load\"\n  <- \"loaded\"\n  a \"hello\"\n  <-\n<-\n",
       "t:5:5: warning: the label \"hello\" runs into the self-call loop of 'a'; a spacer '&' "
       "before its call makes room\n"
       "t:3:3: note: the self-call whose loop it is\n",
       "(a \"a:A\" 110 200)\na\n  a \"load\"\n  <- \"loaded\"\n  &\n  a \"hello\"\n  <-\n<-\n"},
      {"(a \"a:A\" 60)\n(b \"b:B\" 160)\na\n  a \"validate(request)\"\n  <- \"ok\"\n  b\n  "
       "<-\n<-\n",
       "t:4:5: warning: the label \"validate(request)\" runs 5 points across the lifeline of 'b'; "
       "move b to x 165 or more\n",
       "(a \"a:A\" 60)\n(b \"b:B\" 165)\na\n  a \"validate(request)\"\n  <- \"ok\"\n  b\n  "
       "<-\n<-\n"},
      {"(b \"b:B\" 60)\n(a \"a:A\" 140)\na\n  ~b \"deleting this one now\"\n<-\n",
       "t:4:6: warning: the label \"deleting this one now\" runs 39 points past the end of its "
       "arrow, across the lifeline of 'b'; a gap of 119 points between 'a' and 'b' fits it (now "
       "80): move a to x 179 or more\n",
       "(b \"b:B\" 60)\n(a \"a:A\" 179)\na\n  ~b \"deleting this one now\"\n<-\n"},
      {"(a \"a:A\" 60)\n(b \"b:B\" 200)\na\n<-\n",
       "t:2:2: note: 'b' is declared but no action mentions it\n",
       "(a \"a:A\" 60)\n(b \"b:B\" 200)\na\n<-\nb\n<-\n"},
  };
  for (const layoutcase& c : cases) {
    const checkresult bad = checkdescription(c.input, "t");
    EXPECT_EQ(bad.lines, c.lines) << "input: " << c.input;
    EXPECT_EQ(bad.status, 0) << "input: " << c.input;
    const checkresult good = checkdescription(c.fixed, "t");
    EXPECT_EQ(good.lines, "") << "fixed: " << c.fixed;
  }
}

// The examples are what a description should look like: they check clean.
TEST(Check, ExamplesCheckClean) {
  int seen = 0;
  // MERVIK_SOURCE_DIR has to be a string literal, since it is joined to the path at compile time.
  // The iteration does not enter subdirectories, and its order is unspecified.
  for (const auto& e : std::filesystem::directory_iterator(MERVIK_SOURCE_DIR "/examples")) {
    if (e.path().extension() != ".mervik") continue;
    ++seen;
    const checkresult r = checkfile(e.path().c_str());
    EXPECT_EQ(r.lines, "");
    EXPECT_EQ(r.status, 0) << e.path();
  }
  // Without this the test would pass on a directory that holds no example.
  EXPECT_GT(seen, 0);
}

// The program itself: several inputs, each checked to its end; the status
// is the worst of them.
TEST(CheckProgram, InputsAndStatuses) {
  const std::string good = tempfile(decl + "a\n<-\n");
  const std::string warned = tempfile(decl + "a;\n<-\n");
  const std::string bad = tempfile(decl + "a\n");
  struct row {
    std::vector<std::string> args;
    std::string input;
    // Messages about unreadable inputs go to the same output as the reports; standard error has to
    // stay empty in each row.
    std::string out;
    int status;
  };
  // Status 2 stands for an input that cannot be read. Reports come in the order of the arguments,
  // a good file after a bad one does not lower the status, and an unreadable input does not stop
  // the ones after it. The root directory can be opened but not read, so it fails in the scanner
  // and not in fopen.
  const std::vector<row> rows = {
      {{good}, "", "", 0},
      {{warned}, "", warned + ":2:2: warning: unexpected: 3b ';'\n", 0},
      {{},
       decl + "<-\n",
       "<stdin>:2:1: error: parse error; found '<-', expected a name, '~', "
       "'&', '*', '(' or the end of the input\n"
       "<stdin>:2:1: note: this '<-' closes no call: every call before it is "
       "closed already\n",
       1},
      {{bad, good, warned},
       "",
       bad +
           ":3:1: error: parse error; found the end of the input, expected a name, '<-', '~', "
           "'&', '*' or a string\n" +
           bad + ":2:1: note: this call of 'a' has no '<-'; every call needs its own\n" + warned +
           ":2:2: warning: unexpected: 3b ';'\n",
       1},
      {{"/nonexistent/x.mervik", bad},
       "",
       "/nonexistent/x.mervik: error: fopen: No such file or directory\n" + bad +
           ":3:1: error: parse error; found the end of the input, expected a name, '<-', '~', "
           "'&', '*' or a string\n" +
           bad + ":2:1: note: this call of 'a' has no '<-'; every call needs its own\n",
       2},
      {{"/"}, "", "/: error: input in flex scanner failed\n", 2},
  };
  for (const row& r : rows) {
    std::vector<std::string> argv{checkpath()};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    const runresult got = runprogram(argv, r.input);
    EXPECT_EQ(got.out, r.out) << r.input;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.status, r.status) << r.out;
  }
}

// A report that cannot be stored is a failure, whether the disk fills in
// the middle of a long report or at its last line, or standard output was
// closed before the run; a clean description has nothing to lose.
TEST(CheckProgram, ReportThatCannotBeStored) {
  // 5000 calls stay under the parser's limit of about ten thousand actions, and their warnings,
  // over 30 bytes each, make a report above 150 KB, far more than a usual output buffer holds.
  std::string many = decl;
  for (int i = 0; i < 5000; ++i) many += "a;\n<-\n";  // a warning a line
  // A warning alone would give status 0; failing to store it makes that 2. A clean description
  // writes nothing, so neither the full device nor the closed descriptor matters to it.
  const struct {
    std::string input, redirect, err;
    int status;
  } rows[] = {
      {decl + "a\n<-\n", ">/dev/full", "", 0},
      {decl + "a;\n<-\n", ">/dev/full", "write: No space left on device\n", 2},
      {many, ">/dev/full", "write: No space left on device\n", 2},
      {decl + "a\n<-\n", ">&-", "", 0},
      {decl + "a;\n<-\n", ">&-", "write: Bad file descriptor\n", 2},
      {many, ">&-", "write: Bad file descriptor\n", 2},
  };
  for (const auto& r : rows) {
    const std::string file = tempfile(r.input);
    // The shell sets up the redirection. Program and file are passed as $0 and $1 instead of being
    // pasted into the command, so their paths need no escaping, and the shell's status is that of
    // the program.
    const runresult got =
        runprogram({"bash", "-c", "\"$0\" \"$1\" " + r.redirect, checkpath(), file}, "");
    // Size and redirection tell the rows apart without printing the longest input, 30013 bytes.
    EXPECT_EQ(got.err, r.err) << r.input.size() << r.redirect;
    EXPECT_EQ(got.status, r.status) << r.input.size() << r.redirect;
  }
}

}  // namespace
