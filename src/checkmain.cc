// mervik-check's driver: checks each file named on the command line, or
// standard input when there is none, each to its end, and ends with the
// worst status of them all.  The options choose how the findings are handed
// over (GNU lines, JSON, SARIF), or mend the layout (--fix), or tell how
// small the drawing prints in a column (--fit).
#include <stdio_ext.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "checkformat.h"
#include "describe.h"
#include "diagnostic.h"
#include "fix.h"
#include "sys.h"

// Like mervik, the check frees no model; unlike mervik it reads several in
// one process (every input, and each input again to learn what could stand
// at a parse error) and drops each for the next, which the sanitizer build's
// leak checker would report.  Everything else it checks as usual.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

enum class format { gnu, json, sarif };

struct options {
  format output = format::gnu;
  bool fix = false, compact = false, inplace = false, describe = false;
  long fit = 0;  // points; 0: not asked
  std::vector<const char*> files;
};

const char usage[] =
    "usage: mervik-check [--output-format=gnu|json|sarif] [FILE...]\n"
    "       mervik-check --fix [--compact] [-i|--in-place] [FILE...]\n"
    "       mervik-check --fit WIDTH [--compact] [FILE...]\n"
    "       mervik-check --describe [FILE...]\n";

bool badusage(const char* why, std::string_view what) {
  std::fprintf(stderr, "mervik-check: %s%.*s\n%s", why, static_cast<int>(what.size()), what.data(),
               usage);
  return false;
}

bool readoptions(int argc, char** argv, options& o) {
  bool more = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (!more || a == "-" || a.empty() || a[0] != '-') {
      o.files.push_back(argv[i]);
    } else if (a == "--") {
      more = false;
    } else if (a == "--fix") {
      o.fix = true;
    } else if (a == "--describe") {
      o.describe = true;
    } else if (a == "--compact") {
      o.compact = true;
    } else if (a == "-i" || a == "--in-place") {
      o.inplace = true;
    } else if (a == "--fit" || a.starts_with("--fit=")) {
      std::string_view v = a.size() > 5 ? a.substr(6) : "";
      if (a == "--fit") {
        if (i + 1 == argc) return badusage("--fit needs a width in points", "");
        v = argv[++i];
      }
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.fit);
      if (ec != std::errc() || end != v.data() + v.size() || o.fit <= 0)
        return badusage("--fit takes a width in points, a whole number above 0: ", v);
    } else if (a == "--output-format" || a.starts_with("--output-format=")) {
      std::string_view v = a.size() > 15 ? a.substr(16) : "";
      if (a == "--output-format") {
        if (i + 1 == argc) return badusage("--output-format needs gnu, json or sarif", "");
        v = argv[++i];
      }
      if (v == "gnu")
        o.output = format::gnu;
      else if (v == "json")
        o.output = format::json;
      else if (v == "sarif")
        o.output = format::sarif;
      else
        return badusage("unknown output format: ", v);
    } else {
      return badusage("unknown option: ", a);
    }
  }
  if (o.compact && !o.fix && !o.fit) return badusage("--compact goes with --fix or --fit", "");
  if (o.inplace && !o.fix) return badusage("-i goes with --fix", "");
  if ((o.fix || o.fit) && o.output != format::gnu)
    return badusage("--output-format goes with neither --fix nor --fit", "");
  if (o.fix && o.fit) return badusage("--fix and --fit are asked one at a time", "");
  if (o.describe && (o.fix || o.fit || o.compact || o.output != format::gnu))
    return badusage("--describe goes with no other option", "");
  for (const char* f : o.files)
    if (o.inplace && std::string_view(f) == "-")
      return badusage("-i rewrites files; standard input has none", "");
  if (o.inplace && o.files.empty())
    return badusage("-i rewrites files; standard input has none", "");
  return true;
}

const char* pathof(const char* f) { return std::string_view(f) == "-" ? nullptr : f; }

// The GNU lines of `bytes` onto standard error, as the check of the fixed
// text gives them.
int reportto(std::FILE* out, std::string_view bytes, const char* name) {
  const checkresult r = checkdescription(bytes, name);
  std::fwrite(r.lines.data(), 1, r.lines.size(), out);
  return r.status;
}

