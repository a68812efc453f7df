// Seeded random descriptions, valid ones and mangled ones, each run through
// the real binary from a file and from standard input.  Whatever the input,
// a run must end in one of the tool's statuses with output that matches it.
//
// MERVIK_STRESS_COUNT sets how many descriptions each case generates, and
// MERVIK_COMPARE_COUNT how many mervik-check is compared on (the sanitizer
// build runs fewer); MERVIK_STRESS_SEED starts from another seed, and a
// failure prints the setting and test filter that replay it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "check.h"
#include "diagnostic.h"
#include "draw.h"
#include "fix.h"
#include "parser.h"
#include "pens.h"
#include "rows.h"
#include "run.h"

namespace {

int envnumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// Builds descriptions that the tool must draw without complaint: every
// object that a row calls exists at that moment, an object that does not
// exist yet is brought in only by a creating call, and only objects that
// execute nothing are deleted.
class generator {
 public:
  explicit generator(unsigned seed) : rng(seed) {}

  // The description as tokens; joined with random blanks and comments.
  std::vector<std::string> description() {
    tokens.clear();
    const int n = pick(1, 6);
    objs.assign(n, {});
    for (int i = n - 1; i >= 0; --i) {  // declared last first, like the columns
      objs[i].exists = chance(4, 5);
      std::string decl = "(" + name(i) + " " + label() + " " + std::to_string(pick(0, 900));
      if (chance(1, 2)) decl += " " + std::to_string(pick(0, 200));
      split(decl + ")");
    }
    const size_t declared = tokens.size();
    budget = pick(0, 40);
    actions(-1, 0);
    if (chance(1, 3)) {
      if (tokens.size() == declared) tokens.push_back("&");  // free texts follow an action
      for (int k = pick(1, 3); k > 0; --k)
        split("(" + label() + " " + std::to_string(pick(0, 500)) + " " +
              std::to_string(pick(0, 500)) + ")");
    }
    return tokens;
  }

