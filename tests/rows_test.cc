// The row-template pen against the EPS pen: the same bytes and the same exit
// status for every golden description, for shapes that walk the templates
// through their changes (depths, heights, digit counts, creations and
// deletions, the column cap), and for every benchmark shape.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pens.h"
#include "rows.h"
#include "run.h"

namespace {

void eager() { rowseager(true); }

// The description in `path` through both pens, the row pen with templates
// from the first row when `fromfirstrow`.
void expectsamedocument(const std::string& path, bool fromfirstrow, const std::string& what) {
  const pencomparison r = comparepens<eps, rowpen>(path, fromfirstrow ? eager : nullptr);
  EXPECT_TRUE(r.same) << what << ": documents differ after " << r.bytes
                      << " bytes\neps:  " << r.sample[0] << "\nrows: " << r.sample[1];
  EXPECT_EQ(r.status[0], r.status[1]) << what;
}

TEST(RowPen, EveryGoldenDescription) {
  const std::filesystem::path dir = std::filesystem::path(MERVIK_SOURCE_DIR) / "tests" / "golden";
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".txt") continue;
    ++n;
    expectsamedocument(e.path().string(), true, e.path().filename().string());
    expectsamedocument(e.path().string(), false, e.path().filename().string());
  }
  EXPECT_GT(n, 0);
}

std::string objects(int n, int spacing = 60) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += "(o" + std::to_string(i) + " \"O" + std::to_string(i) + "\" " +
         std::to_string(40 + spacing * i) + ")\n";
  return s;
}

// Calls from a top-level call into the others and back, with spacers, in a
// fixed pseudo-random order; the page is tall enough that its y numbers
// pass from five digits to one.  The return arrows are long dotted lines
// starting at every phase of the dashes' period.
std::string crossing(int nobj, int groups, int spacing = 60) {
  std::string s = objects(nobj, spacing);
  unsigned r = 12345;
  auto next = [&r](int n) { return static_cast<int>((r = r * 1103515245 + 12345) >> 16) % n; };
  for (int g = 0; g < groups; ++g) {
    const std::string top = "o" + std::to_string(next(nobj));
    s += top + " \"go\"\n";
    for (int k = 0; k < 6; ++k) {
      s += "  o" + std::to_string(next(nobj)) + " \"c\"\n  <- \"r\"\n";
      if (next(4) == 0) s += "  &\n";
    }
    s += "<- \"back\"\n";
  }
  return s;
}

// One chain of calls nested `depth` deep over `nobj` objects, so that every
// column's bars grow and shrink by one from row to row.
std::string chain(int nobj, int depth) {
  std::string s = objects(nobj);
  for (int d = 0; d < depth; ++d) s += "o" + std::to_string(d % nobj) + " \"in\"\n";
  for (int d = 0; d < depth; ++d) s += "<- \"out\"\n";
  return s;
}

TEST(RowPen, ShapesThatChangeTheTemplates) {
  // Columns that go and come back: each callee of the top-level call is
  // created, called and deleted, while the other columns pass.
  std::string lifecycle = objects(5);
  for (int k = 0; k < 40; ++k) {
    const std::string v = "o" + std::to_string(1 + k % 4);
    lifecycle += "o0 \"a\"\n  ~" + v + " \"drop\"\n  &\n  *" + v + " \"new\"\n  <- \"made\"\n  " +
                 v + " \"b\"\n  <- \"c\"\n<-\n";
  }
  std::string capped = objects(4200, 12);  // columns beyond the cap
  capped += "o1 \"a\"\n  o4199 \"b\"\n  <-\n<-\no4199 \"c\"\n  o2 \"d\"\n  <-\n<-\n";
  for (int k = 0; k < 20; ++k) capped += "o" + std::to_string(k * 200) + " \"e\"\n<-\n";
  const struct {
    const char* what;
    std::string input;
  } cases[] = {
      {"calls across columns, spacers", crossing(12, 300)},
      {"nesting", chain(3, 400)},
      // More deep columns than the pen keeps bar sides for, so that they
      // take each other's place.
      {"nesting over many columns", chain(12, 400)},
      // Return arrows past the reach of the rows of dashes.
      {"a page wider than the rows of dashes", crossing(9, 40, 9000)},
      {"creations and deletions", lifecycle},
      {"the column cap", capped},
      {"a drawing that stops", crossing(4, 30) + "o1 \"c\"\n  *o2 \"d\"\n  <-\n<-\n"},
  };
  for (const auto& c : cases) {
    const std::string path = tempfile(c.input);
    expectsamedocument(path, true, c.what);
    expectsamedocument(path, false, c.what);
    std::remove(path.c_str());
  }
}

// Every shape of the benchmarks, as the tool draws it; the sanitizer build,
// many times slower, takes the shapes of under 100 MB of document.
TEST(SlowRowPen, EveryBenchmarkShape) {
  const std::string gen = std::string(MERVIK_SOURCE_DIR) + "/bench/gen.py";
#ifdef MERVIK_SANITIZED
  const auto shapes = {"small", "wide50", "labels", "ids200k"};
#else
  const auto shapes = {"small",   "wide50",      "wide100", "deep",      "long",
                       "ids200k", "ids200k-few", "labels",  "names-fnv", "names-poly"};
#endif
  for (const char* shape : shapes) {
    const std::string path = tempfile("");
    const std::string cmd = "python3 '" + gen + "' " + shape + " '" + path + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::remove(path.c_str());
      GTEST_SKIP() << "python3 cannot run " << gen;
    }
    expectsamedocument(path, false, shape);
    std::remove(path.c_str());
  }
}

}  // namespace
