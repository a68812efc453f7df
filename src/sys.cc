// Writing to descriptors.
#include "sys.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace {

// After a write that took k bytes or failed: true to go on (k bytes
// written, or none yet on a descriptor that was interrupted or is
// non-blocking and full), false with `errno` set when it failed.
bool wrote(int fd, ssize_t k) {
  if (k < 0 && errno == EINTR) return true;
  if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    pollfd ready{fd, POLLOUT, 0};  // the descriptor may be non-blocking
    poll(&ready, 1, -1);
    return true;
  }
  if (k == 0) errno = EIO;
  return k > 0;
}

}  // namespace

bool writeall(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = write(fd, p, n);
    if (!wrote(fd, k)) return false;
    if (k < 0) continue;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool writeall(int fd, std::string_view a, std::string_view b) {
  while (!a.empty()) {
    iovec both[2] = {{const_cast<char*>(a.data()), a.size()},
                     {const_cast<char*>(b.data()), b.size()}};
    const ssize_t k = writev(fd, both, b.empty() ? 1 : 2);
    if (!wrote(fd, k)) return false;
    if (k < 0) continue;
    const auto n = static_cast<size_t>(k);
    if (n < a.size()) {
      a.remove_prefix(n);
    } else {
      b.remove_prefix(n - a.size());
      a = {};
    }
  }
  return writeall(fd, b.data(), b.size());
}