  std::string join(const std::vector<std::string>& t) {
    std::string s;
    if (chance(1, 4)) s += "# generated\n";
    for (const std::string& tok : t) {
      s += tok;
      switch (pick(0, 9)) {
        case 0: s += "\n"; break;
        case 1: s += "\t"; break;
        case 2: s += "\n# note (\"<-\n"; break;
        default: s += " ";
      }
    }
    return s;
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(int num, int den) { return pick(1, den) <= num; }

 private:
  struct obj {
    bool exists;  // has a head box and a lifeline now
    int active;   // calls it executes
  };

  std::mt19937 rng;
  std::vector<std::string> tokens;
  std::vector<obj> objs;
  int budget = 0;  // actions still to write

  static std::string name(int i) { return "o" + std::to_string(i); }

  std::string label() {
    static const char* const labels[] = {
        "\"\"",        "\"go\"",      "\"x(y)\"",   "\"a\\\\b\"", "\"q\\\"q\"",
        "\"two\\nl\"", "\"caf\xe9\"", "\"tab\\t\"", "\"#(\"",     "\"<-\"",
    };
    return labels[pick(0, 9)];
  }

  // A written declaration or free text, cut into its tokens.
  void split(const std::string& text) {
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (quoted) {
        cur += c;
        if (c == '\\') cur += text[++i];
        if (c == '"') quoted = false;
        continue;
      }
      if (c == '"') {
        quoted = true;
        cur += c;
      } else if (c == '(' || c == ')' || c == ' ') {
        if (!cur.empty()) tokens.push_back(cur);
        cur.clear();
        if (c != ' ') tokens.emplace_back(1, c);
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) tokens.push_back(cur);
  }

  // An action list inside a call of `caller` (-1 at top level).
  void actions(int caller, int depth) {
    while (budget > 0 && !chance(1, 4)) {
      --budget;
      const int o = pick(0, static_cast<int>(objs.size()) - 1);
      const int kind = pick(0, 9);
      if (kind == 0) {
        tokens.push_back("&");
      } else if (kind == 1 && objs[o].exists && objs[o].active == 0) {
        tokens.push_back("~");
        tokens.push_back(name(o));
        if (chance(1, 2)) tokens.push_back(label());
        objs[o].exists = false;
      } else if (depth < 12) {
        const int callee = kind == 2 && caller >= 0 ? caller : o;  // self-calls
        if (!objs[callee].exists) {
          tokens.push_back("*");
          objs[callee].exists = true;
        } else if (chance(1, 10)) {
          tokens.push_back("*");  // creating an object that exists draws a plain call
        }
        tokens.push_back(name(callee));
        if (chance(2, 3)) tokens.push_back(label());
        ++objs[callee].active;
        actions(callee, depth + 1);
        --objs[callee].active;
        tokens.push_back("<-");
        if (chance(2, 3)) tokens.push_back(label());
      }
    }
  }
};

// Ways to spoil a valid description.
// UNCREATE drops every "*", so that deleted and not yet created objects get
// plain calls, the way to a lifeline error.
enum mutation { NONE, DROP, DOUBLE, SWAP, STRAY, TRUNCATE, UNCREATE };

std::string mutate(generator& g, std::vector<std::string> t, mutation m) {
  if (t.empty()) return g.join(t);
  const int at = g.pick(0, static_cast<int>(t.size()) - 1);
  switch (m) {
    case DROP: t.erase(t.begin() + at); break;
    case DOUBLE: t.insert(t.begin() + at, t[at]); break;
    case SWAP:
      if (at + 1 < static_cast<int>(t.size())) std::swap(t[at], t[at + 1]);
      break;
    case STRAY: {
      std::string s = g.join(t);
      for (int k = g.pick(1, 3); k > 0; --k)
        s.insert(s.begin() + g.pick(0, static_cast<int>(s.size())),
                 static_cast<char>(g.pick(0, 255)));
      return s;
    }
    case TRUNCATE: {
      std::string s = g.join(t);
      return s.substr(0, g.pick(0, static_cast<int>(s.size()) - 1));
    }
    case UNCREATE: std::erase(t, "*"); break;
    case NONE: break;
  }
  return g.join(t);
}

bool startswith(const std::string& s, const std::string& p) {
  return s.compare(0, p.size(), p) == 0;
}

bool endswith(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// What every run must show, judged from the run on a file argument; the run
// on standard input must give the same bytes.
void judge(const std::string& input, const runresult& file, const runresult& in, bool valid) {
  SCOPED_TRACE("input: " + input);
  EXPECT_EQ(in.status, file.status);
  EXPECT_EQ(in.out, file.out);
  EXPECT_EQ(in.err, file.err);
  const runresult& r = file;
  const std::string first = "%!PS-Adobe-2.0 EPSF-3.0\n";
  // The input is always readable, so status 2 would be a wrong report.
  switch (r.status) {
    case 0:
      EXPECT_TRUE(startswith(r.out, first));
      EXPECT_TRUE(endswith(r.out, "showpage\ngrestore\n%%Trailer:\n%%EOF\n"));
      EXPECT_EQ(count(r.out, "gsave"), count(r.out, "grestore"));
      break;
    case 1: EXPECT_EQ(r.out, ""); break;
    case 3:
      EXPECT_TRUE(startswith(r.out, first));
      EXPECT_EQ(count(r.out, "showpage"), 0u);
      EXPECT_EQ(count(r.out, "%%EOF"), 0u);
      EXPECT_NE(r.err.find("unimplemented state change\n"), std::string::npos) << r.err;
      break;
    default: ADD_FAILURE() << "exit status " << r.status << "\n" << r.err;
  }
  if (valid) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

class Stress : public testing::TestWithParam<mutation> {};

TEST_P(Stress, EveryRunEndsConsistently) {
  const mutation m = GetParam();
  const unsigned base = static_cast<unsigned>(envnumber("MERVIK_STRESS_SEED", 20261222));
  const unsigned seed = base + m;  // each mutation its own sequence
  const int n = envnumber("MERVIK_STRESS_COUNT", 400);
  generator g(seed);
  for (int i = 0; i < n && !HasFailure(); ++i) {
    const std::string input = mutate(g, g.description(), m);
    const runresult file = runfile(input);
    const runresult in = runtool(input);
    judge(input, file, in, m == NONE);
  }
  if (HasFailure())
    std::printf("replay: MERVIK_STRESS_SEED=%u with --gtest_filter=%s.%s\n", base,
                testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(),
                testing::UnitTest::GetInstance()->current_test_info()->name());
}

// The row-template pen prints the EPS pen's document, byte for byte and with
// the same status, for every generated description; its templates are
// made from the first row on, since the descriptions are small.
TEST_P(Stress, RowPenPrintsTheEpsDocument) {
  const mutation m = GetParam();
  const unsigned base = static_cast<unsigned>(envnumber("MERVIK_STRESS_SEED", 20261222));
  const int n = envnumber("MERVIK_STRESS_COUNT", 400);
  generator g(base + m + 300);
  for (int i = 0; i < n && !HasFailure(); ++i) {
    const std::string input = mutate(g, g.description(), m);
    const std::string path = tempfile(input);
    const pencomparison r = comparepens<eps, rowpen>(path, [] { rowseager(true); });
    std::remove(path.c_str());
    EXPECT_TRUE(r.same) << "input: " << input << "\ndiffer after " << r.bytes << " bytes";
    EXPECT_EQ(r.status[0], r.status[1]) << "input: " << input;
  }
}

std::string mutationname(const testing::TestParamInfo<mutation>& info) {
  static const char* const names[] = {"Valid", "Dropped",   "Doubled",  "Swapped",
                                      "Stray", "Truncated", "Uncreated"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Generated, Stress,
                         testing::Values(NONE, DROP, DOUBLE, SWAP, STRAY, TRUNCATE, UNCREATE),
                         mutationname);

// The lines of `text` that start with `prefix`, the prefix taken off, each
// cut at `stop` when it holds one.
std::vector<std::string> linesafter(const std::string& text, const std::string& prefix,
                                    const std::string& stop = "") {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = text.substr(at, end - at);
    const size_t p = line.find(prefix);
    if (p == std::string::npos) continue;
    line = line.substr(p + prefix.size());
    if (!stop.empty() && line.find(stop) != std::string::npos) line.resize(line.find(stop));
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// mervik-check on the same descriptions as mervik: an error exactly when
// mervik ends with 1 or 3, and every error message begins with one of
// mervik's own, which mervik prints as well; a warning for each byte that
// mervik skips.  MERVIK_COMPARE_COUNT sets how many for each mutation.
class CheckAgrees : public testing::TestWithParam<mutation> {};

TEST_P(CheckAgrees, WithMervik) {
  const mutation m = GetParam();
  const unsigned base = static_cast<unsigned>(envnumber("MERVIK_STRESS_SEED", 20261222));
  const unsigned seed = base + m;
  const int n = envnumber("MERVIK_COMPARE_COUNT", 2858);  // 20,006 in all
  generator g(seed + 100);
  for (int i = 0; i < n && !HasFailure(); ++i) {
    const std::string input = mutate(g, g.description(), m);
    SCOPED_TRACE("input: " + input);
    const runresult tool = runtool(input);
    const checkresult check = checkdescription(input, "t");
    EXPECT_EQ(check.status, tool.status == 0 ? 0 : 1) << tool.err << check.lines;
    std::vector<std::string> said;  // mervik's messages but the skipped bytes
    for (const std::string& line : linesafter(tool.err, "")) {
      if (startswith(line, "unexpected: ")) continue;
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) continue;
      said.push_back(line);  // the state after "unimplemented state change"
    }
    EXPECT_EQ(linesafter(check.lines, ": error: ", "; "), said) << check.lines;
    EXPECT_EQ(linesafter(check.lines, ": warning: unexpected: ", " "),
              linesafter(tool.err, "unexpected: ", " "));
  }
  if (HasFailure())
    std::printf("replay: MERVIK_STRESS_SEED=%u with --gtest_filter=%s.%s\n", base,
                testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(),
                testing::UnitTest::GetInstance()->current_test_info()->name());
}

INSTANTIATE_TEST_SUITE_P(Generated, CheckAgrees,
                         testing::Values(NONE, DROP, DOUBLE, SWAP, STRAY, TRUNCATE, UNCREATE),
                         mutationname);

// On valid descriptions the check says "page grows" exactly when mervik's
// bounding box is larger than the box of the head boxes and rows.
TEST(CheckAgrees, PageGrowsExactlyWhenTheBoxDoes) {
  generator g(static_cast<unsigned>(envnumber("MERVIK_STRESS_SEED", 20261222)) + 200);
  const int n = envnumber("MERVIK_COMPARE_COUNT", 2858) / 8;  // a few hundred
  int grown = 0;
  for (int i = 0; i < n && !HasFailure(); ++i) {
    const std::string input = g.join(g.description());
    SCOPED_TRACE("input: " + input);
    const runresult tool = runtool(input);
    ASSERT_EQ(tool.status, 0) << tool.err;
    const checkresult check = checkdescription(input, "t");
    // The model the check measured: widths are filled in.
    coord w = 0, h = 10 + 24;
    for (const object* o = diagram->objects; o; o = o->next)
      w = std::max(w, o->x + coord{o->width / 2});
    recincheight(h, diagram->actions);
    const std::string heads =
        "%%BoundingBox: 0 0 " + std::to_string(w + 1) + " " + std::to_string(h + 1) + "\n";
    const bool grows = tool.out.find(heads) == std::string::npos;
    grown += grows;
    EXPECT_EQ(check.lines.find(": page grows: ") != std::string::npos, grows) << check.lines;
  }
  EXPECT_GT(grown, 0);
  EXPECT_LT(grown, n);
}

// --fix on valid descriptions, in both modes: the fixed one checks with no
// layout warning that a number mends, differs from the written one only in
// numbers, draws within its head boxes, and a second fix changes nothing.
TEST(CheckFixes, GeneratedDescriptions) {
  generator g(static_cast<unsigned>(envnumber("MERVIK_STRESS_SEED", 20261222)) + 300);
  const int n = envnumber("MERVIK_STRESS_COUNT", 400);
  int mended = 0;
  for (int i = 0; i < n && !HasFailure(); ++i) {
    const std::string input = g.join(g.description());
    SCOPED_TRACE("input: " + input);
    for (const bool compact : {false, true}) {
      const std::vector<textedit> edits = fixlayout(input, compact);
      for (const textedit& e : edits) {  // a number replaced, or a width added after one
        const std::string_view was = std::string_view(input).substr(e.from, e.to - e.from);
        EXPECT_EQ(was.find_first_not_of("0123456789"), std::string::npos) << was;
        const std::string_view digits =
            e.from == e.to ? std::string_view(e.text).substr(1) : std::string_view(e.text);
        EXPECT_FALSE(digits.empty());
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << e.text;
        if (e.from == e.to) {
          EXPECT_TRUE(e.from > 0 && input[e.from - 1] >= '0' && input[e.from - 1] <= '9');
        }
      }
      mended += !edits.empty();
      const std::string fixed = applyedits(input, edits);
      const findings f = finddiagnostics(fixed);
      EXPECT_EQ(f.status, 0);
      bool toobig = false;  // a free text wider or taller than any page it may have
      for (const finding& d : f.list) {
        if (d.message.find(" for the page") != std::string::npos) {
          toobig = true;
          continue;
        }
        EXPECT_TRUE(d.code != "page-grows" && d.code != "label-past-arrow" &&
                    d.code != "self-call-crosses" && d.code != "heads-overlap" &&
                    d.code != "head-label-wide")
            << (compact ? "compact: " : "") << fixed << "\n"
            << d.message;
      }
      if (toobig) continue;
      // The model just checked is the fixed one: its drawing's box is the
      // box of its head boxes and rows.
      const pagebox page = measurepage();
      EXPECT_EQ(page.drawing.llx, page.heads.llx);
      EXPECT_EQ(page.drawing.lly, page.heads.lly);
      EXPECT_EQ(page.drawing.urx, page.heads.urx);
      EXPECT_EQ(page.drawing.ury, page.heads.ury);
      EXPECT_TRUE(fixlayout(fixed, compact).empty()) << fixed;
    }
  }
  EXPECT_GT(mended, 0);
}

}  // namespace

// mervik-svg on the descriptions the check is held to: the status and the
// messages of mervik, and a whole SVG document where mervik draws, also
// where its drawing stops (status 3).  A tenth of MERVIK_COMPARE_COUNT for
// each mutation.
class SvgAgrees : public testing::TestWithParam<mutation> {};

TEST_P(SvgAgrees, WithMervik) {
  const mutation m = GetParam();
  const unsigned base = static_cast<unsigned>(envnumber("MERVIK_STRESS_SEED", 20261222));
  const int n = envnumber("MERVIK_COMPARE_COUNT", 2858) / 10;
  const char* env = std::getenv("MERVIK_SVG");
  const std::string svgtool = env && *env ? env : MERVIK_SVG_BIN;
  generator g(base + m + 100);
  for (int i = 0; i < n && !HasFailure(); ++i) {
    const std::string input = mutate(g, g.description(), m);
    SCOPED_TRACE("input: " + input);
    const runresult tool = runtool(input);
    const runresult svg = runprogram({svgtool}, input);
    EXPECT_EQ(svg.status, tool.status);
    EXPECT_EQ(svg.err, tool.err);
    if (tool.status == 0 || tool.status == 3) {
      EXPECT_TRUE(svg.out.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
      EXPECT_TRUE(svg.out.ends_with("</g>\n</svg>\n"));
    } else {
      EXPECT_EQ(svg.out, "");
    }
  }
  if (HasFailure())
    std::printf("replay: MERVIK_STRESS_SEED=%u with --gtest_filter=%s.%s\n", base,
                testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(),
                testing::UnitTest::GetInstance()->current_test_info()->name());
}

INSTANTIATE_TEST_SUITE_P(Generated, SvgAgrees,
                         testing::Values(NONE, DROP, DOUBLE, SWAP, STRAY, TRUNCATE, UNCREATE),
                         mutationname);
