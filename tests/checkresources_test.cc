// mervik-check run short of resources and in awkward surroundings: a small
// stack, too little memory to hold its input, many inputs in one run.  Every
// limit is set with `ulimit` in a shell that then becomes the check.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "expect.h"
#include "run.h"

namespace {

const std::string decl = "(a \"A\" 100)\n";

// The check on `args` (a shell word list) under `ulimit LIMIT`.
runresult checklimited(const std::string& limit, const std::string& args) {
  return runprogram({"/bin/bash", "-c", "ulimit " + limit + " && exec \"$0\" " + args, checkpath()},
                    "");
}

// mervik draws in 12 KB of stack; the check, which parses each input again
// at a parse error, needs no more than a little over that.
TEST(CheckResources, SmallStack) {
  const struct {
    std::string input, out;
    int status;
  } rows[] = {
      {decl + "a\n<-\n", "", 0},
      {decl + "a\n",
       ":3:1: error: parse error; found the end of the input, expected a name, '<-', "
       "'~', '&', '*' or a string\n",
       1},
  };
  for (const auto& r : rows) {
    const std::string path = tempfile(r.input);
    const runresult got = checklimited("-s 80", "\"" + path + "\"");
    EXPECT_EQ(got.status, r.status) << r.input << got.err;
    EXPECT_EQ(got.out.substr(0, got.out.find('\n') + 1), r.out.empty() ? "" : path + r.out);
    std::remove(path.c_str());
  }
}

}  // namespace
