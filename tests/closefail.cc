// Loaded with LD_PRELOAD into the tool: closing standard output fails with
// "Disk quota exceeded", as on a network file system that stores the data
// only when the file is closed.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

extern "C" int close(int fd) {
  static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
  const int rc = next(fd);
  if (fd != STDOUT_FILENO || rc != 0) return rc;
  errno = EDQUOT;
  return -1;
}
