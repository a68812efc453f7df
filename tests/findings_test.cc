// The check's findings as data: each code with its range, notes and the
// one-number mends, the notes that point back to where a mistake was made,
// and the GNU lines, which must say the same as the data they are written
// from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "diagnostic.h"

namespace {

std::string place(const textpoint& p) {
  return std::to_string(p.line) + ":" + std::to_string(p.column);
}

// One line a finding, note or fix: "code L:C-L:C message", "  note L:C
// message", "  fix title [from,to)'text'".
std::string render(const findings& f) {
  std::string s = "status " + std::to_string(f.status) + "\n";
  for (const finding& d : f.list) {
    s += d.code + " " + place(d.range.start) + "-" + place(d.range.end) + " " + d.message + "\n";
    for (const relatednote& n : d.notes)
      s += "  note " + place(n.range.start) + " " + n.message + "\n";
    for (const fixit& x : d.fixes) {
      s += "  fix " + x.title;
      for (const textedit& e : x.edits)
        s += " [" + std::to_string(e.from) + "," + std::to_string(e.to) + ")'" + e.text + "'";
      s += "\n";
    }
  }
  return s;
}

struct findingcase {
  std::string input, expected;
};

void expectfindings(const std::vector<findingcase>& cases) {
  for (const findingcase& c : cases)
    EXPECT_EQ(render(finddiagnostics(c.input)), c.expected) << "input: " << c.input;
}

// Errors: the range covers the token the error stands at (none at the end
// of the input), and the codes tell the errors apart.
TEST(Findings, ErrorsWithCodesAndRanges) {
  expectfindings({
      {"(a \"A\" 60)\na\n",
       "status 1\n"
       "parse-error 3:1-3:1 parse error; found the end of the input, expected "
       "a name, '<-', '~', '&', '*' or a string\n"
       "  note 2:1 this call of 'a' has no '<-'; every call needs its own\n"},
      {"(abc \"A\" 60)\nabd\n<-\n",
       "status 1\n"
       "undeclared 2:1-2:4 abd used but not defined; did you mean abc?\n"
       "  note 1:2 abc is declared here\n"},
      {"(a \"A\" 60)\n(a \"B\" 90)\n&\n",
       "status 1\n"
       "defined-twice 2:2-2:3 a defined twice; an object is declared only once\n"
       "  note 1:2 the first declaration of 'a' is here\n"},
      {"(a \"A\" 99999999999)\n",
       "status 1\n"
       "number-too-large 1:8-1:19 number too large; numbers go up to 2147483647\n"},
      {"(a \"A\" 60)\n@a\n<-\n",
       "status 0\n"
       "unexpected-byte 2:1-2:2 unexpected: 40 '@'\n"},
  });
}

// A quote missing on one line is found where a later string runs to the
// end; a '<-' indented like one call may close another.  Both get a note
// where the mistake was made.
TEST(Findings, NotesWhereTheMistakeWasMade) {
  expectfindings({
      {"(a \"A\" 60)\na \"one\n  a \"two\"\n<-\n",
       "status 1\n"
       "unterminated-string 3:9-5:1 eof in string constant; this string has no closing '\"' (a "
       "'\\\"' does not close it)\n"
       "  note 2:3 this string runs over 1 line end; is its closing quote missing here?\n"},
      {"(a \"A\" 60)\na \"x\n\nb\" 5\n<-\n",
       "status 1\n"
       "parse-error 4:4-4:5 parse error; found the number 5, expected a name, '<-', '~', '&' or "
       "'*'\n"
       "  note 2:3 this string runs over 2 line ends; is its closing quote missing here?\n"},
      {"(a \"A\" 60)\n(b \"B\" 200)\nb\n  a \"x\"\n    b \"y\"\n  <- \"r\"\n<-\n",
       "status 1\n"
       "parse-error 8:1-8:1 parse error; found the end of the input, expected a name, '<-', '~', "
       "'&', '*' or a string\n"
       "  note 3:1 this call of 'b' has no '<-'; every call needs its own\n"
       "  note 5:5 the '<-' on line 6 closes this call, though it is indented like the call on "
       "line 4\n"},
      // Indented as it closes: no note.
      {"(a \"A\" 60)\na\n  a\n  <-\n",
       "status 1\n"
       "parse-error 5:1-5:1 parse error; found the end of the "
       "input, expected a name, '<-', '~', '&', '*' or a string\n"
       "  note 2:1 this call of 'a' has no '<-'; every call needs "
       "its own\n"},
  });
}

// Layout warnings carry the one number that mends each: a new x in place
// of the written one, a width added after the x where none was written.
TEST(Findings, LayoutWarningsWithTheirMends) {
  expectfindings({
      {"(c \"c:Client\" 50)\n(s \"s:Server\" 100 90)\nc\n<-\n",
       "status 0\n"
       "heads-overlap 2:2-2:3 the head boxes of 'c' and 's' overlap by 35 points; move s to x 135 "
       "or more\n"
       "  note 1:2 the head box of 'c' is declared here\n"
       "  fix move s to x 135 [32,35)'135'\n"
       "unmentioned 2:2-2:3 's' is declared but no action mentions it\n"},
      {"(s \"s:A rather long server name\" 100)\ns\n<-\n",
       "status 0\n"
       "page-grows 1:2-1:3 page grows: the head label of 's' reaches 26 points past the right "
       "edge of the head boxes; give s a width of at least 132\n"
       "  fix give s a width of 132 [36,36)' 132'\n"
       "head-label-wide 1:2-1:3 the label of 's' is 134 points wide, wider than its head box; give "
       "s a width of at least 136\n"
       "  fix give s a width of 136 [36,36)' 136'\n"},
      {"(a \"A\" 50)\n(b \"B\" 150)\na\n  a \"a long label beside its loop\"\n  <-\n<-\n",
       "status 0\n"
       "unmentioned 2:2-2:3 'b' is declared but no action mentions it\n"
       "page-grows 4:5-4:35 page grows: the label \"a long label beside its ...\" reaches 3 "
       "points past the right edge of the head boxes; give b a width of at least 86\n"
       "  fix give b a width of 86 [21,21)' 86'\n"
       "self-call-crosses 4:5-4:35 the label \"a long label beside its ...\" runs 52 points "
       "across the lifeline of 'b'; move b to x 202 or more\n"
       "  fix move b to x 202 [18,21)'202'\n"},
  });
}

// Every GNU line is the data's: its place, kind and message, then its
// notes, over the examples and descriptions with every kind of finding.
TEST(Findings, GnuLinesSayWhatTheDataSays) {
  std::vector<std::string> inputs = {
      "(a \"A\" 60)\na\n",
      "(a \"A\" 60)\r\n(b \"B\" 70)\r\na\r\n<-\r\n",
      "(c \"c:Client\" 50)\n(s \"s:A rather long server\" 100)\nc \"a long call label\"\n  s "
      "\"request\"\n  <- \"ok\"\n<-\n",
  };
  for (const auto& e : std::filesystem::directory_iterator(MERVIK_SOURCE_DIR "/examples")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    inputs.push_back(s.str());
  }
  for (const std::string& input : inputs) {
    const findings f = finddiagnostics(input);
    std::string lines;
    for (const finding& d : f.list) {
      const char* kind = d.level == severity::error     ? "error"
                         : d.level == severity::warning ? "warning"
                                                        : "note";
      lines += "<stdin>:" + place(d.range.start) + ": " + kind + ": " + d.message + "\n";
      for (const relatednote& n : d.notes)
        lines += "<stdin>:" + place(n.range.start) + ": note: " + n.message + "\n";
    }
    const checkresult r = checkdescription(input, "<stdin>");
    EXPECT_EQ(lines, r.lines) << input;
    EXPECT_EQ(f.status, r.status) << input;
  }
}

}  // namespace
