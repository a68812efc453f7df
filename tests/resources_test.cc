// Runs short of resources: too little memory or stack, huge names and files,
// floods of stray bytes, comments and numbers far longer than the input
// buffer.  Every limit is set with `ulimit` in a shell that then becomes the
// tool.
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "expect.h"
#include "run.h"

namespace {

const std::string decl = "(a \"A\" 100)\n";

// The tool on the file `path` under `ulimit LIMIT`.
runresult limited(const std::string& limit, const std::string& path) {
  return runshell("ulimit " + limit + " && exec \"$0\" \"$1\"", path);
}

// Raises the address-space limit from `from` KB by `step` until the tool
// draws `input`.  Every run before that must fail cleanly: status 2, one of
// the messages for memory, and not a byte of a document.  At least one of
// them must be the general one, so that the sweep passed through allocations
// after the scanner's.
void sweepmemory(const std::string& input, int from, int step) {
#ifdef MERVIK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit here";
#endif
  const std::string path = tempfile(input);
  bool general = false, started = false;
  for (int kb = from; kb < from + 400 * step; kb += step) {
    const runresult r = limited("-v " + std::to_string(kb), path);
    // Too little to start the program at all: the shell cannot run it, or
    // the kernel, out of room for the new image past the point of no return,
    // ends it with SIGSEGV before its first instruction.  Only below the
    // first limit under which the program ran.
    const bool noexec = r.status == 126 || r.status == 127 ||
                        (r.status == 128 + SIGSEGV && r.out.empty() && r.err.empty());
    if (!started && noexec) continue;
    started = true;
    if (r.status == 0) {
      EXPECT_EQ(r.err, "") << kb;
      EXPECT_TRUE(wholedocument(r.out)) << kb;
      break;
    }
    EXPECT_EQ(r.status, 2) << kb << " KB: " << r.err;
    EXPECT_EQ(r.out.size(), 0u) << kb << " KB: " << r.err;
    EXPECT_TRUE(r.err == "out of memory\n" || r.err == "fopen: Cannot allocate memory\n" ||
                r.err == "out of dynamic memory in yy_create_buffer()\n" ||
                r.err == "fatal error - scanner input buffer overflow\n")
        << kb << " KB: " << r.err;
    general = general || r.err == "out of memory\n";
  }
  EXPECT_TRUE(general);
  std::remove(path.c_str());
}

// The parser stack grows while the spacers are read: a failure to grow it is
// the machine's, not the description's, so never "parser stack overflow".
TEST(Resources, OutOfMemoryInTheParserIsNoErrorOfTheDescription) {
  sweepmemory(decl + repeat("&\n", 9000), 2000, 100);
}

// The room to escape the longest label is taken before the prologue; when
// it was less than the label's escape then asked for, a window of half a
// megabyte of limits wrote all the rows before it and then failed.  Steps
// finer than that window.
TEST(Resources, OutOfMemoryBeforeTheLongestLabel) {
  const std::string rows = repeat("a \"x\" b \"y\" <- \"z\" <-\n", 1000);
  sweepmemory(decl + "(b \"B\" 300)\n" + rows + "a \"" + std::string(65535, 'x') + "\" <-\n", 2000,
              50);
}

// 200,000 head boxes make 120 MB of document; the column table used to be
// taken only after them, so that a run failed with most of a page written.
TEST(SlowResources, OutOfMemoryWritesNoPartOfADocument) {
  std::string input;
  for (int i = 0; i < 200000; ++i)
    input += "(o" + std::to_string(i) + " \"O\" " + std::to_string(10 * i) + ")\n";
  sweepmemory(input + "o0 <-\n", 3000, 500);
}

// The row-template pen takes the store of its templates before the prologue
// too: a drawing of many rows and columns short of memory fails before its
// first byte, wherever the limit falls.
TEST(SlowResources, OutOfMemoryWithRowTemplatesWritesNoPartOfADocument) {
  std::string input;
  for (int i = 0; i < 300; ++i)
    input += "(o" + std::to_string(i) + " \"O\" " + std::to_string(60 * i) + ")\n";
  for (int k = 0; k < 300; ++k)
    input += "o" + std::to_string(k % 300) + " \"c\"\n  o" + std::to_string(k * 7 % 300) +
             " \"d\"\n  <-\n<-\n";
  sweepmemory(input, 3000, 250);
}

// No pass over the model recurses: calls nested as deep as the parser
// takes draw on a 64 KB stack.
TEST(Resources, DeepestNestingOnASmallStack) {
  // Each callee deleted at once, so that the document stays small.
  const std::string small =
      tempfile(decl + repeat("a \"c\" ~a\n", 4997) + repeat("<- \"r\"\n", 4997));
  const runresult r = limited("-s 64", small);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 200);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(wholedocument(r.out));
  std::remove(small.c_str());

  // Nested bars that would draw gigabytes: the passes before the prologue
  // are what this tests, so the first line is enough.
  const std::string deep = tempfile(decl + repeat("a \"c\"\n", 9994) + repeat("<- \"r\"\n", 9994));
  const runresult head = runshell("ulimit -s 64 && \"$0\" \"$1\" | head -1", deep);
  EXPECT_EQ(head.out, "%!PS-Adobe-2.0 EPSF-3.0\n");
  EXPECT_EQ(head.err, "");
  std::remove(deep.c_str());
}

