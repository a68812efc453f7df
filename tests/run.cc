/*
 * Starts a program with its standard streams on pipes or a pseudo-terminal and collects what it
 * writes and how it ends. The plain runs all end in runprogram, which feeds the input and drains
 * both outputs from one poll loop, then reaps the child. A terminal object instead keeps its
 * program running between calls: type and errlines hold the conversation, finish waits for the
 * end, and the destructor kills a program that was never finished. In both, a death by signal
 * becomes status 128 plus the signal's number.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

// A variable that is set but empty counts as unset, so the built-in path is used.
const char* toolpath() {
  const char* env = std::getenv("MERVIK");
  return env && *env ? env : MERVIK_BIN;
}

const char* checkpath() {
  const char* env = std::getenv("MERVIK_CHECK");
  return env && *env ? env : MERVIK_CHECK_BIN;
}

namespace {

// The message comes from errno, so nothing may change errno between the failed call and this one.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

runresult runtool(std::string_view input, const std::vector<std::string>& args) {
  std::vector<std::string> argv{toolpath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runprogram(argv, input);
}

// The temporary file's name goes before the other arguments. Removing the file afterwards is in
// order because runtool returns only once the program has ended.
runresult runfile(std::string_view input, const std::vector<std::string>& args) {
  const std::string path = tempfile(input);
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  runresult r = runtool("", argv);
  std::remove(path.c_str());
  return r;
}

// bash assigns the words after the script from $0 on, so the script sees the tool as "$0" and
// `arg` as "$1".
runresult runshell(const std::string& script, const std::string& arg) {
  return runprogram({"/bin/bash", "-c", script, toolpath(), arg}, "");
}

runresult runfromnonblockingpipe(const char* program, std::string_view text) {
  int p[2];
  // O_NONBLOCK belongs to the open pipe end, not to the descriptor, so the duplicate the program
  // inherits is non-blocking too.
  check(pipe2(p, O_CLOEXEC) == 0 && fcntl(p[0], F_SETFL, O_NONBLOCK) == 0, "pipe");
  const int in = fcntl(p[0], F_DUPFD, 10);  // inherited by the program, unlike p[0]
  // Each half comes 200 ms late, so that a program reading sooner finds the pipe empty but not at
  // its end. Of 7 bytes, 3 go first and then 4.
  std::thread writer([&] {
    for (size_t half : {size_t{0}, text.size() / 2}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const size_t n = half ? text.size() - half : text.size() / 2;
      EXPECT_EQ(write(p[1], text.data() + half, n), static_cast<ssize_t>(n));
    }
    close(p[1]);
  });
  const std::string fd = std::to_string(in);
  runresult r =
      runprogram({"/bin/bash", "-c", "exec \"$0\" <&" + fd + " " + fd + "<&-", program}, "");
  // p[0] stays open until the writer is done: if the program exits early, the pipe still has a
  // reader and the writes do not fail with EPIPE.
  writer.join();
  close(in);
  close(p[0]);
  return r;
}

runresult runprogram(const std::vector<std::string>& args, std::string_view input,
                     const outputto& to) {
  int in[2], out[2] = {-1, -1}, err[2];
  check(pipe2(in, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe");
  if (!to.path) check(pipe2(out, O_CLOEXEC) == 0, "pipe");
  if (to.nonblocking && !to.path) fcntl(out[1], F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  if (to.path)
    posix_spawn_file_actions_addopen(&fa, 1, to.path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // The duplicates on 0, 1 and 2 lose the close-on-exec flag; the pipes' original descriptors keep
  // it and vanish in the program.
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // The program starts with SIGPIPE at its default, as from a shell, even
  // though this process ignores it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t pipeonly;
  sigemptyset(&pipeonly);
  sigaddset(&pipeonly, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &pipeonly);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  // The child's ends must be closed here: while this process held a write end, the loop below
  // would never see the end of that output.
  close(in[0]);
  if (out[1] >= 0) close(out[1]);
  close(err[1]);
  if (rc != 0) {  // no such program: leave no descriptor behind
    close(in[1]);
    close(err[0]);
    if (out[0] >= 0) close(out[0]);
    // posix_spawnp returns its error instead of setting errno, and the closes above may have
    // changed errno, so it is set just before check reads it.
    errno = rc;
    check(false, ("posix_spawn " + args[0]).c_str());
  }
  // A blocking write of a large input could stall this process while the child waits for its own
  // full output pipe to be drained.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  // A tool that stops reading early must not make the test die of SIGPIPE.
  signal(SIGPIPE, SIG_IGN);

  runresult r;
  size_t sent = 0;
  int infd = in[1];
  if (input.empty()) {
    close(infd);
    infd = -1;
  }
  int outfd = out[0], errfd = err[0];
  char chunk[65536];
  // Only the two outputs keep the loop going; input the program never read does not.
  while (outfd >= 0 || errfd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (outfd >= 0) fds[n++] = {outfd, POLLIN, 0};
    if (errfd >= 0) fds[n++] = {errfd, POLLIN, 0};
    if (infd >= 0) fds[n++] = {infd, POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      check(errno == EINTR, "poll");
      continue;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == infd) {
        ssize_t k = write(infd, input.data() + sent, input.size() - sent);
        if (k > 0) sent += static_cast<size_t>(k);
        if (k < 0 && errno != EAGAIN && errno != EINTR) sent = input.size();  // reader gone
        if (sent == input.size()) {
          close(infd);
          infd = -1;
        }
        continue;
      }
      // A hangup also shows up in revents; reading on takes what is left in the pipe before read
      // returns 0.
      ssize_t k = read(fd, chunk, sizeof chunk);
      if (k > 0) {
        (fd == outfd ? r.out : r.err).append(chunk, static_cast<size_t>(k));
      } else if (k == 0 || errno != EINTR) {
        close(fd);
        (fd == outfd ? outfd : errfd) = -1;
      }
    }
  }
  if (infd >= 0) close(infd);
  int ws;
  while (waitpid(pid, &ws, 0) < 0) check(errno == EINTR, "waitpid");
  // For example, SIGKILL, number 9, gives 137, as a shell reports it.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return r;
}

// mkstemp replaces the X's inside `path` itself, so the returned string names the file created.
// Removing it is left to the caller.
std::string tempfile(std::string_view contents) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/mervik-test-XXXXXX";
  int fd = mkstemp(path.data());
  check(fd >= 0, "mkstemp");
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t k = write(fd, contents.data() + done, contents.size() - done);
    check(k > 0, "write");
    done += static_cast<size_t>(k);
  }
  close(fd);
  return path;
}

terminal::terminal(bool nonblocking, const char* program) {
  if (!program) program = toolpath();
  master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0) << "no pseudo-terminal: " << std::strerror(errno);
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
    // O_NOCTTY keeps this terminal from becoming the test process's own controlling terminal.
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
  char* argv[] = {const_cast<char*>(program), nullptr};
  EXPECT_EQ(posix_spawn(&pid, program, &fa, &attr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (slave >= 0) close(slave);
  close(out[1]);
  close(err[1]);
  outfd = out[0];
  errfd = err[0];
}

// After finish, pid is -1, so a number the system may have given to another process is not killed.
terminal::~terminal() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(master);
  close(outfd);
  close(errfd);
}

void terminal::type(const std::string& keys) {
  EXPECT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// Reading byte by byte leaves whatever follows the last wanted line in the pipe for the next call.
// After 60 seconds without a byte, or at the end of the stream, the shorter text is returned.
std::string terminal::errlines(int lines) {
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

std::string terminal::finish(int& status) {
  std::string out;
  char chunk[4096];
  for (;;) {
    pollfd p{outfd, POLLIN, 0};
    if (poll(&p, 1, 60000) != 1) {
      // On this path `status` is not set and pid is kept, so the destructor still kills and reaps
      // the program.
      ADD_FAILURE() << "the tool did not end";
      return out;
    }
    ssize_t n = read(outfd, chunk, sizeof chunk);
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  pid = -1;
  status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return out;
}
