// writeall against a pipe that takes a few kilobytes at a time: a reader
// that keeps it full, a descriptor left non-blocking, writes cut short by a
// signal, and the errors a write can end in.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "sys.h"

namespace {

std::string pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) % 251);
  return s;
}

void onalarm(int) {}

// What a slow reader gets from a pipe of one page while `write` fills it:
// with `interrupted`, a signal arrives every fifth of a millisecond and cuts
// the blocked writes short; with `nonblocking`, the descriptor is full again
// and again.
std::string throughpipe(bool nonblocking, bool interrupted, const std::string& a,
                        const std::string& b, bool& wrote) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETPIPE_SZ, 4096);
  if (nonblocking) fcntl(ends[1], F_SETFL, O_NONBLOCK);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, nullptr);  // the reader never takes it
  std::string got;
  std::thread reader([&] {
    char chunk[1000];
    for (int reads = 1;; ++reads) {
      const ssize_t k = read(ends[0], chunk, sizeof chunk);
      if (k <= 0) break;
      got.append(chunk, static_cast<size_t>(k));
      if (reads % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
  struct sigaction act = {}, old = {};
  act.sa_handler = onalarm;  // no SA_RESTART: the write returns early
  sigaction(SIGALRM, &act, &old);
  const itimerval every{{0, 200}, {0, 200}}, off{};
  if (interrupted) setitimer(ITIMER_REAL, &every, nullptr);
  wrote = writeall(ends[1], a, b);
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  close(ends[1]);
  reader.join();
  close(ends[0]);
  return got;
}

TEST(Sys, WriteallTakesBothBuffersWholeAndInOrder) {
  const struct {
    size_t a, b;
  } sizes[] = {{0, 0}, {0, 5000}, {5000, 0}, {1, 70000}, {70000, 1}, {4096, 4096}, {90000, 60000}};
  for (const bool nonblocking : {false, true})
    for (const bool interrupted : {false, true})
      for (const auto& s : sizes) {
        const std::string a = pattern(s.a, 1), b = pattern(s.b, 2);
        bool wrote = false;
        const std::string got = throughpipe(nonblocking, interrupted, a, b, wrote);
        EXPECT_TRUE(wrote);
        EXPECT_TRUE(got == a + b) << "a " << s.a << ", b " << s.b
                                  << (nonblocking ? ", non-blocking" : "")
                                  << (interrupted ? ", interrupted" : "") << ": " << got.size()
                                  << " bytes came";
      }
}

// False with the reason in errno, from either buffer's write.
TEST(Sys, WriteallFailures) {
  const std::string many(100000, 'x');
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  errno = 0;
  EXPECT_FALSE(writeall(ends[1], "ab", many));
  EXPECT_EQ(errno, EPIPE);
  errno = 0;
  EXPECT_FALSE(writeall(ends[1], std::string_view{}, "b"));
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
  sigaction(SIGPIPE, &old, nullptr);

  const int full = open("/dev/full", O_WRONLY);
  if (full >= 0) {
    errno = 0;
    EXPECT_FALSE(writeall(full, many, many));
    EXPECT_EQ(errno, ENOSPC);
    close(full);
  }
  errno = 0;
  EXPECT_FALSE(writeall(ends[1], "a", "b"));  // closed above
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
