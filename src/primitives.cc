// The EPS writer.  Lines are assembled in a buffer that goes to standard
// output with few system calls; integers are formatted without printf, since
// the document is almost nothing but coordinates.
#include "primitives.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The document not yet written out.  64 KB stays in the core's own cache,
// which a megabyte does not, and costs only one write per 64 KB.
char outbuf[1 << 16];
size_t outlen;         // bytes held in `outbuf`
std::string* capture;  // where a test gathers the document, or null
std::string escaped;   // reused by `psescape`

// Room reserved for a line without a text: the longest is under 120 bytes, and
// a number may be copied as its whole slot of 23 bytes.
constexpr size_t maxline = 160;

// A pointer to at least `n` free bytes at the end of the buffer.
char* reserve(size_t n) {
  if (outlen + n > sizeof outbuf) outflush();
  return outbuf + outlen;
}

void commit(char* end) { outlen = static_cast<size_t>(end - outbuf); }

template <size_t N>
char* put(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + N - 1;
}

// Numbers with their text as last formatted.  Every lifeline of a row prints
// the same few y values, and each column its own x in every row, so most
// numbers are found here and copied instead of formatted.
struct numtext {
  coord value;
  unsigned char len;  // 0 until first used
  char text[23];      // room for any coord
};
numtext numcache[1 << 12];

// Formats `v` into its slot; kept out of line so that the common path stays
// small enough to inline.
[[gnu::noinline]] void numformat(numtext& e, coord v) {
  e.len = static_cast<unsigned char>(std::to_chars(e.text, std::end(e.text), v).ptr - e.text);
  e.value = v;
}

// The whole text slot is copied, which is cheaper than an exact copy; every
// line reserves room for that.
inline char* put(char* p, coord v) {
  numtext& e = numcache[static_cast<std::uint64_t>(v) % std::size(numcache)];
  if (e.value != v || e.len == 0) [[unlikely]]
    numformat(e, v);
  std::memcpy(p, e.text, sizeof e.text);
  return p + e.len;
}

// The texts around the second x of a vertical segment from y1 to y2.  All
// columns of a row draw the same few spans, so these are made once a row.
struct spantext {
  coord y1, y2;
  unsigned char headlen, taillen;  // 0 until first used
  char head[32];                   // " Y1 moveto "
  char tail[48];                   // " Y2 lineto stroke\n"
};
spantext spancache[64];

[[gnu::noinline]] void spanformat(spantext& s, coord y1, coord y2) {
  char* p = s.head;
  *p++ = ' ';
  p = std::to_chars(p, std::end(s.head), y1).ptr;
  p = put(p, " moveto ");
  s.headlen = static_cast<unsigned char>(p - s.head);
  p = s.tail;
  *p++ = ' ';
  p = std::to_chars(p, std::end(s.tail), y2).ptr;
  p = put(p, " lineto stroke\n");
  s.taillen = static_cast<unsigned char>(p - s.tail);
  s.y1 = y1;
  s.y2 = y2;
}

// The spans of one row differ by small multiples of a quarter row, which this
// index keeps apart.
inline const spantext& span(coord y1, coord y2) {
  spantext& s =
      spancache[(3 * static_cast<std::uint64_t>(y1) + 5 * static_cast<std::uint64_t>(y2)) %
                std::size(spancache)];
  if (s.y1 != y1 || s.y2 != y2 || s.headlen == 0) [[unlikely]]
    spanformat(s, y1, y2);
  return s;
}

// Writes bytes of any length, in buffer-sized pieces.
void putbytes(const char* s, size_t n) {
  while (n > 0) {
    size_t k = std::min(n, sizeof outbuf - outlen);
    std::memcpy(outbuf + outlen, s, k);
    outlen += k;
    s += k;
    n -= k;
    if (outlen == sizeof outbuf) outflush();
  }
}

// "newpath X Y moveto (TEXT)" and the rest of a text line.
template <size_t N>
void textline(coord x, coord y, std::string_view text, const char (&rest)[N]) {
  char* p = reserve(maxline);
  p = put(p, "newpath ");
  p = put(p, x);
  *p++ = ' ';
  p = put(p, y);
  p = put(p, " moveto (");
  commit(p);
  putbytes(text.data(), text.size());
  putbytes(rest, N - 1);
}

}  // namespace

void outflush() {
  if (capture) {
    capture->append(outbuf, outlen);
    outlen = 0;
    return;
  }
  const char* p = outbuf;
  while (outlen > 0) {
    ssize_t n = write(STDOUT_FILENO, p, outlen);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      std::perror("write");
      std::exit(2);
    }
    p += n;
    outlen -= static_cast<size_t>(n);
  }
}

void outcapture(std::string* sink) {
  outlen = 0;
  capture = sink;
}

