// mervik-check run short of resources and in awkward surroundings: a small
// stack, too little memory to hold its input, many inputs in one run.  Every
// limit is set with `ulimit` in a shell that then becomes the check.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "check.h"
#include "expect.h"
#include "run.h"

namespace {

const std::string decl = "(a \"A\" 100)\n";

// The check on `args` (a shell word list) under `ulimit LIMIT`.
runresult checklimited(const std::string& limit, const std::string& args) {
  return runprogram({"/bin/bash", "-c", "ulimit " + limit + " && exec \"$0\" " + args, checkpath()},
                    "");
}

// mervik draws in 12 KB of stack; the check, which parses each input again
// at a parse error, needs no more than a little over that.
TEST(CheckResources, SmallStack) {
  const struct {
    std::string input, out;
    int status;
  } rows[] = {
      {decl + "a\n<-\n", "", 0},
      {decl + "a\n",
       ":3:1: error: parse error; found the end of the input, expected a name, '<-', "
       "'~', '&', '*' or a string\n",
       1},
  };
  for (const auto& r : rows) {
    const std::string path = tempfile(r.input);
    const runresult got = checklimited("-s 80", "\"" + path + "\"");
    EXPECT_EQ(got.status, r.status) << r.input << got.err;
    EXPECT_EQ(got.out.substr(0, got.out.find('\n') + 1), r.out.empty() ? "" : path + r.out);
    std::remove(path.c_str());
  }
}

// An input too large to hold is an error of that input, said on its line,
// and the next input is still checked: a file of zero bytes without end, a
// sparse file whose size is far more than memory, one too large for the
// scanner only.
TEST(CheckResources, InputTooLargeToHold) {
#ifdef MERVIK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit here";
#endif
  const std::string good = tempfile(decl + "a\n<-\n");
  const std::string warned = tempfile(decl + "a;\n<-\n");
  const std::string sparse = tempfile("");
  ASSERT_EQ(truncate(sparse.c_str(), off_t{100} << 30), 0);
  const struct {
    std::string args, out;
  } rows[] = {
      {"/dev/zero " + good, "/dev/zero: error: out of memory\n"},
      {sparse + " " + warned,
       sparse + ": error: out of memory\n" + warned + ":2:2: warning: unexpected: 3b ';'\n"},
      {"< /dev/zero", "<stdin>: error: out of memory\n"},
  };
  for (const auto& r : rows) {
    const runresult got = checklimited("-v 100000", r.args);
    EXPECT_EQ(got.out, r.out) << r.args;
    EXPECT_EQ(got.err, "") << r.args;
    EXPECT_EQ(got.status, 2) << r.args;
  }
  for (const std::string& path : {good, warned, sparse}) std::remove(path.c_str());
}

// Each input, and each parse made again at its error to learn what could
// stand there, gives its records back: a thousand inputs with a parse error
// check in the memory of one.
TEST(CheckResources, ManyInputsInTheMemoryOfOne) {
#ifdef MERVIK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit here";
#endif
  const std::string path =
      tempfile("(a \"A\" 100)\n(b \"B\" 300)\n" +
               repeat("a \"call label\" b \"inner\" <- \"r\" <- \"back\"\n", 100) + "a\n");
  std::string args;
  for (int i = 0; i < 1000; ++i) args += "\"" + path + "\" ";
  const runresult got = checklimited("-v 100000", args);
  EXPECT_EQ(got.status, 1) << got.out.substr(0, 300);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), 2000);
  EXPECT_EQ(got.out.find("out of memory"), std::string::npos);
  std::remove(path.c_str());
}