// A file past 2 GiB opens by name as well as on standard input, also in a
// 32-bit build.  Sparse: a string that runs into its hole of zero bytes is
// refused as soon as it passes the limit, long before the end.
TEST(Resources, FileOfThreeGibibytesOpens) {
  const std::string path = tempfile("(a \"A\" 50) a \"");
  ASSERT_EQ(truncate(path.c_str(), off_t{3} << 30), 0);
  const runresult byname = runtool("", {path});
  EXPECT_EQ(byname.status, 1);
  EXPECT_EQ(byname.err, "string constant too long\n");
  const runresult piped = runshell("exec \"$0\" <\"$1\"", path);
  EXPECT_EQ(piped.err, "string constant too long\n");
  std::remove(path.c_str());
}

// A name is printed whole whatever its length: printf fails past INT_MAX.
TEST(SlowResources, NameOfTwoGibibytes) {
  const std::string err = tempfile("");
  const runresult r = runshell(
      "{ printf b; head -c 2147483647 /dev/zero | tr '\\0' a; printf ' <-\\n'; } |"
      " \"$0\" 2>\"$1\" >/dev/null; status=$?; wc -c <\"$1\"; tail -c 26 \"$1\"; exit $status",
      err);
  std::remove(err.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::to_string((1ull << 31) + 22) + "\naaaa used but not defined\n");
}

// Stray bytes are reported in batches: 10 MB of them used to take a write
// each.  The reports themselves stay as they were, line for line.
TEST(SlowResources, FloodOfStrayBytes) {
  const int n = 10 << 20;
  const std::string path = tempfile(std::string(static_cast<size_t>(n), '\0') + "\xe9");
  const runresult r = runtool("", {path});
  std::remove(path.c_str());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(wholedocument(r.out));
  const std::string nul = std::string("unexpected: 0 '") + '\0' + "'\n";
  const size_t all = nul.size() * static_cast<size_t>(n);
  ASSERT_EQ(r.err.size(), all + 25);
  for (size_t at = 0; at < all; at += nul.size() * 65537)  // a sample
    EXPECT_EQ(r.err.compare(at, nul.size(), nul), 0) << at;
  EXPECT_EQ(r.err.substr(all), "unexpected: ffffffe9 '\xe9'\n");
}

// Neither a comment line nor a run of digits is kept in the input buffer, so
// 300 MB of either need no more memory than a small description.
TEST(SlowResources, LongCommentAndLongNumberNeedNoMemory) {
#ifdef MERVIK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than the limit here";
#endif
  const std::string small = "(a \"A\" 50)\na \"go\"\n<-\n";
  const std::string expected = runtool(small).out;
  const std::string path = tempfile("");
  // A comment, read from a file.
  const runresult comment = runprogram(
      {"/bin/bash", "-c",
       "{ printf '#'; head -c 300000000 /dev/zero | tr '\\0' x; printf '\\n%s' \"$0\"; } >\"$1\""
       " && ulimit -v 30000 && exec \"$2\" \"$1\"",
       small, path, toolpath()},
      "");
  std::remove(path.c_str());
  EXPECT_EQ(comment.status, 0) << comment.err;
  EXPECT_EQ(comment.out, expected);
  // A number on standard input, through a pipe.
  const runresult digits = runshell(
      "{ printf '(a \"A\" '; head -c 300000000 /dev/zero | tr '\\0' 0; printf '50)\\na "
      "\"go\"\\n<-\\n'; }"
      " | (ulimit -v 30000 && exec \"$0\")");
  EXPECT_EQ(digits.status, 0) << digits.err;
  EXPECT_EQ(digits.out, expected);
}

// A "#" line without a line feed at the end of the input is no comment: its
// bytes are scanned as tokens.  From a file they are read a second time,
// from a pipe they were kept; both give the same run, also when the line is
// far longer than the input buffer.
TEST(Resources, LastLineWithoutLineFeedFromFileAndPipe) {
  const std::string body = "(a \"A\" 50)\na \"go\"\n<-\n";
  const std::string cases[] = {
      body + "#&",
      body + "#" + std::string(100000, ' ') + "& &",
      body + "#" + std::string(100000, ' ') + "~a \"gone\"",
      "#" + std::string(70000, ' ') + "(a \"A\" 5) ;",
      body + "#" + std::string(40000, ' ') + "\"" + std::string(30000, 'x'),
  };
  for (const std::string& input : cases) {
    const std::string path = tempfile(input);
    const runresult file = runtool("", {path});
    const runresult pipe = runtool(input);
    std::remove(path.c_str());
    EXPECT_EQ(file.status, pipe.status) << input.substr(0, 40);
    EXPECT_EQ(file.err, pipe.err) << input.substr(0, 40);
    EXPECT_EQ(file.out, pipe.out) << input.substr(0, 40);
    EXPECT_EQ(file.err.rfind("unexpected: 23 '#'\n", 0), 0u) << input.substr(0, 40);
  }
}

}  // namespace
