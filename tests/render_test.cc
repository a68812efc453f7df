// Every finished document, the examples' and the golden ones, goes through
// Ghostscript, which must take it without an error or any other complaint;
// an example must also draw without a message.  The PNGs are
// left in the build tree's tests/render/ for a reader to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

bool fitsapage(const std::string& doc) {
  const size_t at = doc.find("%%BoundingBox: 0 0 ");
  if (at == std::string::npos) return false;
  long long w = 0, h = 0;
  std::istringstream(doc.substr(at + 19)) >> w >> h;
  return w <= largestpage && h <= largestpage;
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

}  // namespace
