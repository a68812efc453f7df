// Every finished document, the examples' and the golden ones, goes through
// Ghostscript, which must take it without an error or any other complaint;
// an example must also draw without a message.  The PNGs are left in the
// build tree's tests/render/ for a reader to look at.  And the bounding box
// of a document holds all the ink Ghostscript puts down for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "run.h"

namespace fs = std::filesystem;

namespace {

const fs::path source = MERVIK_SOURCE_DIR;
const fs::path renderdir = MERVIK_RENDER_DIR;

// Ghostscript's page devices refuse pages beyond a few hundred inches; such a
// document is still interpreted to its end, on a device without pages.
constexpr long long largestpage = 14400;

bool havegs() {
  try {
    return runprogram({"gs", "--version"}, "").status == 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The four numbers of the document's %%BoundingBox line.
std::optional<std::array<long long, 4>> declaredbox(const std::string& doc) {
  const size_t at = doc.find("%%BoundingBox: ");
  if (at == std::string::npos) return std::nullopt;
  std::array<long long, 4> b{};
  std::istringstream(doc.substr(at + 15)) >> b[0] >> b[1] >> b[2] >> b[3];
  return b;
}

bool fitsapage(const std::string& doc) {
  const auto b = declaredbox(doc);
  return b && (*b)[2] - (*b)[0] <= largestpage && (*b)[3] - (*b)[1] <= largestpage;
}

// Renders one document; a Ghostscript error fails the test named `what`.
void render(const fs::path& eps, const std::string& what) {
  const fs::path png = renderdir / (what + ".png");
  std::vector<std::string> args{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE"};
  const bool page = fitsapage(slurp(eps));
  if (page) {
    args.insert(args.end(), {"-dEPSCrop", "-sDEVICE=png16m", "-sOutputFile=" + png.string()});
  } else {
    args.push_back("-sDEVICE=nullpage");
  }
  args.push_back(eps.string());
  const runresult r = runprogram(args, "");
  EXPECT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
  EXPECT_EQ(r.out.find("rror"), std::string::npos) << what << "\n" << r.out;
  EXPECT_EQ(r.err, "") << what;  // not even a warning
  if (page) {
    EXPECT_GT(fs::exists(png) ? fs::file_size(png) : 0, 0u) << what;
  }
}

std::vector<fs::path> files(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) found.push_back(e.path());
  std::sort(found.begin(), found.end());
  return found;
}

TEST(Render, Examples) {
  if (!havegs()) GTEST_SKIP() << "gs is not installed";
  fs::create_directories(renderdir);
  for (const fs::path& txt : files(source / "examples", ".mervik")) {
    const std::string name = "example-" + txt.stem().string();
    const fs::path eps = renderdir / (name + ".eps");
    const runresult r = runprogram({toolpath(), txt.string()}, "", {.path = eps.c_str()});
    ASSERT_EQ(r.status, 0) << txt << "\n" << r.err;
    EXPECT_EQ(r.err, "") << txt;
    render(eps, name);
  }
}

TEST(Render, GoldenDocuments) {
  if (!havegs()) GTEST_SKIP() << "gs is not installed";
  fs::create_directories(renderdir);
  for (const fs::path& eps : files(source / "tests" / "golden", ".eps")) {
    fs::path status = eps;
    if (fs::exists(status.replace_extension(".status"))) continue;  // unfinished on purpose
    render(eps, "golden-" + eps.stem().string());
  }
}

// The bounding box.  Ghostscript's bbox device reports the ink of each page;
// every document is moved by `shift` onto one large page, so that ink left of
// or below 0 is seen too.  Its resolution makes its edges exact to about a
// hundredth of a point, hence `slack`.
constexpr double shift = 10000, slack = 0.02;
constexpr long long reach = 10000;  // ink beyond this distance from the page is not seen

struct inkextent {
  double llx, lly, urx, ury;
};

// The ink of each document, found in one run of Ghostscript over all of
// them; empty for a page without ink.
std::vector<std::optional<inkextent>> inkof(const std::vector<std::string>& docs) {
  std::string ps = "<< /PageSize [30000 30000] >> setpagedevice\n";
  for (const std::string& doc : docs)
    ps += "initgraphics " + std::to_string(shift) + " " + std::to_string(shift) + " translate\n" +
          doc;
  const runresult r = runprogram(
      {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r7200", "-sDEVICE=bbox", tempfile(ps)}, "");
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 400);
  std::vector<std::optional<inkextent>> found;
  std::istringstream lines(r.out + r.err);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("%%HiResBoundingBox: ")) continue;
    inkextent e{};
    std::istringstream(line.substr(20)) >> e.llx >> e.lly >> e.urx >> e.ury;
    if (e.urx == 0 && e.ury == 0) {
      found.push_back(std::nullopt);
    } else {
      found.push_back(inkextent{e.llx - shift, e.lly - shift, e.urx - shift, e.ury - shift});
    }
  }
  EXPECT_EQ(found.size(), docs.size()) << r.out.substr(0, 400) << r.err.substr(0, 400);
  return found;
}

// Draws each description and checks that the declared box holds its ink,
// and that where the box reaches beyond the head boxes' box the ink reaches
// within a point of it there (the box grows no further than the marks).
void checkboxes(const std::vector<std::string>& descriptions) {
  std::vector<std::string> docs;
  for (const std::string& d : descriptions) {
    const runresult r = runtool(d);
    EXPECT_EQ(r.status, 0) << d << r.err;
    EXPECT_EQ(r.err, "") << d;
    docs.push_back(r.out);
  }
  const auto ink = inkof(docs);
  for (size_t i = 0; i < docs.size() && i < ink.size(); ++i) {
    const auto box = declaredbox(docs[i]);
    ASSERT_TRUE(box) << descriptions[i];
    if (!ink[i] || (*box)[0] < -reach || (*box)[2] > 2 * reach || (*box)[3] > 2 * reach) continue;
    const double llx = static_cast<double>((*box)[0]), lly = static_cast<double>((*box)[1]);
    const double urx = static_cast<double>((*box)[2]), ury = static_cast<double>((*box)[3]);
    const inkextent& e = *ink[i];
    const std::string where =
        descriptions[i] + "declared " + std::to_string(llx) + " " + std::to_string(lly) + " " +
        std::to_string(urx) + " " + std::to_string(ury) + ", ink " + std::to_string(e.llx) + " " +
        std::to_string(e.lly) + " " + std::to_string(e.urx) + " " + std::to_string(e.ury);
    EXPECT_GE(e.llx, llx - slack) << where;
    EXPECT_GE(e.lly, lly - slack) << where;
    EXPECT_LE(e.urx, urx + slack) << where;
    EXPECT_LE(e.ury, ury + slack) << where;
    if (llx < 0) {
      EXPECT_LT(e.llx, llx + 1 + slack) << where;
    }
    if (lly < 0) {
      EXPECT_LT(e.lly, lly + 1 + slack) << where;
    }
  }
}

TEST(Box, ExamplesHoldTheirInk) {
  if (!havegs()) GTEST_SKIP() << "gs is not installed";
  std::vector<std::string> descriptions;
  for (const fs::path& txt : files(source / "examples", ".mervik"))
    descriptions.push_back(slurp(txt));
  checkboxes(descriptions);
}

TEST(Box, GoldenDocumentsHoldTheirInk) {
  if (!havegs()) GTEST_SKIP() << "gs is not installed";
  std::vector<std::string> descriptions;
  for (const fs::path& txt : files(source / "tests" / "golden", ".txt")) {
    fs::path status = txt, err = txt;
    if (fs::exists(status.replace_extension(".status")) ||
        fs::exists(err.replace_extension(".err")))
      continue;  // runs that do not draw cleanly to the end
    descriptions.push_back(slurp(txt));
  }
  checkboxes(descriptions);
}

// Each way a mark can pass the box of the head boxes and rows.
TEST(Box, EveryWayPastTheHeadBoxes) {
  if (!havegs()) GTEST_SKIP() << "gs is not installed";
  const std::vector<std::string> cases = {
      // A top-level return label longer than the room left of the object.
      "(w \"w:Web\" 60)\nw <- \"302 to /callback?code=abc\"\n",
      // A top-level call label running past the rightmost head box.
      "(w \"w:Web\" 60)\nw \"GET /index.html?session=12345\" <-\n",
      // Self-call loops and their labels beside the rightmost object.
      "(g \"g:Game\" 60)\ng g \"drawSprites()\" g g <- \"done\" <- <- <-\n",
      // Nested bars of a narrow rightmost object, called back and forth.
      "(a \"a\" 50)\n(n \"n\" 150 4)\na n a n a n <- <- <- <- <- <-\n",
      // Head boxes with x below half their width, and at exactly half.
      "(a \"a:Left\" 20 100)\n(b \"b\" 140)\na <-\n",
      "(a \"a\" 40)\n&\n",
      // Free texts left, right, above and below the page.
      "(a \"a\" 50)\n&\n(\"jump\" 0 4)\n(\"far right\" 80 10)\n(\"above\" 10 40)\n(\"gap\" 20 0)\n",
      // A deletion cross at the left edge and beside a narrow head box.
      "(a \"a\" 3 4)\n(b \"b\" 60 6)\nb ~a <-\n~b\n",
      // A head box of no width at x 0: its sides end at its top and bottom.
      "(n \"n\" 0 1)\n(m \"m\" 60)\nm <-\n",
      // A created object whose head box is narrower than its bar.
      "(a \"a\" 50)\n(c \"c\" 150 2)\na *c \"new\" <- <-\n",
      // Letters beyond ASCII, as UTF-8 and as Latin-1 bytes.
      "(k \"k:K\xc3\xb6ln\" 20)\nk \"\xe2\x80\x9cG\xc3\xbcnther\xe2\x80\x9d \xe2\x82\xac\" <- "
      "\"Stra\xdf"
      "e \xe9t\xe9\"\n",
      // Labels long enough that the scanner takes their width (a plain one)
      // or leaves it to the drawing (one beyond ASCII), on every side.
      "(h \"" + std::string(400, 'M') + "\" 50)\n(w \"w\" 150)\nw \"" + std::string(300, 'W') +
          "\" <- \"" + std::string(150, 'i') + "\xc3\xa9" + std::string(150, 'm') + "\"\n(\"" +
          std::string(260, 'f') + "\" 10 5)\n",
  };
  checkboxes(cases);
}

// Random descriptions aimed at the edges: objects near x 0 and narrow ones,
// self-calls, creations and deletions, long labels, letters beyond ASCII and
// free texts anywhere.  Only descriptions that draw to the end are made.
class edgegenerator {
 public:
  explicit edgegenerator(unsigned seed) : rng(seed) {}

  std::string description() {
    out.clear();
    const int n = pick(1, 4);
    objs.assign(static_cast<size_t>(n), {});
    for (int i = n - 1; i >= 0; --i) {
      objs[static_cast<size_t>(i)].exists = chance(4, 5);
      const int x = chance(1, 3) ? pick(0, 40) : pick(0, 400);
      out += "(o" + std::to_string(i) + " \"" + label() + "\" " + std::to_string(x);
      if (chance(1, 2)) out += " " + std::to_string(pick(0, 120));
      out += ")\n";
    }
    budget = pick(1, 25);
    actions(-1, 0);
    out += "&\n";
    for (int k = pick(0, 2); k > 0; --k)
      out += "(\"" + label() + "\" " + std::to_string(pick(0, 500)) + " " +
             std::to_string(pick(0, 300)) + ")\n";
    return out;
  }

 private:
  struct obj {
    bool exists = true;
    int depth = 0;
  };
  std::mt19937 rng;
  std::vector<obj> objs;
  std::string out;
  int budget = 0;

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(int k, int n) { return pick(1, n) <= k; }

  std::string label() {
    static const char* const pool[] = {
        "",
        "ok",
        "run()",
        "a label long enough to run past its neighbours",
        "j",
        "\\\"quoted\\\"",
        "caf\xc3\xa9",
        "\xe2\x80\x9cok\xe2\x80\x9d \xe2\x80\x93 \xe2\x82\xac"
        "5",
        "\xe9t\xe9 \xfc"
        "ber",
        "\xf0\x9f\x99\x82 emoji",
        "W",
    };
    return pool[pick(0, static_cast<int>(std::size(pool)) - 1)];
  }

  // Actions of one list; `caller` is -1 at top level.
  void actions(int caller, int level) {
    const int count = pick(0, level == 0 ? 4 : 3);
    for (int k = 0; k < count && budget > 0; ++k, --budget) {
      const int i = pick(0, static_cast<int>(objs.size()) - 1);
      obj& o = objs[static_cast<size_t>(i)];
      const std::string name = "o" + std::to_string(i);
      const int what = pick(0, 9);
      if (what == 0) {
        out += "&\n";
      } else if (what == 1 && o.exists && o.depth == 0 && i != caller) {
        out += "~" + name + (chance(1, 2) ? " \"" + label() + "\"" : "") + "\n";
        o.exists = false;
      } else if (o.exists || what >= 5) {
        const bool create = !o.exists;
        out += (create ? "*" : "") + name + (chance(2, 3) ? " \"" + label() + "\"" : "") + "\n";
        o.exists = true;
        ++o.depth;
        if (level < 4) actions(i, level + 1);
        --o.depth;
        out += std::string("<-") + (chance(2, 3) ? " \"" + label() + "\"" : "") + "\n";
      }
    }
  }
};

TEST(Box, GeneratedDescriptionsHoldTheirInk) {
  if (!havegs()) GTEST_SKIP() << "gs is not installed";
  edgegenerator g(20261222);
  std::vector<std::string> descriptions;
  for (int i = 0; i < 300; ++i) descriptions.push_back(g.description());
  checkboxes(descriptions);
}

}  // namespace
