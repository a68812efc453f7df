// Starting the real mervik binary, in every way the tests need: with its
// input on standard input or in a file, with standard output on a pipe
// (blocking or not) or a file, from a shell line for pipelines and closed
// streams, and with a pseudo-terminal as its standard input.  Every test that
// runs the tool goes through here.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

struct runresult {
  int status = -1;  // exit status, or 128 + signal number when killed
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

/// The path of the binary under test: $MERVIK when set, else the build's.
const char* toolpath();

/// The path of mervik-check under test: $MERVIK_CHECK when set, else the
/// build's.
const char* checkpath();

/// Where `runprogram` sends the program's standard output.
struct outputto {
  const char* path = nullptr;  // this file instead of `runresult::out`
  bool nonblocking = false;    // a pipe whose writing end is left non-blocking
};

/// Runs the tool with `args`, feeding `input` on standard input.
runresult runtool(std::string_view input, const std::vector<std::string>& args = {});

/// Runs the tool on `input` written to a temporary file, named as its first
/// argument before `args`; large inputs go faster that way.
runresult runfile(std::string_view input, const std::vector<std::string>& args = {});

/// Runs `script` under bash with the tool's path as $0 and `arg` as $1, for
/// redirections and pipelines: "\"$0\" \"$1\" >/dev/full".
runresult runshell(const std::string& script, const std::string& arg = "");

/// Runs the program `args[0]` (looked up in PATH when it has no slash) with
/// the arguments after it, feeding `input`.
runresult runprogram(const std::vector<std::string>& args, std::string_view input,
                     const outputto& out = {});

/// Runs `program` with its standard input on a pipe whose reading end is
/// non-blocking, as another process may leave it, and writes `text` there in
/// two halves, each after a pause, so that the program finds no data at first
/// and again between them.
runresult runfromnonblockingpipe(const char* program, std::string_view text);

/// Writes `contents` to a fresh temporary file and returns its path.
std::string tempfile(std::string_view contents);

/// The tool (or `program`) with its standard input on a pseudo-terminal, in
/// a session of its own, and its standard output and error on pipes.  A
/// failure to set it up fails the test.
class terminal {
 public:
  /// With `nonblocking`, the terminal is opened non-blocking, as a shell may
  /// leave it; the tool's standard input shares that open file.
  explicit terminal(bool nonblocking = false, const char* program = nullptr);
  ~terminal();  // a tool that a failed test left waiting is killed
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  /// Types `keys` on the terminal.
  void type(const std::string& keys);

  /// Standard error up to and including its next `lines` line feeds.  It
  /// waits up to a minute for each byte, so a tool that holds its reports
  /// back fails instead of passing by chance.
  std::string errlines(int lines);

  /// Waits for the tool to end and returns its whole standard output; sets
  /// `status` as `runresult::status`.  A tool still waiting for input a
  /// minute later fails the test.
  std::string finish(int& status);

 private:
  int master = -1, outfd = -1, errfd = -1;
  pid_t pid = -1;
};