// A pipe whose reading end another process made non-blocking: the check,
// like mervik, waits for the data, at first and between the two pieces.
TEST(CheckResources, NonBlockingPipeWaitsForData) {
  const runresult r = runfromnonblockingpipe(checkpath(), decl + "a;\n<-\n");
  EXPECT_EQ(r.out, "<stdin>:2:2: warning: unexpected: 3b ';'\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Typed on a terminal, the input ends at the first ^D at the start of a
// line, as it does for mervik.
TEST(CheckResources, TerminalInputEndsAtOneEndOfFile) {
  terminal t(false, checkpath());
  t.type(decl + "a;\n<-\n\x04");
  int status = -1;
  EXPECT_EQ(t.finish(status), "<stdin>:2:2: warning: unexpected: 3b ';'\n");
  EXPECT_EQ(status, 0);
}

// A file name that holds a line feed, a terminal's escapes or bytes that are
// no text would forge lines or take over the terminal: such bytes show as
// escapes, whole characters as written, and the command of the note on
// Windows line ends never holds such a name.
TEST(CheckResources, FileNamesShowAsText) {
  const std::string warned = decl + "a;\n<-\n", warning = ":2:2: warning: unexpected: 3b ';'\n";
  const struct {
    std::string name, input, lines;
  } rows[] = {
      {"a\nb:1:1: error: forged", warned, "a\\x0ab:1:1: error: forged" + warning},
      {"\x1b]0;t\x07K\xc3\xb6ln\x7f", warned, "\\x1b]0;t\\x07K\xc3\xb6ln\\x7f" + warning},
      {"\xff\xc2\x85\xe2\x82", warned, "\\xff\\xc2\\x85\\xe2\\x82" + warning},
      {"c\rd", decl + "a\r\n<-\r\n",
       "c\\x0dd:2:2: warning: unexpected: d '\\r'\n"
       "c\\x0dd:2:2: note: the input has Windows line ends; convert them with sed -i 's/\\r$//' "
       "FILE\n"
       "c\\x0dd:3:3: warning: unexpected: d '\\r'\n"},
  };
  for (const auto& r : rows) EXPECT_EQ(checkdescription(r.input, r.name).lines, r.lines) << r.name;

  const runresult missing = runprogram({checkpath(), "/nonexistent/a\n\x1b[2Jb"}, "");
  EXPECT_EQ(missing.out, "/nonexistent/a\\x0a\\x1b[2Jb: error: fopen: No such file or directory\n");
  EXPECT_EQ(missing.status, 2);
}

// A name is cut in messages after 24 characters, as a label is, wherever it
// stands, so that an undeclared name of 70,000 bytes makes no line of more
// than a few hundred.
TEST(CheckResources, LongNamesCutInMessages) {
  const std::string l = "abcdefghijklmnopqrstuvwxyzABCD", cut = "abcdefghijklmnopqrstuvwx...";
  const std::string d = "(" + l + " \"A\" 100)";
  const struct {
    std::string input, lines;
  } rows[] = {
      {l + " <-\n", "t:1:1: error: " + cut +
                        " used but not defined; declare it before the first action, as in (" + cut +
                        " \"" + cut + "\" 100)\n"},
      {d + "\n" + l + "E <-\n", "t:2:1: error: " + cut + " used but not defined; did you mean " +
                                    cut + "?\nt:1:2: note: " + cut + " is declared here\n"},
      {d + d + "\n", "t:1:42: error: " + cut +
                         " defined twice; an object is declared only once\nt:1:2: note: the first "
                         "declaration of '" +
                         cut + "' is here\n"},
      {d + "\n" + l + " " + l + "\n",
       "t:3:1: error: parse error; found the end of the input, expected a name, '<-', '~', '&', "
       "'*' "
       "or a string\nt:2:32: note: this call of '" +
           cut + "' has no '<-'; every call needs its own (2 calls are open here)\n"},
      {d + "(" + l + "2 \"B\" 120)\n" + l + " <- " + l + "2 <- ~" + l + "2 " + l + "2 <-\n",
       "t:1:42: warning: the head boxes of '" + cut + "' and '" + cut +
           "' overlap by 60 points; move " + cut +
           " to x 180 or more\nt:1:2: note: the head box of '" + cut +
           "' is declared here\nt:2:103: warning: '" + cut +
           "' was deleted, so this plain call draws it as a new creation; write '*" + cut +
           "' to create it again\nt:2:71: note: '" + cut + "' is deleted here\n"},
      {"(a \"A\" " + l + ")\n",
       "t:1:8: error: parse error; found the name '" + cut + "', expected a number\n"},
  };
  for (const auto& r : rows) {
    const checkresult got = checkdescription(r.input, "t");
    EXPECT_EQ(got.lines, r.lines) << r.input;
  }

  const checkresult huge = checkdescription("x" + std::string(70000, 'y') + " <-\n", "t");
  EXPECT_EQ(huge.status, 1);
  EXPECT_LT(huge.lines.size(), 300u) << huge.lines.substr(0, 300);
}

// The search for what an undeclared name means, which looks only at names
// of about its length: a name that differs only in case comes first, then
// the nearest within two edits (within one for a name of two letters, none
// for one letter), the first declared of equals.
TEST(CheckResources, DidYouMean) {
  const struct {
    std::string input, meant;  // "" for no suggestion
  } rows[] = {
      {"(sever \"A\" 100)(Server \"B\" 200)\nserver <-\n", "Server"},
      {"(abcd \"A\" 100)(abce \"B\" 200)\nabcf <-\n", "abcd"},
      {"(abce \"A\" 100)(abcde \"B\" 200)(abc \"C\" 300)\nabcd <-\n", "abce"},
      {"(abcxx \"A\" 100)(abcdx \"B\" 200)\nabcde <-\n", "abcdx"},
      {"(abcdef \"A\" 100)\nabcdefgh <-\n", "abcdef"},
      {"(abcdef \"A\" 100)\nabcdefghi <-\n", ""},
      {"(abcdefghi \"A\" 100)\nabcdef <-\n", ""},
      {"(a \"A\" 100)\nab <-\n", "a"},
      {"(a \"A\" 100)\nb <-\n", ""},
      {"(xyz \"A\" 100)\nabc <-\n", ""},
  };
  for (const auto& r : rows) {
    const std::string lines = checkdescription(r.input, "t").lines;
    const size_t at = lines.find("did you mean ");
    const std::string meant =
        at == std::string::npos ? "" : lines.substr(at + 13, lines.find('?', at) - at - 13);
    EXPECT_EQ(meant, r.meant) << r.input;
  }
}

}  // namespace
