// Writing to descriptors.
#include "sys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool writeall(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};  // the descriptor may be non-blocking
      poll(&ready, 1, -1);
      continue;
    }
    if (k <= 0) {
      if (k == 0) errno = EIO;
      return false;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}
