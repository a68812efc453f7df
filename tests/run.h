// Runs the real mervik binary on an input, for tests that judge whole runs:
// exit status, standard output and standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct runresult {
  int status = -1;  // exit status, or 128 + signal number when killed
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

/// The path of the binary under test.
const char* toolpath();

/// Runs the tool with `args`, feeding `input` on standard input.
runresult runtool(std::string_view input, const std::vector<std::string>& args = {});

/// Runs the program at `path` the same way; `args` follow its name.
runresult runprogram(const char* path, const std::vector<std::string>& args,
                     std::string_view input = {});

/// Writes `contents` to a fresh temporary file and returns its path.
std::string tempfile(std::string_view contents);
