// mervik-check --fix: the layout solve in both modes on hand cases of each
// warning alone and together, on the examples, and the ways the binary
// hands the result over (a diff, the text, the file rewritten in place).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "fix.h"
#include "run.h"

namespace {

const char* checkbinary() {
  const char* env = std::getenv("MERVIK_CHECK");
  return env && *env ? env : MERVIK_CHECK_BIN;
}

std::string fixed(const std::string& input, bool compact) {
  return applyedits(input, fixlayout(input, compact));
}

// The codes a number can mend.
bool mendable(const finding& f) {
  return f.code == "page-grows" || f.code == "label-past-arrow" || f.code == "self-call-crosses" ||
         f.code == "heads-overlap" || f.code == "head-label-wide";
}

size_t mendablefindings(const std::string& input) {
  size_t n = 0;
  for (const finding& f : finddiagnostics(input).list) n += mendable(f);
  return n;
}

struct fixcase {
  std::string input, smallest, compact;
};

// Each row: the smallest change, then the narrowest layout; both check with
// no layout warning, and fixing either again changes nothing.
TEST(Fix, EachWarningAloneAndTogether) {
  const std::vector<fixcase> cases = {
      // Head boxes that overlap: the later one moves right.
      {"(a \"A\" 60)\n(b \"B\" 100)\na\n<-\nb\n<-\n", "(a \"A\" 60)\n(b \"B\" 140)\na\n<-\nb\n<-\n",
       "(a \"A\" 41)\n(b \"B\" 121)\na\n<-\nb\n<-\n"},
      // A head label wider than its box: a width is added after the x.
      {"(s \"s:A rather long server name\" 100)\ns\n<-\n",
       "(s \"s:A rather long server name\" 100 136)\ns\n<-\n",
       "(s \"s:A rather long server name\" 69 136)\ns\n<-\n"},
      // A self-call's label across the next lifeline.
      {"(a \"A\" 50)\n(b \"B\" 150)\na\n  a \"a long label beside its loop\"\n  <-\n<-\nb\n<-\n",
       "(a \"A\" 50)\n(b \"B\" 202)\na\n  a \"a long label beside its loop\"\n  <-\n<-\nb\n<-\n",
       "(a \"A\" 41)\n(b \"B\" 193)\na\n  a \"a long label beside its loop\"\n  <-\n<-\nb\n<-\n"},
      // A head box left of the page, and labels past their arrows: from the
      // margin, and between two columns with a written width kept.
      {"(a \"A\" 20 30)\n(b \"B\" 200)\na \"call\"\n  b \"a label longer than the gap\"\n  <- "
       "\"back\"\n<-\n",
       "(a \"A\" 42 30)\n(b \"B\" 200)\na \"call\"\n  b \"a label longer than the gap\"\n  <- "
       "\"back\"\n<-\n",
       "(a \"A\" 42 30)\n(b \"B\" 193)\na \"call\"\n  b \"a label longer than the gap\"\n  <- "
       "\"back\"\n<-\n"},
      // Several at once, one solve: the label's gap pushes s, which must
      // also clear c's box and hold its own label.
      {"(c \"c:Client\" 50)\n(s \"s:Server with a long name\" 100)\nc \"a rather long call label "
       "here\"\n  s \"request\"\n  <- \"ok\"\n<- \"done\"\n",
       "(c \"c:Client\" 155)\n(s \"s:Server with a long name\" 259 128)\nc \"a rather long call "
       "label here\"\n  s \"request\"\n  <- \"ok\"\n<- \"done\"\n",
       "(c \"c:Client\" 155)\n(s \"s:Server with a long name\" 259 128)\nc \"a rather long call "
       "label here\"\n  s \"request\"\n  <- \"ok\"\n<- \"done\"\n"},
      // A free text past the right edge moves in, after the columns.
      {"(a \"A\" 60)\na\n<-\n(\"a free text\" 100 5)\n",
       "(a \"A\" 60)\na\n<-\n(\"a free text\" 53 5)\n",
       "(a \"A\" 41)\na\n<-\n(\"a free text\" 34 5)\n"},
      // Nothing to mend: the smallest change is none, the narrowest moves
      // all three left, in their order; comments and blanks stay.
      {"# far apart\n(a \"A\" 60)\n(b \"B\"   300)\n# b\n(c \"C\" 0400)\na \"x\"\n  c \"far\"\n  "
       "<-\n<-\nb\n<-\n",
       "# far apart\n(a \"A\" 60)\n(b \"B\"   300)\n# b\n(c \"C\" 0400)\na \"x\"\n  c \"far\"\n  "
       "<-\n<-\nb\n<-\n",
       "# far apart\n(a \"A\" 41)\n(b \"B\"   121)\n# b\n(c \"C\" 201)\na \"x\"\n  c \"far\"\n  "
       "<-\n<-\nb\n<-\n"},
  };
  for (const fixcase& c : cases) {
    EXPECT_EQ(fixed(c.input, false), c.smallest) << c.input;
    EXPECT_EQ(fixed(c.input, true), c.compact) << c.input;
    for (const std::string& out : {c.smallest, c.compact}) {
      EXPECT_EQ(mendablefindings(out), 0u) << out;
      EXPECT_TRUE(fixlayout(out, &out == &c.compact).empty()) << out;
    }
  }
}

// What no number can mend stays, and a description that does not check
// is left alone.
TEST(Fix, LeavesWhatNoNumberMends) {
  const std::string feed = "(a \"A\\nB\" 60)\na\n<-\n";
  EXPECT_TRUE(fixlayout(feed, false).empty());
  bool stays = false;
  for (const finding& f : finddiagnostics(feed).list) stays |= f.code == "label-line-feed";
  EXPECT_TRUE(stays);
  for (const char* broken : {"(a \"A\" 10)\na\n", "(a \"A\" 10)\nb\n<-\n", ""})
    EXPECT_TRUE(fixlayout(broken, true).empty()) << broken;
}

// The examples check clean, so the smallest change is none; their
// narrowest layouts check clean too and are their own.
TEST(Fix, Examples) {
  for (const auto& e : std::filesystem::directory_iterator(MERVIK_SOURCE_DIR "/examples")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string input = s.str();
    EXPECT_TRUE(fixlayout(input, false).empty()) << e.path();
    const std::string narrow = fixed(input, true);
    EXPECT_EQ(mendablefindings(narrow), 0u) << e.path();
    EXPECT_TRUE(fixlayout(narrow, true).empty()) << e.path();
  }
}

TEST(Fix, UnifiedDiff) {
  const std::string before = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16";
  std::string after = before;
  after.replace(after.find("2\n"), 1, "two");  // lines 2 and 16: two hunks
  after.replace(after.rfind("16"), 2, "sixteen");
  EXPECT_EQ(unifieddiff(before, after, "f"),
            "--- f\n+++ f\n"
            "@@ -1,5 +1,5 @@\n 1\n-2\n+two\n 3\n 4\n 5\n"
            "@@ -13,4 +13,4 @@\n 13\n 14\n 15\n-16\n\\ No newline at end of file\n+sixteen\n"
            "\\ No newline at end of file\n");
  EXPECT_EQ(unifieddiff(before, before, "f"), "");
}

// The binary: a diff for a file, the fixed text for standard input, the
// file rewritten in place with its mode kept, and what remains on standard
// error.
TEST(Fix, Binary) {
  const std::string input = "(a \"A\" 60)\n(b \"B\" 100)\na\n<-\nb\n<-\n";
  const std::string file = tempfile(input);
  runresult r = runprogram({checkbinary(), "--fix", file}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "--- " + file + "\n+++ " + file +
                "\n@@ -1,5 +1,5 @@\n (a \"A\" 60)\n-(b \"B\" 100)\n+(b \"B\" 140)\n a\n <-\n "
                "b\n");
  EXPECT_EQ(r.err, "");

  r = runprogram({checkbinary(), "--fix", "--compact"}, input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "(a \"A\" 41)\n(b \"B\" 121)\na\n<-\nb\n<-\n");

  // What no number mends is told on standard error, the text still fixed.
  r = runprogram({checkbinary(), "--fix", "-"}, "(a \"A\\nB\" 60)\n(b \"B\" 100)\na\n<-\nb\n<-\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "(a \"A\\nB\" 60)\n(b \"B\" 140)\na\n<-\nb\n<-\n");
  EXPECT_EQ(
      r.err,
      "<stdin>:1:4: warning: the label holds a line feed, which prints as a gap, not as a new "
      "line; keep labels to one line\n");

  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  r = runprogram({checkbinary(), "--fix", "-i", file}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "(a \"A\" 60)\n(b \"B\" 140)\na\n<-\nb\n<-\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const auto dir = std::filesystem::path(file).parent_path();
  for (const auto& e : std::filesystem::directory_iterator(dir))  // no temporary file left
    EXPECT_FALSE(e.path().string().starts_with(file + ".")) << e.path();

  // Through a symbolic link, the file it leads to is rewritten.
  const std::string link = file + ".link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  r = runprogram({checkbinary(), "--fix", "--compact", "-i", link}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  std::ifstream again(file, std::ios::binary);
  std::stringstream t;
  t << again.rdbuf();
  EXPECT_EQ(t.str(), "(a \"A\" 41)\n(b \"B\" 121)\na\n<-\nb\n<-\n");
  std::filesystem::remove(link);

  // A description that does not parse is not touched; its error is told.
  const std::string broken = tempfile("(a \"A\" 60)\na\n");
  r = runprogram({checkbinary(), "--fix", "-i", broken}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, broken.size() + 19), broken + ":3:1: error: parse ");
  std::filesystem::remove(file);
  std::filesystem::remove(broken);
}

TEST(Fix, Usage) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-i"},
                                             {"--fix", "-i"},
                                             {"--compact"},
                                             {"--fix", "--output-format=json"},
                                             {"--output-format=xml"},
                                             {"--output-format"},
                                             {"--bogus"},
                                             {"--fit"},
                                             {"--fit", "0"},
                                             {"--fit=12pt"}}) {
    std::vector<std::string> argv{checkbinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    const runresult r = runprogram(argv, "(a \"A\" 60)\n");
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_NE(r.err.find("usage: mervik-check"), std::string::npos) << args[0];
  }
}

}  // namespace
