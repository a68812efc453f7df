// The formatter: the tokens are copied as written, in order; only where
// lines break, how deep they are indented and the blanks between tokens are
// decided here, from the places where the parser saw each action, reply,
// declaration and free text begin.
#include "format.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "lexer.h"
#include "outline.h"

namespace {

constexpr std::string_view bom = "\xef\xbb\xbf";

// The output and where it stands.
struct layout {
  std::string out;
  bool midline = false;  // the last line has tokens and no line feed yet
  bool blank = false;    // a blank line was written before what comes next
  int depth = 0;         // of the line being written
  int last = 0;          // token code of the last token written

  void breakline() {
    if (midline) out += '\n';
    midline = false;
  }
  void blankline() {
    if (blank && !out.empty() && out != bom) out += '\n';
    blank = false;
  }
  void indent(int levels) { out.append(2 * static_cast<size_t>(levels), ' '); }
  void comment(std::string_view line) {
    breakline();
    blankline();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += line;
    out += '\n';
  }
  void token(const lexeme& l, std::string_view bytes, const int* startdepth) {
    const std::string_view t = bytes.substr(l.from, l.to - l.from);
    if (startdepth) {  // a new line
      breakline();
      blankline();
      depth = *startdepth;
      indent(depth);
    } else if (!midline) {  // a comment broke the line: it goes on one level deeper
      indent(depth + 1);
    } else if (last != LPAREN && last != NEW && last != DESTROY && l.token != RPAREN) {
      out += ' ';
    }
    blank = false;
    out += t;
    midline = true;
    last = l.token;
  }
};

// The bytes between two tokens: blanks and whole comment lines (a carriage
// return before a line feed is allowed, the rest has been refused).  A blank
// line is kept where one separated what is around it.
void gap(layout& l, std::string_view bytes, size_t from, size_t to, bool aftertoken) {
  size_t breaks = 0;                 // line feeds since the last token or comment
  size_t need = aftertoken ? 2 : 1;  // to make a blank line
  for (size_t p = from; p < to;) {
    const char c = bytes[p];
    if (c == '#') {
      const size_t nl = bytes.find('\n', p);
      const size_t stop = nl == std::string_view::npos ? to : nl;
      if (breaks >= need && (aftertoken || !l.out.empty())) l.blank = true;
      l.comment(bytes.substr(p, stop - p));
      p = stop + 1;
      breaks = 0;
      need = 1;
      continue;
    }
    if (c == '\n') ++breaks;
    ++p;
  }
  if (breaks >= need && (aftertoken || !l.out.empty())) l.blank = true;
}

}  // namespace

formatted formatdescription(std::string_view bytes) {
  formatted f;
  const outline o = readoutline(bytes);
  if (!o.parsed) {
    f.error = o.error.empty() ? "parse error" : o.error;
    f.errorat = o.errorat;
    return f;
  }
  for (size_t at : o.skipped) {
    if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') continue;
    char why[96];
    const unsigned b = static_cast<unsigned char>(bytes[at]);
    if (b == '#')
      std::snprintf(why, sizeof why,
                    "'#' outside the first column is no comment, and would be lost");
    else
      std::snprintf(why, sizeof why, "the byte 0x%02x belongs to no token, and would be lost", b);
    f.error = why;
    f.errorat = at;
    return f;
  }
  std::unordered_map<size_t, int> starts;
  for (const linestart& s : o.lines) starts.emplace(s.offset, s.depth);
  layout l;
  size_t at = 0;
  if (bytes.substr(0, 3) == bom) {
    l.out += bom;
    at = 3;
  }
  bool aftertoken = false;
  for (const lexeme& t : o.tokens) {
    gap(l, bytes, at, t.from, aftertoken);
    const auto s = starts.find(t.from);
    l.token(t, bytes, s == starts.end() ? nullptr : &s->second);
    at = t.to;
    aftertoken = true;
  }
  l.blank = false;  // no blank line before the end
  gap(l, bytes, at, bytes.size(), aftertoken);
  l.breakline();
  f.ok = true;
  f.text = std::move(l.out);
  return f;
}
