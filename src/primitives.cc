// The EPS writer.  Lines are assembled in one large buffer that goes to
// standard output with few system calls; integers are formatted without
// printf, since the document is almost nothing but coordinates.
#include "primitives.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char outbuf[1 << 20];  // the document not yet written out
size_t outlen;         // bytes held in `outbuf`
std::string* capture;  // where a test gathers the document, or null
std::string escaped;   // reused by `psescape`

constexpr size_t maxline = 160;  // longest line without a text, with margin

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

char* put(char* p, coord v) { return std::to_chars(p, p + 24, v).ptr; }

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
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};  // standard output may be non-blocking
      poll(&ready, 1, -1);
      continue;
    }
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