int fixone(const options& o, const char* file) {
  const char* path = pathof(file);
  const char* name = path ? path : "<stdin>";
  std::string bytes;
  checkresult failed;
  if (!readdescription(path, bytes, failed)) {
    std::fwrite(failed.lines.data(), 1, failed.lines.size(), stderr);
    return failed.status;
  }
  const std::string fixed = applyedits(bytes, fixlayout(bytes, o.compact));
  if (!path) {
    std::fwrite(fixed.data(), 1, fixed.size(), stdout);
  } else if (o.inplace) {
    const char* why = fixed == bytes ? nullptr : replacefile(path, fixed);
    if (why) {
      std::fprintf(stderr, "%s: error: rewrite: %s\n", name, why);
      return 2;
    }
  } else {
    const std::string diff = unifieddiff(bytes, fixed, name);
    std::fwrite(diff.data(), 1, diff.size(), stdout);
  }
  return reportto(stderr, fixed, name);
}

int fitone(const options& o, const char* file) {
  const char* path = pathof(file);
  const char* name = path ? path : "<stdin>";
  std::string bytes;
  checkresult failed;
  if (!readdescription(path, bytes, failed)) {
    std::fwrite(failed.lines.data(), 1, failed.lines.size(), stdout);
    return failed.status;
  }
  if (o.compact) bytes = applyedits(bytes, fixlayout(bytes, true));
  const coord width = drawingwidth(bytes);
  if (width < 0) return reportto(stdout, bytes, name);  // the errors that keep it from drawing
  // Labels are set at 12 points; a drawing wider than the column is scaled
  // down to its width, a narrower one stands at its own size.  Printers'
  // rules for figures ask for about 7 points at least.
  if (width <= o.fit) {
    std::fprintf(stdout,
                 "%s: %lld points wide; fits in %ld points at its own size, labels 12.0 pt\n", name,
                 static_cast<long long>(width), o.fit);
    return 0;
  }
  const double scale = static_cast<double>(o.fit) / static_cast<double>(width);
  std::fprintf(stdout,
               "%s: %lld points wide; in %ld points it is scaled by %.2f, labels %.1f pt%s\n", name,
               static_cast<long long>(width), o.fit, scale, 12 * scale,
               12 * scale < 7 ? " (under 7 pt)" : "");
  return 0;
}

int reportone(reportwriter& report, const char* file) {
  const char* path = pathof(file);
  const std::string name = path ? path : "<stdin>";
  std::string bytes;
  checkresult failed;
  if (!readdescription(path, bytes, failed)) {
    // The line's text after "NAME: error: ".
    const size_t at = failed.lines.find(": error: ");
    std::string why = at == std::string::npos ? failed.lines : failed.lines.substr(at + 9);
    if (!why.empty() && why.back() == '\n') why.pop_back();
    report.unreadable(name, why);
    return failed.status;
  }
  const findings found = finddiagnostics(bytes);
  report.add(name, bytes, found);
  return found.status;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!readoptions(argc, argv, o)) return 2;
  if (o.files.empty()) o.files.push_back("-");
  int status = 0;
  auto worst = [&status](int s) {
    if (s > status) status = s;
  };
  if (o.describe) {
    for (const char* f : o.files) worst(describemain(pathof(f)));
  } else if (o.fix) {
    for (const char* f : o.files) worst(fixone(o, f));
  } else if (o.fit) {
    for (const char* f : o.files) worst(fitone(o, f));
  } else if (o.output != format::gnu) {
    reportwriter report(o.output == format::sarif);
    for (const char* f : o.files) worst(reportone(report, f));
    const std::string text = report.text();
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    for (const char* f : o.files) {
      const checkresult r = checkfile(pathof(f), stdout);
      std::fwrite(r.lines.data(), 1, r.lines.size(), stdout);
      worst(r.status);
    }
  }
  // A report that did not reach its file is a failure, however clean the
  // descriptions: a write that failed mid-way leaves the stream's error flag
  // even when the last flush has nothing left to write, and some file
  // systems report only at close.  A standard output that was closed before
  // the run lost nothing when nothing was written: its close fails with
  // EBADF, and that alone is no error.
  const bool pending = __fpending(stdout) != 0;
  const bool lost = std::ferror(stdout) != 0;
  if (std::fclose(stdout) != 0 ? lost || pending || errno != EBADF : lost) {
    std::perror("write");
    return 2;
  }
  return status;
}
