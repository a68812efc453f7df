// The floors that bench/run sets mervik against: what writing a document's
// bytes costs at all.
//
//   floor write N    writes N bytes from one 64 KB buffer to standard output
//   floor copy FILE  reads FILE's bytes (in the page cache after mervik wrote
//                    them) into one 64 KB buffer and writes them to standard
//                    output
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char buffer[1 << 16];

bool writeall(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = write(STDOUT_FILENO, p, n);
    if (k < 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
    std::memset(buffer, 'x', sizeof buffer);
    for (unsigned long long left = std::strtoull(argv[2], nullptr, 10); left > 0;) {
      const size_t n = left < sizeof buffer ? static_cast<size_t>(left) : sizeof buffer;
      if (!writeall(buffer, n)) return 2;
      left -= n;
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "copy") == 0) {
    const int fd = open(argv[2], O_RDONLY);
    if (fd < 0) return 2;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;)
      if (n < 0 || !writeall(buffer, static_cast<size_t>(n))) return 2;
    return 0;
  }
  std::fputs("usage: floor write N | floor copy FILE\n", stderr);
  return 2;
}
