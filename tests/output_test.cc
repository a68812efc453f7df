// Whole runs at the edges of output: a document that cannot be written is a
// failure (with standard output on a full disk the run says why and ends with
// status 2, never 0), and the deepest nesting still gives a whole document.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "run.h"

extern char** environ;

namespace {

// Thirty lifelines through three thousand spacer rows: several megabytes, so
// the writer meets the full disk long before the end of the run.
std::string longdocument() {
  std::string in;
  for (int i = 0; i < 30; ++i)
    in += "(o" + std::to_string(i) + " \"o\" " + std::to_string(50 + 100 * i) + ")\n";
  return in + std::string(3000, '&');
}

struct fullcase {
  const char* what;
  std::string input;
  std::string err;
};

TEST(Output, FullDiskIsReportedWithStatus2) {
  const fullcase cases[] = {
      {"short document", "(a \"a\" 50)\na \"go\" <- \"done\"\n",
       "write: No space left on device\n"},
      {"document larger than the buffer", longdocument(), "write: No space left on device\n"},
      {"stopped document", "(a \"a\" 50)\n~a\na a <- <-\n",
       "unimplemented state change\n4\nwrite: No space left on device\n"},
  };
  ASSERT_GT(runtool(longdocument()).out.size(), 4u << 20);
  for (const fullcase& c : cases) {
    const std::string in = tempfile(c.input);
    const runresult r = runprogram({toolpath(), in}, "", "/dev/full");
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    std::remove(in.c_str());
  }
}

// The deepest nesting the parser takes: an object created and deleted again
// at every level, so that each row stays small while the calls nest.
TEST(Output, DeepestNestingDrawsToTheEnd) {
  std::string in = "(o \"o\" 50)\n";
  for (int i = 0; i < 4998; ++i) in += "*o ~o ";
  for (int i = 0; i < 4998; ++i) in += "<- ";
  const runresult r = runtool(in);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("%%EOF\n"));
  // The returns of the deleted object keep lowering its depth, and its bars
  // step left by half a bar each time.
  EXPECT_NE(r.out.find("%%BoundingBox: -39934 0 91 399875\n"), std::string::npos);
}

// A standard output left non-blocking by whoever started the tool fills up
// at once for a document larger than the pipe; the writer must wait for room
// rather than give up.
TEST(Output, NonBlockingPipeTakesTheWholeDocument) {
  const std::string in = tempfile(longdocument());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  char* argv[] = {const_cast<char*>(toolpath()), const_cast<char*>(in.c_str()), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, toolpath(), &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  char chunk[65536];
  for (ssize_t k; (k = read(fds[0], chunk, sizeof chunk)) != 0;)
    if (k > 0) out.append(chunk, static_cast<size_t>(k));
  close(fds[0]);
  int ws;
  waitpid(pid, &ws, 0);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
  EXPECT_EQ(out, runtool(longdocument()).out);
  std::remove(in.c_str());
}

}  // namespace
