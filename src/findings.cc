// The findings read back from the check's GNU lines, until the check hands
// them over as data itself: each line's place, kind and text, its notes
// attached to the finding before them.  The codes are taken from the texts
// and the fixes are left out; `fixlayout` has none to give.
#include <cstdlib>
#include <cstring>

#include "check.h"
#include "diagnostic.h"

namespace {

constexpr std::string_view name = "d";

// The offset of LINE:COL (the column in bytes; the byte-order mark takes none).
textpoint pointat(std::string_view bytes, size_t line, size_t col) {
  size_t start = 0;
  for (size_t l = 1; l < line; ++l) {
    const size_t nl = bytes.find('\n', start);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (line == 1 && bytes.substr(0, 3) == "\xef\xbb\xbf") start = 3;
  const size_t offset = std::min(bytes.size(), start + col - 1);
  return {line, col, offset};
}

std::string codefor(std::string_view message) {
  if (message.starts_with("parse error")) return "parse-error";
  if (message.find("used but not defined") != std::string_view::npos) return "undeclared";
  if (message.find("defined twice") != std::string_view::npos) return "defined-twice";
  if (message.starts_with("unexpected")) return "unexpected-byte";
  return "layout";
}

}  // namespace

findings finddiagnostics(std::string_view bytes) {
  const checkresult r = checkdescription(bytes, name);
  findings out;
  out.status = r.status;
  for (size_t at = 0; at < r.lines.size();) {
    size_t nl = r.lines.find('\n', at);
    if (nl == std::string::npos) nl = r.lines.size();
    const std::string line = r.lines.substr(at, nl - at);
    at = nl + 1;
    // "d:LINE:COL: KIND: MESSAGE"
    char* p = nullptr;
    const size_t l = std::strtoul(line.c_str() + name.size() + 1, &p, 10);
    const size_t c = std::strtoul(p + 1, &p, 10);
    const std::string rest = p + 2;
    const size_t colon = rest.find(": ");
    const std::string kind = rest.substr(0, colon), message = rest.substr(colon + 2);
    const textpoint pt = pointat(bytes, l, c);
    if (kind == "note" && !out.list.empty()) {
      out.list.back().notes.push_back({{pt, pt}, message});
      continue;
    }
    finding f;
    f.code = codefor(message);
    f.level = kind == "error"     ? severity::error
              : kind == "warning" ? severity::warning
                                  : severity::note;
    f.range = {pt, pt};
    f.message = message;
    out.list.push_back(std::move(f));
  }
  return out;
}

std::vector<textedit> fixlayout(std::string_view, bool) { return {}; }
