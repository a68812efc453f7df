// Runs the drawing of one description with two printing pens, each in a
// child process of its own as the tool would run it, and compares the two
// documents as they stream, with their exit statuses: a document of any
// size is compared without being held whole.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "draw.h"
#include "eps.h"
#include "lexer.h"
#include "parser.h"

/// What the tool's driver does with the description in `path`, drawing with
/// the pen `P`, its document on `fd`; never returns.
template <class P>
[[noreturn]] void drawchild(const std::string& path, int fd, void (*before)()) {
  dup2(fd, STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDERR_FILENO);
  outcapture(nullptr);
  lexreset();
  yyin = std::fopen(path.c_str(), "r");
  if (!yyin || yyparse() != 0) _exit(1);
  bool undeclared = false;
  for (object* o = objtable; o; o = o->symnext) {
    undeclared = undeclared || o->state == 0;
    o->state = undecided;
  }
  if (undeclared) _exit(1);
  setinitialstates(diagram->actions);
  for (object* o = objtable; o; o = o->symnext)
    if (o->state == undecided) o->state = IDLE;
  if (before) before();
  drawwith<P>(measurepage());
  outclose();
  _exit(0);
}

template <class P>
pid_t startpen(const std::string& path, int& readfd, void (*before)()) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  std::fflush(nullptr);  // nothing of the test's own output goes to the child's
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    drawchild<P>(path, fds[1], before);
  }
  close(fds[1]);
  readfd = fds[0];
  return pid;
}

struct pencomparison {
  bool same = true;
  size_t bytes = 0;  // compared, and equal, before the first difference
  int status[2]{};
  std::string sample[2];  // from the first difference on, a few hundred bytes each
};

/// The documents of pens A and B for the description in `path`; `beforeb`,
/// when given, runs in B's process before it draws.
template <class A, class B>
pencomparison comparepens(const std::string& path, void (*beforeb)() = nullptr) {
  pencomparison r;
  int fd[2];
  const pid_t pid[2] = {startpen<A>(path, fd[0], nullptr), startpen<B>(path, fd[1], beforeb)};
  std::string held[2];  // read from one and not yet from the other
  bool reading[2] = {true, true};
  char buf[1 << 16];
  while (reading[0] || reading[1]) {
    pollfd p[2];
    nfds_t n = 0;
    int which[2];
    for (int k = 0; k < 2; ++k)
      if (reading[k]) {
        p[n] = {fd[k], POLLIN, 0};
        which[n++] = k;
      }
    if (poll(p, n, -1) < 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int k = which[i];
      const ssize_t got = read(fd[k], buf, sizeof buf);
      if (got <= 0) {
        reading[k] = false;
        continue;
      }
      if (r.same) held[k].append(buf, static_cast<size_t>(got));
    }
    if (!r.same) continue;  // drain the rest
    const size_t common = std::min(held[0].size(), held[1].size());
    size_t at = 0;
    while (at < common && held[0][at] == held[1][at]) ++at;
    if (at < common || (!reading[0] && !reading[1] && held[0].size() != held[1].size()) ||
        (!reading[0] && held[1].size() > held[0].size()) ||
        (!reading[1] && held[0].size() > held[1].size())) {
      r.same = false;
      r.bytes += at;
      for (int k = 0; k < 2; ++k) r.sample[k] = held[k].substr(at, 300);
      continue;
    }
    r.bytes += common;
    held[0].erase(0, common);
    held[1].erase(0, common);
  }
  for (int k = 0; k < 2; ++k) {
    close(fd[k]);
    int how = 0;
    waitpid(pid[k], &how, 0);
    r.status[k] = WIFEXITED(how) ? WEXITSTATUS(how) : 128 + WTERMSIG(how);
  }
  return r;
}
