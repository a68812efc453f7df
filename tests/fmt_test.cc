// mervik-fmt: the canonical layout case by case, the refusals, the command
// line's modes on the real binary, and on every example, golden input and
// re-spaced description that the formatted text draws byte for byte as the
// original does and formats to itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "format.h"
#include "outline.h"
#include "run.h"

namespace {

std::string fmtpath() {
  const char* env = std::getenv("MERVIK_FMT");
  return env && *env ? env : MERVIK_FMT_BIN;
}

std::string readfile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct layoutcase {
  const char* what;
  std::string in, out;
};

TEST(Fmt, CanonicalLayout) {
  const layoutcase cases[] = {
      {"nesting: each body one level deeper, each reply with its call",
       "(a \"A\" 50)(b \"B\" 150 100)\na \"x\" b\n\"y\" <- \"z\" <-",
       "(a \"A\" 50)\n(b \"B\" 150 100)\na \"x\"\n  b \"y\"\n  <- \"z\"\n<-\n"},
      {"declarations in one form: no blanks inside the parentheses",
       "( a\t\"A\"   50  0 )\n&\n(  \"t\" 1 2 )", "(a \"A\" 50 0)\n&\n(\"t\" 1 2)\n"},
      {"creating calls and deletes keep the sign on the name; one spacer per line",
       "(c \"c\" 50)(j \"j\" 200)\nc * j \"new\" <- ~ j \"bye\" & & <-",
       "(c \"c\" 50)\n(j \"j\" 200)\nc\n  *j \"new\"\n  <-\n  ~j \"bye\"\n  &\n  &\n<-\n"},
      {"comments stay in column 1 where they are; blank lines shrink to one",
       "# head\n\n\n(a \"A\" 50)\n   a\n# inside\n\n      <-\n# tail\n",
       "# head\n\n(a \"A\" 50)\na\n# inside\n\n<-\n# tail\n"},
      {"a comment between a callee and its label breaks the line, which goes on deeper",
       "(a \"A\" 50)\na\n# why\n\"x\" <-", "(a \"A\" 50)\na\n# why\n  \"x\"\n<-\n"},
      {"a string over several lines is kept as written, escapes and all",
       "(a \"A\" 50) a \"two\n  lines \\\" \\n\" <-",
       "(a \"A\" 50)\na \"two\n  lines \\\" \\n\"\n<-\n"},
      {"Windows line ends become line feeds, in comments too", "# c\r\n(a \"A\" 50)\r\na\r\n<-\r\n",
       "# c\n(a \"A\" 50)\na\n<-\n"},
      {"the byte-order mark stays in front", "\xef\xbb\xbf# c\n(a \"A\" 50) & ",
       "\xef\xbb\xbf# c\n(a \"A\" 50)\n&\n"},
      {"nothing but comments and blanks", "\n\n# only\n\n", "# only\n"},
      {"empty", "", ""},
      {"undeclared names are formatted: they parse", "a <-", "a\n<-\n"},
  };
  for (const layoutcase& c : cases) {
    const formatted f = formatdescription(c.in);
    ASSERT_TRUE(f.ok) << c.what << ": " << f.error;
    EXPECT_EQ(f.text, c.out) << c.what;
    EXPECT_EQ(formatdescription(f.text).text, f.text) << c.what << ": formats to itself";
  }
}

TEST(Fmt, RefusesWhatItWouldChange) {
  const struct {
    std::string in, error;
    size_t at;
  } cases[] = {
      {"(a \"A\" 50)\na \"x\"\n", "parse error", 17},
      {"(a \"A\" 50)\na \"open", "eof in string constant", 13},
      {"(a \"A\" 50) a <- ;", "the byte 0x3b belongs to no token, and would be lost", 16},
      {"(a \"A\" 50) a <- # \"x\"", "'#' outside the first column is no comment, and would be lost",
       16},
      {"(a \"A\" 50)\r a <-", "the byte 0x0d belongs to no token, and would be lost", 10},
  };
  for (const auto& c : cases) {
    const formatted f = formatdescription(c.in);
    EXPECT_FALSE(f.ok) << c.in;
    EXPECT_EQ(f.error, c.error) << c.in;
    EXPECT_EQ(f.errorat, c.at) << c.in;
  }
}

TEST(Fmt, CommandLine) {
  const std::string messy = "(a \"A\" 50) a\n<-\n", tidy = "(a \"A\" 50)\na\n<-\n";
  const std::string bad = "(a \"A\" 50)\na \"x\"\n";
  // Printing, on standard input and from a file.
  runresult r = runprogram({fmtpath()}, messy);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, tidy);
  // --check: the name of each file to format, status 1; 0 when all are.
  const std::string m = tempfile(messy), t = tempfile(tidy);
  r = runprogram({fmtpath(), "--check", t, m}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, m + "\n");
  EXPECT_EQ(runprogram({fmtpath(), "--check", t}, "").status, 0);
  // -d: a unified diff, and the file as it was.
  r = runprogram({fmtpath(), "-d", m}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--- a/" + m + "\n+++ b/" + m + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-(a \"A\" 50) a\n+(a \"A\" 50)\n+a\n"), std::string::npos) << r.out;
  EXPECT_EQ(readfile(m), messy);
  // -i: written back, keeping the file's mode.
  std::filesystem::permissions(m, std::filesystem::perms(0640));
  r = runprogram({fmtpath(), "-i", m}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readfile(m), tidy);
  EXPECT_EQ(std::filesystem::status(m).permissions(), std::filesystem::perms(0640));
  // Through a symbolic link: the file it names changes, the link stays.
  const std::string target = tempfile(messy), link = target + ".link";
  std::filesystem::create_symlink(target, link);
  EXPECT_EQ(runprogram({fmtpath(), "-i", link}, "").status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readfile(target), tidy);
  std::filesystem::remove(link);
  // A description that does not parse: the check's error, status 2, the file untouched.
  const std::string b = tempfile(bad);
  r = runprogram({fmtpath(), "-i", b}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, b +
                       ":3:1: error: parse error; found the end of the input, expected a name, "
                       "'<-', '~', '&' or '*'\n" +
                       b +
                       ":2:1: note: this call of 'a' has no '<-'; every call needs its own\n"
                       "mervik-fmt: " +
                       b +
                       ": left as it is: it is formatted only when it parses and every byte is a "
                       "token's\n");
  EXPECT_EQ(readfile(b), bad);
  // Usage and unreadable files.
  EXPECT_EQ(runprogram({fmtpath(), "-x"}, "").status, 2);
  EXPECT_EQ(runprogram({fmtpath(), "-i"}, "").status, 2);
  r = runprogram({fmtpath(), "/nonexistent/d.mervik"}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "mervik-fmt: /nonexistent/d.mervik: No such file or directory\n");
}