void d_header(coord width, coord height) {
  char* p = reserve(maxline);
  p = put(p, "%!PS-Adobe-2.0 EPSF-3.0\n%%Creator: mervik 1.6\n%%Pages: 1\n%%BoundingBox: 0 0 ");
  p = put(p, width);
  *p++ = ' ';
  p = put(p, height);
  p = put(p, "\n%%EndComments\n\n");
  commit(p);
  p = reserve(maxline * 2);
  p = put(p,
          "% Drawn by mervik, a tool by the mervik developers\n"
          "% More about mervik: the README.md that comes with its sources\n"
          "%%Page: 1 1\n"
          "gsave\n"
          "0 setgray 1 setlinewidth\n"
          "/Times-Roman findfont 12 scalefont setfont\n");
  commit(p);
}

void d_footer() {
  char* p = reserve(maxline);
  p = put(p, "showpage\ngrestore\n%%Trailer:\n%%EOF\n");
  commit(p);
}

void d_solid(coord x1, coord y1, coord x2, coord y2) {
  char* p = reserve(maxline);
  p = put(p, "newpath ");
  p = put(p, x1);
  if (x1 == x2) {  // a piece of lifeline or bar side: the row's texts are ready
    const spantext& s = span(y1, y2);
    std::memcpy(p, s.head, sizeof s.head);
    p = put(p + s.headlen, x2);
    std::memcpy(p, s.tail, sizeof s.tail);
    commit(p + s.taillen);
    return;
  }
  *p++ = ' ';
  p = put(p, y1);
  p = put(p, " moveto ");
  p = put(p, x2);
  *p++ = ' ';
  p = put(p, y2);
  p = put(p, " lineto stroke\n");
  commit(p);
}

void dottedwith(coord x1, coord y1, coord x2, coord y2, int period) {
  const coord dash = period / 2;
  if (y1 == y2) {  // horizontal
    coord lo = std::min(x1, x2), hi = std::max(x1, x2);
    for (coord s = lo; s < hi; s += period) d_solid(s, y1, std::min(s + dash, hi), y1);
  } else {  // vertical at x1
    coord lo = std::min(y1, y2), hi = std::max(y1, y2);
    for (coord s = lo; s < hi; s += period) d_solid(x1, s, x1, std::min(s + dash, hi));
  }
}

void d_dotted(coord x1, coord y1, coord x2, coord y2) { dottedwith(x1, y1, x2, y2, dotdelta); }

void d_arrowheadr(coord x, coord y) {
  char* p = reserve(maxline);
  p = put(p, "newpath ");
  p = put(p, x);
  *p++ = ' ';
  p = put(p, y);
  p = put(p, " moveto -");
  p = put(p, arrowwidth);
  p = put(p, " -");
  p = put(p, arrowheight);
  p = put(p, " rlineto 0 ");
  p = put(p, 2 * arrowheight);
  p = put(p, " rlineto closepath fill\n");
  commit(p);
}

void d_arrowheadl(coord x, coord y) {
  char* p = reserve(maxline);
  p = put(p, "newpath ");
  p = put(p, x);
  *p++ = ' ';
  p = put(p, y);
  p = put(p, " moveto ");
  p = put(p, arrowwidth);
  p = put(p, " -");
  p = put(p, arrowheight);
  p = put(p, " rlineto 0 ");
  p = put(p, 2 * arrowheight);
  p = put(p, " rlineto closepath fill\n");
  commit(p);
}

// The head points the way the line runs; a vertical line gets a left head.
void d_solidarrow(coord x1, coord y1, coord x2, coord y2) {
  d_solid(x1, y1, x2, y2);
  if (x1 < x2)
    d_arrowheadr(x2, y2);
  else
    d_arrowheadl(x2, y2);
}

void d_dottedarrow(coord x1, coord y1, coord x2, coord y2) {
  d_dotted(x1, y1, x2, y2);
  if (x1 < x2)
    d_arrowheadr(x2, y2);
  else
    d_arrowheadl(x2, y2);
}

std::string_view psescape(const char* text) {
  escaped.clear();
  for (const char* t = text; *t; ++t) {
    switch (*t) {
      case '\n': escaped += "\\n"; break;
      case '(': escaped += "\\("; break;
      case ')': escaped += "\\)"; break;
      case '\\': escaped += "\\\\"; break;
      default: escaped += *t;
    }
  }
  return escaped;
}

void d_textlj(coord x, coord y, const char* text) {
  if (!*text) return;
  textline(x, y, psescape(text), ") show\n");
}

void d_textrj(coord x, coord y, const char* text) {
  if (!*text) return;
  textline(x, y, psescape(text), ") dup stringwidth pop neg 0 rmoveto show\n");
}

void d_textcul(coord x, coord y, const char* text) {
  if (!*text) return;
  std::string_view e = psescape(text);
  textline(x, y, e, ") dup stringwidth pop 2 div neg 2 rmoveto show\n");
  textline(x, y, e, ") stringwidth pop dup 2 div neg 0 rmoveto 0 rlineto stroke\n");
}

void d_extinction(coord x, coord y) {
  const coord hw = extinctionw / 2, hh = extinctionh / 2;
  char* p = reserve(maxline);
  p = put(p, "gsave 3 setlinewidth\n");
  commit(p);
  d_solid(x - hw, y - hh, x + hw, y + hh);
  d_solid(x + hw, y - hh, x - hw, y + hh);
  p = reserve(maxline);
  p = put(p, "grestore\n");
  commit(p);
}
