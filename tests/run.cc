#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

const char* toolpath() {
  const char* env = std::getenv("MERVIK");
  return env && *env ? env : MERVIK_BIN;
}

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

runresult runtool(std::string_view input, const std::vector<std::string>& args) {
  std::vector<std::string> argv{toolpath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runprogram(argv, input);
}

runresult runprogram(const std::vector<std::string>& args, std::string_view input,
                     const char* outpath) {
  int in[2], out[2] = {-1, -1}, err[2];
  check(pipe2(in, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0, "pipe");
  if (!outpath) check(pipe2(out, O_CLOEXEC) == 0, "pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  if (outpath)
    posix_spawn_file_actions_addopen(&fa, 1, outpath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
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
  close(in[0]);
  if (out[1] >= 0) close(out[1]);
  close(err[1]);
  if (rc != 0) {  // no such program: leave no descriptor behind
    close(in[1]);
    close(err[0]);
    if (out[0] >= 0) close(out[0]);
    errno = rc;
    check(false, ("posix_spawn " + args[0]).c_str());
  }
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
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return r;
}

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
