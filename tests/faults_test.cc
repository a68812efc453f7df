// Faults of the surroundings: standard streams that are full, closed or
// unreadable, files that are missing or are directories, a reader that
// stops early, a terminal as the input, input left non-blocking, and a
// failure that only closing standard output reports.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "run.h"

extern char** environ;

namespace {

const char* const small = "(a \"A\" 50)\na \"go\"\n<- \"done\"\n";

// Runs `script` with the tool as $0 and `arg` as $1 under bash.
runresult shell(const std::string& script, const std::string& arg = "") {
  return runprogram({"/bin/bash", "-c", script, toolpath(), arg}, "");
}

struct faultcase {
  const char* what;
  std::string script;  // how the tool is started
  std::string arg;     // $1
  std::string err;     // all of standard error
};

TEST(Surroundings, IoFaultsEndWithStatusTwo) {
  const std::string file = tempfile(small);
  const faultcase cases[] = {
      {"stdout on a full disk", "\"$0\" \"$1\" >/dev/full", file,
       "write: No space left on device\n"},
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
    const runresult r = shell(c.script, c.arg);
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
  }
  std::remove(file.c_str());
}

// A description whose document runs to many megabytes: a dotted return
// arrow across a very wide page.
std::string bigdocument() { return "(a \"A\" 20000000)\na \"go\"\n<- \"back\"\n"; }

TEST(Surroundings, ReaderThatStopsEarly) {
  const std::string file = tempfile(bigdocument());
  // The document does not fit in a pipe, so head is gone before it ends.
  const std::string pipeline = "\"$0\" \"$1\" | head -1; exit ${PIPESTATUS[0]}";
  const runresult killed = shell(pipeline, file);
  EXPECT_EQ(killed.status, 128 + SIGPIPE);
  EXPECT_EQ(killed.err, "");
  EXPECT_EQ(killed.out, "%!PS-Adobe-2.0 EPSF-3.0\n");

  const runresult ignored = shell("trap '' PIPE; " + pipeline, file);
  EXPECT_EQ(ignored.status, 2);
  EXPECT_EQ(ignored.err, "write: Broken pipe\n");
  std::remove(file.c_str());
}

// The tool with its standard input on a pseudo-terminal and its standard
// output and error on pipes.
class terminal {
 public:
  // With `nonblocking`, the terminal is opened non-blocking, as a shell may
  // leave it; the tool's standard input shares that open file.
  explicit terminal(bool nonblocking = false) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);  // else the tool keeps its own terminal open
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int slave = -1;
    if (nonblocking) {
      slave = open(ptsname(master), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      EXPECT_GE(slave, 0);
      posix_spawn_file_actions_adddup2(&fa, slave, 0);
    } else {
      posix_spawn_file_actions_addopen(&fa, 0, ptsname(master), O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);  // the terminal is its own
    char* argv[] = {const_cast<char*>(toolpath()), nullptr};
    EXPECT_EQ(posix_spawn(&pid, toolpath(), &fa, &attr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (slave >= 0) close(slave);
    close(out[1]);
    close(err[1]);
    outfd = out[0];
    errfd = err[0];
  }

  // A tool that a failed test left waiting for input is ended here.
  ~terminal() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(master);
    close(outfd);
    close(errfd);
  }

  void type(const std::string& keys) {
    EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Standard error up to and including its next `lines` line feeds.  It
  // waits for them without a limit short of a minute, so a tool that holds
  // its reports back fails here instead of passing by chance.
  std::string errlines(int lines) {
    std::string got;
    while (lines > 0) {
      pollfd p{errfd, POLLIN, 0};
      if (poll(&p, 1, 60000) != 1) break;
      char c;
      if (read(errfd, &c, 1) != 1) break;
      got += c;
      if (c == '\n') --lines;
    }
    return got;
  }

  // Waits for the end of the tool; its whole standard output.  A tool that
  // is still waiting for input a minute later fails the test.
  std::string finish(int& status) {
    std::string out;
    char chunk[4096];
    for (;;) {
      pollfd p{outfd, POLLIN, 0};
      if (poll(&p, 1, 60000) != 1) {
        ADD_FAILURE() << "the tool did not end";
        return out;
      }
      ssize_t n = read(outfd, chunk, sizeof chunk);
      if (n <= 0) break;
      out.append(chunk, n);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    pid = -1;
    status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    return out;
  }

 private:
  int master = -1, outfd = -1, errfd = -1;
  pid_t pid = -1;
};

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
  EXPECT_EQ(out.rfind("%!PS-Adobe-2.0 EPSF-3.0\n", 0), 0u);
  EXPECT_NE(out.find("(done) dup stringwidth"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 6), "%%EOF\n");
  EXPECT_EQ(t.errlines(1), "");
}

TEST(Surroundings, TerminalEndsAtTheLineWithAnError) {
  terminal t;
  t.type("(a \"A\" 50)\n");
  t.type("<-\n");  // nothing to return from: the tool stops without waiting for more
  EXPECT_EQ(t.errlines(1), "parse error\n");
  int status = -1;
  EXPECT_EQ(t.finish(status), "");
  EXPECT_EQ(status, 1);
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
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(p[0], F_SETFL, O_NONBLOCK), 0);
  const int in = fcntl(p[0], F_DUPFD, 10);  // inherited by the tool, unlike p[0]
  const std::string text = small;
  std::thread writer([&] {
    for (size_t half : {size_t{0}, text.size() / 2}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const size_t n = half ? text.size() - half : text.size() / 2;
      EXPECT_EQ(write(p[1], text.data() + half, n), static_cast<ssize_t>(n));
    }
    close(p[1]);
  });
  const runresult r =
      shell("exec \"$0\" <&" + std::to_string(in) + " " + std::to_string(in) + "<&-");
  writer.join();
  close(in);
  close(p[0]);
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
