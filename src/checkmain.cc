// mervik-check's driver: checks each file named on the command line, or
// standard input when there is none, each to its end, and ends with the
// worst status of them all.
#include <cstdio>
#include <cstring>

#include "check.h"
#include "describe.h"

// Like mervik, the check frees no model; unlike mervik it reads several in
// one process (every input, and each input again to learn what could stand
// at a parse error) and drops each for the next, which the sanitizer build's
// leak checker would report.  Everything else it checks as usual.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  int status = 0;
  auto one = [&status](const char* path) {
    const checkresult r = checkfile(path, stdout);
    std::fwrite(r.lines.data(), 1, r.lines.size(), stdout);
    if (r.status > status) status = r.status;
  };
  if (argc > 1 && std::strcmp(argv[1], "--describe") == 0) {
    status = describemain(argc > 2 ? argv[2] : nullptr);
  } else {
    if (argc < 2) one(nullptr);
    for (int i = 1; i < argc; ++i) one(argv[i]);
  }
  // A report that did not reach its file is a failure, however clean the
  // descriptions: a write that failed mid-way leaves the stream's error flag
  // even when the last flush has nothing left to write, and some file
  // systems report only at close.
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (std::fclose(stdout) != 0 || lost) {
    std::perror("write");
    return 2;
  }
  return status;
}
