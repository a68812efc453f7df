// The driver: where the description comes from, the declaration check and
// its messages, the objects' first lifeline states, and the exit statuses.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "expect.h"

extern char** environ;

namespace {

const std::string valid =
    "(c \"c:Client\" 50)\n(s \"s:Server\" 200 100)\ns \"request\" <- \"reply\"\n";

TEST(Driver, InputFromArgumentOrStandardInput) {
  runresult fromstdin = runtool(valid);
  ASSERT_EQ(fromstdin.status, 0);
  EXPECT_EQ(fromstdin.err, "");
  EXPECT_EQ(fromstdin.out.rfind("%!PS-Adobe-2.0 EPSF-3.0\n", 0), 0u);
  const std::string file = tempfile(valid);
  // With a file, standard input is not read; arguments after the first are
  // ignored, even one that names no file.
  for (const auto& args :
       {std::vector<std::string>{file}, std::vector<std::string>{file, "/nonexistent/mervik"},
        std::vector<std::string>{file, file, "-x"}}) {
    runresult r = runtool("(", args);
    EXPECT_EQ(r.status, 0) << args.size() << " arguments";
    EXPECT_EQ(r.err, "") << args.size() << " arguments";
    EXPECT_EQ(r.out, fromstdin.out) << args.size() << " arguments";
  }
  std::remove(file.c_str());
}

TEST(Driver, InputFailures) {
  runresult missing = runtool(valid, {"/nonexistent/mervik"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "fopen: No such file or directory\n");
  EXPECT_EQ(missing.out, "");
  // A directory opens but cannot be read.
  const char* dir = std::getenv("TMPDIR");
  runresult directory = runtool(valid, {dir && *dir ? dir : "/tmp"});
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err, "input in flex scanner failed\n");
  EXPECT_EQ(directory.out, "");
}

TEST(Driver, Statuses) {
  const std::string decl = "(a \"A\" 50)(s \"S\" 150)\n";
  expectruns({
      // Undeclared identifiers, each once, the one first met last.
      {decl + "b <- c <- b <-", 1, "c used but not defined\nb used but not defined\n"},
      {decl + "s b ~c <- *d <- <- a <-\n(\"t\" 1 2)", 1,
       "d used but not defined\nc used but not defined\nb used but not defined\n"},
      {"x <-", 1, "x used but not defined\n"},
      // A parse error hides the declaration check.
      {decl + "b <- )", 1, "parse error\n"},
      {decl + "b", 1, "parse error\n"},
      // Reports of skipped bytes do not change the outcome.
      {decl + "s ; <-", 0, "unexpected: 3b ';'\n"},
      {"\r\n", 0, "unexpected: d '\r'\n"},
  });
}

// An empty description and declarations alone give whole documents.
TEST(Driver, DocumentsWithoutActions) {
  for (const char* input : {"", "(a \"A\" 50)(b \"B\" 150 60)"}) {
    runresult r = runtool(input);
    EXPECT_EQ(r.status, 0) << input;
    EXPECT_EQ(r.err, "") << input;
    EXPECT_EQ(r.out.rfind("%!PS-Adobe-2.0 EPSF-3.0\n", 0), 0u) << input;
    EXPECT_TRUE(r.out.ends_with("%%EOF\n")) << input;
  }
}

// The height at which an object's head label is drawn, or -1 when none is:
// objects that start IDLE have their heads in the top row, objects that
// start ABSENT get theirs where they are created.
long headlabely(const std::string& eps, const std::string& label) {
  const std::string tail = " moveto (" + label + ") dup stringwidth";
  size_t at = eps.find(tail);
  if (at == std::string::npos) return -1;
  size_t start = eps.rfind(' ', at - 1);
  return std::stol(eps.substr(start + 1, at - start - 1));
}

TEST(Driver, FirstMentionDecidesTheInitialState) {
  const std::string decl = "(a \"A\" 50)(b \"B\" 150)\n";
  struct {
    std::string actions;
    bool attop;
  } cases[] = {
      {"", true},                  // mentioned by no action
      {"a <-", true},              // nor here
      {"b <-", true},              // first a plain call
      {"~b", true},                // first a delete
      {"b <- *b <-", true},        // a later creation changes nothing
      {"*b <-", false},            // first a creation
      {"*b <- b <-", false},       //
      {"a *b <- <- b <-", false},  // a creation inside an earlier call's body
  };
  for (const auto& c : cases) {
    runresult r = runtool(decl + c.actions);
    ASSERT_EQ(r.status, 0) << c.actions << "\n" << r.err;
    long top = headlabely(r.out, "A"), b = headlabely(r.out, "B");
    ASSERT_GT(top, 0) << c.actions;
    if (c.attop) {
      EXPECT_EQ(b, top) << c.actions;
    } else {
      EXPECT_LT(b, top) << c.actions;
      EXPECT_GT(b, 0) << c.actions;
    }
  }
}

// Runs the tool with a terminal as its standard input, types `typed` and
// leaves the terminal open: the tool must act on each complete line without
// waiting for more.  Returns its status and standard error, or status -1
// when it is still waiting after a generous while (then it is killed), or
// -2 when this machine has no pseudo-terminals.
runresult typeonterminal(const std::string& typed) {
  runresult r;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    r.status = -2;
    return r;
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  int err[2];
  if (slave < 0 || pipe2(err, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, slave, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  char* argv[] = {const_cast<char*>(toolpath()), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, toolpath(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  close(slave);
  close(err[1]);
  if (rc != 0) return r;
  if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return r;
  char chunk[4096];
  int echo = master;
  for (;;) {
    pollfd fds[2] = {{err[0], POLLIN, 0}, {echo, POLLIN, 0}};
    if (poll(fds, 2, 20000) <= 0) {  // nothing more: the tool is still waiting
      kill(pid, SIGKILL);
      break;
    }
    if (fds[1].revents) {  // the terminal's echo of what was typed
      if (read(echo, chunk, sizeof chunk) <= 0) echo = -1;
    }
    if (fds[0].revents) {
      ssize_t k = read(err[0], chunk, sizeof chunk);
      if (k <= 0) break;  // the tool has ended
      r.err.append(chunk, static_cast<size_t>(k));
    }
  }
  int ws;
  waitpid(pid, &ws, 0);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  close(err[0]);
  close(master);
  return r;
}

TEST(Driver, TerminalInputIsReadALineAtATime) {
  struct {
    std::string typed;
    std::string err;
  } cases[] = {
      {"(a \"A\" 1)\n(a \"B\" 2)\n", "a defined twice\n"},
      {"; (a \"A\" 1)\n)\n", "unexpected: 3b ';'\nparse error\n"},
  };
  for (const auto& c : cases) {
    runresult r = typeonterminal(c.typed);
    if (r.status == -2) GTEST_SKIP() << "no pseudo-terminal to type on";
    EXPECT_EQ(r.status, 1) << c.typed;
    EXPECT_EQ(r.err, c.err) << c.typed;
  }
}

}  // namespace
