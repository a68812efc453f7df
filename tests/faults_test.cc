// Faults of the surroundings: standard streams that are full, closed or
// unreadable, files that are missing or are directories, a reader that
// stops early, a standard output or input left non-blocking, a terminal as
// the input, and a failure that only closing standard output reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "expect.h"
#include "run.h"

namespace {

const char* const small = "(a \"A\" 50)\na \"go\"\n<- \"done\"\n";

// Thirty lifelines through three thousand spacer rows: several megabytes, so
// the writer meets a full disk or a full pipe long before the end of the run.
std::string longdocument() {
  std::string in;
  for (int i = 0; i < 30; ++i)
    in += "(o" + std::to_string(i) + " \"o\" " + std::to_string(50 + 100 * i) + ")\n";
  return in + std::string(3000, '&');
}

struct faultcase {
  const char* what;
  std::string script;  // how the tool is started
  std::string arg;     // $1
  std::string err;     // all of standard error
};

TEST(Surroundings, IoFaultsEndWithStatusTwo) {
  ASSERT_GT(runtool(longdocument()).out.size(), 4u << 20);
  const std::string file = tempfile(small), longfile = tempfile(longdocument()),
                    stopped = tempfile("(a \"a\" 50)\n~a\na a <- <-\n");
  const faultcase cases[] = {
      {"stdout on a full disk", "\"$0\" \"$1\" >/dev/full", file,
       "write: No space left on device\n"},
      {"stdout on a full disk, document larger than the buffer", "\"$0\" \"$1\" >/dev/full",
       longfile, "write: No space left on device\n"},
      // The state change failure ends the drawing; what was drawn is still
      // written, and its failure decides the status.
      {"stdout on a full disk, stopped document", "\"$0\" \"$1\" >/dev/full", stopped,
       "unimplemented state change\n4\nwrite: No space left on device\n"},
      {"stdout on a full disk, input on stdin", "\"$0\" <\"$1\" >/dev/full", file,
       "write: No space left on device\n"},
      // With standard output closed the input file takes descriptor 1,
      // which is open for reading only.
      {"stdout closed", "\"$0\" \"$1\" >&-", file, "write: Bad file descriptor\n"},
      {"stdout closed, input on stdin", "\"$0\" <\"$1\" >&-", file, "write: Bad file descriptor\n"},
      {"stdin closed", "\"$0\" <&-", "", "input in flex scanner failed\n"},
      {"stdin open for writing only", "\"$0\" 0>>\"$1\"", file, "input in flex scanner failed\n"},
      {"stdin a directory", "\"$0\" <\"$1\"", "/", "input in flex scanner failed\n"},
      {"a directory as the file", "\"$0\" \"$1\"", "/", "input in flex scanner failed\n"},
      {"a missing file", "\"$0\" \"$1\"", "/nonexistent/mervik.txt",
       "fopen: No such file or directory\n"},
      {"an unreadable file", "\"$0\" \"$1\"", "/proc/self/mem", "input in flex scanner failed\n"},
  };
  for (const faultcase& c : cases) {
    const runresult r = runshell(c.script, c.arg);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
  }
  for (const std::string& f : {file, longfile, stopped}) std::remove(f.c_str());
}

// A description whose document runs to many megabytes: a dotted return
// arrow across a very wide page.
std::string bigdocument() { return "(a \"A\" 20000000)\na \"go\"\n<- \"back\"\n"; }

TEST(Surroundings, ReaderThatStopsEarly) {
  const std::string file = tempfile(bigdocument());
  // The document does not fit in a pipe, so head is gone before it ends.
  const std::string pipeline = "\"$0\" \"$1\" | head -1; exit ${PIPESTATUS[0]}";
  const runresult killed = runshell(pipeline, file);
  EXPECT_EQ(killed.status, 128 + SIGPIPE);
  EXPECT_EQ(killed.err, "");
  EXPECT_EQ(killed.out, "%!PS-Adobe-2.0 EPSF-3.0\n");

  const runresult ignored = runshell("trap '' PIPE; " + pipeline, file);
  EXPECT_EQ(ignored.status, 2);
  EXPECT_EQ(ignored.err, "write: Broken pipe\n");
  std::remove(file.c_str());
}

// A standard output left non-blocking by whoever started the tool fills up
// at once for a document larger than the pipe; the writer must wait for room
// rather than give up.
TEST(Surroundings, NonBlockingPipeTakesTheWholeDocument) {
  const std::string in = tempfile(longdocument());
  const runresult r = runprogram({toolpath(), in}, "", {.nonblocking = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, runtool(longdocument()).out);
  std::remove(in.c_str());
}

TEST(Surroundings, TerminalReportsEachLineAsItIsTyped) {
  terminal t;
  t.type("(a \"A\" 50) -\n");
  EXPECT_EQ(t.errlines(1), "unexpected: 2d '-'\n");
  t.type("a \"go\" ;\n");
  EXPECT_EQ(t.errlines(1), "unexpected: 3b ';'\n");
  t.type("<- \"done\"\n\x04");  // ^D at the start of a line ends the input
  int status = -1;
  const std::string out = t.finish(status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(wholedocument(out));
  EXPECT_NE(out.find("(done) dup stringwidth"), std::string::npos);
  EXPECT_EQ(t.errlines(1), "");
}

// A line that makes the description wrong ends the run at once, with the
// terminal still open: the tool must not wait for more before it reports.
TEST(Surroundings, TerminalEndsAtTheLineWithAnError) {
  struct {
    std::vector<std::string> lines;
    std::string err;
  } cases[] = {
      {{"(a \"A\" 50)\n", "<-\n"}, "parse error\n"},  // nothing to return from
      {{"(a \"A\" 1)\n(a \"B\" 2)\n"}, "a defined twice\n"},
      {{"; (a \"A\" 1)\n)\n"}, "unexpected: 3b ';'\nparse error\n"},
  };
  for (const auto& c : cases) {
    terminal t;
    for (const std::string& line : c.lines) t.type(line);
    const int lines = static_cast<int>(std::count(c.err.begin(), c.err.end(), '\n'));
    EXPECT_EQ(t.errlines(lines), c.err) << c.lines[0];
    int status = -1;
    EXPECT_EQ(t.finish(status), "") << c.lines[0];
    EXPECT_EQ(status, 1) << c.lines[0];
  }
}

TEST(Surroundings, NonBlockingTerminalWaitsForTyping) {
  terminal t(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // nothing typed yet
  t.type("(a \"A\" 50) -\n");
  EXPECT_EQ(t.errlines(1), "unexpected: 2d '-'\n");
  t.type("a \"go\"\n<- \"done\"\n\x04");
  int status = -1;
  const std::string out = t.finish(status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("(done) dup stringwidth"), std::string::npos);
}

// A pipe whose reading end another process made non-blocking: the tool
// finds no data at first, and again between the two pieces.
TEST(Surroundings, NonBlockingPipeWaitsForData) {
  const runresult r = runfromnonblockingpipe(toolpath(), small);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, runtool(small).out);
}

// Some file systems report a failed store only when the file is closed:
// that is a failed write, not a drawing that was stored.
TEST(Surroundings, FailedCloseOfStandardOutput) {
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  if (const char* options = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + options;
  const runresult r =
      runprogram({"/usr/bin/env", "LD_PRELOAD=" MERVIK_CLOSEFAIL, asan, toolpath()}, small);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "write: Disk quota exceeded\n");
}

}  // namespace
