// Replacing a file, the rewrite in place of the formatter and the check.  It
// is an object of its own so that mervik, which never rewrites a file and
// links sys.cc for `writeall`, does not carry it and its imports.
#include "sys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

const char* replacefile(const char* path, std::string_view text) {
  const std::unique_ptr<char, void (*)(void*)> real(realpath(path, nullptr), std::free);
  struct stat old;
  if (!real || stat(real.get(), &old) != 0) return std::strerror(errno);
  // A pipe or a device would turn into a plain file under its name, and
  // whoever reads it would never see the text.
  if (!S_ISREG(old.st_mode)) return "not a regular file";
  std::string temp = std::string(real.get()) + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return std::strerror(errno);
  bool ok = fchmod(fd, old.st_mode & 07777) == 0 && writeall(fd, text.data(), text.size()) &&
            fsync(fd) == 0;
  ok = close(fd) == 0 && ok;  // some file systems report a failed store only here
  if (ok && std::rename(temp.c_str(), real.get()) == 0) return nullptr;
  const int why = errno;
  unlink(temp.c_str());
  return std::strerror(why);
}
