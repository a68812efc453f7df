// The rewrite in place that mervik-fmt -i and mervik-check --fix -i share,
// where it cannot be done: each program says why, ends with status 2, and
// leaves the file as it was with nothing new beside it.  (Through a symbolic
// link it succeeds; fmt_test.cc and fix_test.cc hold that.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "run.h"

namespace {

namespace fs = std::filesystem;

// Both programs change this text: the formatter puts each declaration on a
// line of its own, the check moves b clear of a's label.
const std::string before = "(a \"A\" 60) (b \"B\" 100)\na\n<-\nb\n<-\n";

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

struct program {
  std::vector<std::string> args;  // the file's name goes after these
  std::string prefix, infix;      // the message is PREFIX FILE INFIX REASON
};

struct failure {
  const char* what;
  const char* reason;
  // Makes the file to rewrite in `dir` and says how to start the program on it.
  std::vector<std::string> (*setup)(const fs::path& dir, const fs::path& file);
};

TEST(Rewrite, FailureLeavesTheFileWhole) {
  const char* fmtenv = std::getenv("MERVIK_FMT");
  const program programs[] = {
      {{fmtenv && *fmtenv ? fmtenv : MERVIK_FMT_BIN, "-i"}, "mervik-fmt: ", ": "},
      {{checkpath(), "--fix", "-i"}, "", ": error: rewrite: "},
  };
  const failure failures[] = {
      {"a write that fails: no file may grow past 0 bytes", "File too large",
       [](const fs::path&, const fs::path& file) {
         std::ofstream(file, std::ios::binary) << before;
         return std::vector<std::string>{"bash", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$@\"",
                                         "bash"};
       }},
      {"a directory that takes no new file", "Permission denied",
       [](const fs::path& dir, const fs::path& file) {
         std::ofstream(file, std::ios::binary) << before;
         fs::permissions(file, fs::perms(0644));
         fs::permissions(dir, fs::perms(0555));
         // The superuser writes anywhere; the program runs without the
         // capabilities that let it then.  It stays the owner, so it can
         // still reach the program wherever the tree was cloned.
         if (geteuid() != 0) return std::vector<std::string>{};
         return std::vector<std::string>{"setpriv",
                                         "--bounding-set=-dac_override,-dac_read_search"};
       }},
      {"a named pipe, which would become a plain file", "not a regular file",
       [](const fs::path&, const fs::path& file) {
         EXPECT_EQ(mkfifo(file.c_str(), 0644), 0);
         return std::vector<std::string>{
             "bash", "-c",   "printf %s \"$1\" >\"$2\" 2>/dev/null & shift 2; exec \"$@\"",
             "bash", before, file.string()};
       }},
  };
  for (const failure& f : failures)
    for (const program& p : programs) {
      char pattern[] = "/tmp/mervik-rewrite-XXXXXX";
      ASSERT_TRUE(mkdtemp(pattern));
      const fs::path dir = pattern, file = dir / "d.mervik";
      std::vector<std::string> args = f.setup(dir, file);
      const bool pipe = fs::is_fifo(file);
      args.insert(args.end(), p.args.begin(), p.args.end());
      args.push_back(file.string());
      const std::set<std::string> held = listing(dir);
      const runresult r = runprogram(args, "");
      const std::string what = std::string(f.what) + ", " + p.args[0];
      EXPECT_EQ(r.status, 2) << what;
      EXPECT_EQ(r.out, "") << what;
      EXPECT_EQ(r.err, p.prefix + file.string() + p.infix + f.reason + "\n") << what;
      EXPECT_EQ(listing(dir), held) << what << ": nothing left beside the file";
      if (pipe)
        EXPECT_TRUE(fs::is_fifo(file)) << what;
      else
        EXPECT_EQ(contents(file), before) << what;
      fs::permissions(dir, fs::perms(0700));
      fs::remove_all(dir);
    }
}

}  // namespace
