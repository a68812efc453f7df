// mervik-fmt's driver: formats each file named, or standard input, and
// prints the result, writes it back (-i), shows what would change (-d) or
// only tells whether anything would (--check).  Status 0 when all went
// well, 1 when --check found a file to format, 2 when an input could not be
// read, written or formatted.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check.h"
#include "format.h"
#include "lexer.h"
#include "sys.h"

extern char** environ;

// Like the check, the formatter parses more than once in one process and
// drops each model; the sanitizer build's leak checker would report that.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

enum class mode { print, inplace, diff, check };

// Reads all of `in` onto `bytes` with the scanner's own read, which waits
// on an input that another process left non-blocking.
bool readwhole(std::FILE* in, std::string& bytes) {
  char block[1 << 16];
  for (;;) {
    size_t n;
    if (!readwaiting(in, block, sizeof block, n)) return false;
    if (n == 0) return true;
    bytes.append(block, n);
  }
}

void complain(std::string_view name, const char* what) {
  std::fprintf(stderr, "mervik-fmt: %.*s: %s\n", static_cast<int>(name.size()), name.data(), what);
}

// Why a description is refused: the check's errors and their notes, where
// it finds one, and otherwise the formatter's own reason at its place.
void refuse(std::string_view name, std::string_view bytes, const formatted& f) {
  const checkresult r = checkdescription(bytes, name);
  bool any = false, keep = false;
  for (size_t at = 0; at < r.lines.size();) {
    size_t nl = r.lines.find('\n', at);
    if (nl == std::string::npos) nl = r.lines.size() - 1;
    const std::string_view line = std::string_view(r.lines).substr(at, nl + 1 - at);
    // A line is "NAME:LINE:COL: KIND: TEXT"; the kind follows the name's position.
    const std::string_view after = line.substr(std::min(line.size(), name.size()));
    if (after.find(": error: ") != std::string_view::npos)
      keep = true;
    else if (after.find(": note: ") == std::string_view::npos)
      keep = false;
    if (keep && f.error.find("parse") != std::string::npos) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      any = true;
    }
    at = nl + 1;
  }
  if (!any) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < f.errorat && i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    std::fprintf(stderr, "%.*s:%zu:%zu: error: %s\n", static_cast<int>(name.size()), name.data(),
                 line, col, f.error.c_str());
  }
  complain(name, "left as it is: it is formatted only when it parses and every byte is a token's");
}

// A unified diff from `before` to `after` through diff(1), each side in a
// temporary file, labelled with the name.
bool showdiff(std::string_view name, std::string_view before, std::string_view after) {
  const char* dir = std::getenv("TMPDIR");
  const std::string base = std::string(dir && *dir ? dir : "/tmp") + "/mervik-fmt-";
  std::string a = base + "a.XXXXXX", b = base + "b.XXXXXX";
  const int fa = mkstemp(a.data()), fb = mkstemp(b.data());
  bool ok = fa >= 0 && fb >= 0 && writeall(fa, before.data(), before.size()) &&
            writeall(fb, after.data(), after.size());
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  if (ok) {
    std::fflush(stdout);
    const std::string la = "a/" + std::string(name), lb = "b/" + std::string(name);
    const char* argv[] = {"diff",     "-u",      "--label", la.c_str(), "--label",
                          lb.c_str(), a.c_str(), b.c_str(), nullptr};
    pid_t pid;
    int status = 0;
    ok = posix_spawnp(&pid, "diff", nullptr, nullptr, const_cast<char**>(argv), environ) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
  }
  if (fa >= 0) unlink(a.c_str());
  if (fb >= 0) unlink(b.c_str());
  return ok;
}

// One input; returns the status it ends with.
int formatfile(const char* path, mode m) {
  const std::string_view name = path ? path : "<stdin>";
  std::string bytes;
  std::FILE* in = path ? std::fopen(path, "r") : stdin;
  const bool got = in && readwhole(in, bytes);
  if (!got) complain(name, std::strerror(errno));
  if (in && path) std::fclose(in);
  if (!got) return 2;
  const formatted f = formatdescription(bytes);
  if (!f.ok) {
    refuse(name, bytes, f);
    return 2;
  }
  const bool same = f.text == bytes;
  switch (m) {
    case mode::print:
      if (!writeall(1, f.text.data(), f.text.size())) {
        complain(name, "cannot write the formatted text");
        return 2;
      }
      return 0;
    case mode::check:
      if (same) return 0;
      std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
      return 1;
    case mode::diff:
      if (same) return 0;
      if (!showdiff(name, bytes, f.text)) {
        complain(name, "no diff: the temporary files or diff(1) failed");
        return 2;
      }
      return 0;
    case mode::inplace:
      if (same) return 0;
      if (const char* why = replacefile(path, f.text)) {
        complain(name, why);
        return 2;
      }
      return 0;
  }
  return 0;
}

int usage() {
  std::fputs("usage: mervik-fmt [-i | -d | --check] [FILE...]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  mode m = mode::print;
  int first = 1;
  for (; first < argc && argv[first][0] == '-' && argv[first][1] != '\0'; ++first) {
    const std::string_view a = argv[first];
    if (a == "--") {
      ++first;
      break;
    }
    if (a == "-i")
      m = mode::inplace;
    else if (a == "-d")
      m = mode::diff;
    else if (a == "--check")
      m = mode::check;
    else
      return usage();
  }
  if (first == argc && m == mode::inplace) {
    std::fputs("mervik-fmt: -i needs a file to write back to\n", stderr);
    return 2;
  }
  int status = 0;
  if (first == argc) status = formatfile(nullptr, m);
  for (int i = first; i < argc; ++i) status = std::max(status, formatfile(argv[i], m));
  if (std::fflush(stdout) != 0) {
    std::perror("mervik-fmt: write");
    return 2;
  }
  return status;
}