// Standard input on a pipe that another process left non-blocking: the
// formatter waits for the text, at first and between its two halves, as
// mervik does, instead of taking "no data yet" for a failed read.
TEST(Fmt, NonBlockingStandardInput) {
  const runresult r = runfromnonblockingpipe(fmtpath().c_str(), "(a \"A\" 50) a\n<-\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "(a \"A\" 50)\na\n<-\n");
}

// Typed on a terminal, the text ends at the first ^D at the start of a line.
TEST(Fmt, TerminalInputEndsAtOneEndOfFile) {
  const std::string program = fmtpath();
  terminal t(false, program.c_str());
  t.type("(a \"A\" 50) a\n<-\n\x04");
  int status = -1;
  EXPECT_EQ(t.finish(status), "(a \"A\" 50)\na\n<-\n");
  EXPECT_EQ(status, 0);
}

// The formatted text draws as the original does, to the byte, and formats to itself.
void expectexact(const std::string& what, const std::string& bytes) {
  const formatted f = formatdescription(bytes);
  ASSERT_TRUE(f.ok) << what << ": " << f.error;
  EXPECT_EQ(formatdescription(f.text).text, f.text) << what << ": formats to itself";
  const runresult before = runtool(bytes), after = runtool(f.text);
  EXPECT_EQ(after.status, before.status) << what;
  EXPECT_EQ(after.out, before.out) << what << ": draws the same";
}

std::vector<std::filesystem::path> descriptions() {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path root = MERVIK_SOURCE_DIR;
  for (const char* dir : {"examples", "tests/golden"})
    for (const auto& e : std::filesystem::directory_iterator(root / dir))
      if (e.path().extension() == ".mervik" || e.path().extension() == ".txt")
        out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Fmt, ExamplesAndGoldenInputsStayExact) {
  for (const auto& p : descriptions()) {
    const std::string bytes = readfile(p);
    const formatted f = formatdescription(bytes);
    if (!f.ok) {  // only the stray byte of the undeclared case is refused
      EXPECT_EQ(p.filename(), "undeclared.txt") << f.error;
      continue;
    }
    expectexact(p.string(), bytes);
  }
}

// The tokens of every example joined by random blanks: the same drawing,
// and the same formatted text as the example without its comments.
TEST(Fmt, RespacedDescriptionsFormatAlike) {
  std::mt19937 rng(20);
  const char* const blanks[] = {" ", "\t", "\n", "  \n\t"};
  for (const auto& p : descriptions()) {
    const std::string bytes = readfile(p);
    const outline o = readoutline(bytes);
    if (!o.parsed || !o.skipped.empty()) continue;
    std::string plain, random;
    for (const lexeme& l : o.tokens) {
      const std::string t = bytes.substr(l.from, l.to - l.from);
      plain += t + " ";
      random += t + blanks[std::uniform_int_distribution<int>(0, 3)(rng)];
    }
    expectexact(p.string() + " re-spaced", random);
    EXPECT_EQ(formatdescription(random).text, formatdescription(plain).text) << p;
  }
}

// Comment lines and blank lines between any two tokens of every example:
// the same drawing, a text that formats to itself, every comment kept, in
// its order, in the first column.
TEST(Fmt, CommentsBetweenAnyTokensStayExact) {
  std::mt19937 rng(21);
  const char* const gaps[] = {" ", "\n", "\n# a note (\"<-\n", "\n\n# two\n\n\n", "\t\n#\n  "};
  for (const auto& p : descriptions()) {
    const std::string bytes = readfile(p);
    const outline o = readoutline(bytes);
    if (!o.parsed || !o.skipped.empty()) continue;
    std::string text, comments;
    for (const lexeme& l : o.tokens) {
      const std::string gap = gaps[std::uniform_int_distribution<int>(0, 4)(rng)];
      text += bytes.substr(l.from, l.to - l.from) + gap;
      for (size_t at = gap.find('#'); at != std::string::npos; at = gap.find('#', at + 1))
        comments += gap.substr(at, gap.find('\n', at) - at) + "\n";
    }
    expectexact(p.string() + " with comments", text);
    std::string kept;
    const std::string f = formatdescription(text).text;
    for (size_t at = 0; at < f.size(); at = f.find('\n', at) + 1) {
      if (f[at] == '#') kept += f.substr(at, f.find('\n', at) + 1 - at);
      if (f.find('\n', at) == std::string::npos) break;
    }
    EXPECT_EQ(kept, comments) << p;
  }
}

}  // namespace
