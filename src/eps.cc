// The EPS writer.  Lines are assembled in a buffer that goes to standard
// output with few system calls; integers are formatted without printf, since
// the document is almost nothing but coordinates.
#include "eps.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bytes.h"
#include "sys.h"
#include "text.h"

namespace {

// ---------------------------------------------------------------------------
// The writer's state.
//
// Besides the output buffer, three caches keep texts already formatted: the
// text of a number (`numcache`), the two texts around a segment's y value
// (`ycache`) and the whole run of dashes of a short vertical dotted line
// (`dashcache`).  They are correct because of these rules:
//  - A number or y slot is looked up by value modulo the table size; it holds
//    `value` only when its length is not 0 (a length of 0 marks it unused, so
//    the zeroed tables start empty).  A lookup may overwrite the slot, so a
//    reference from `num` or `ytexts` is dead after the next lookup in the
//    same table; code that needs two texts at once copies one.
//  - A dash entry copies its pieces out of `ycache` when it is made, so it
//    stays right when those slots are reused; it is found by its whole key
//    (lo, hi, period) and is marked unused by `pieces == 0`.
//  - Texts are copied into a line as their whole fixed-size slot, which is
//    cheaper than an exact copy, and the line then advances by the text's
//    real length (`putslot`).  Every line therefore reserves `maxline` bytes,
//    enough for its longest form counted with full slots.
// ---------------------------------------------------------------------------

// The document not yet written out.  64 KB stays in the core's own cache,
// which a megabyte does not, and costs only one write per 64 KB.  It goes out
// in whole blocks of 64 KB, which a file takes as whole pages at offsets of
// whole pages (a write of any other size costs a file up to two thirds
// more); the lines begun past the block wait in the slack for the next one.
constexpr size_t outblock = size_t{1} << 16;
constexpr size_t outslack = 1024;  // more than any line asks `room` for
char outbuf[outblock + outslack];
size_t outlen;         // bytes held in `outbuf`
std::string* capture;  // where a test gathers the document, or null

// Room reserved for a line without a text: the longest is under 125 bytes,
// counting the whole 48-byte slot that its last text may be copied as.
constexpr size_t maxline = 160;

// Numbers with their text as last formatted.  Each column prints its own x
// in every row, and every lifeline of a row the same few y values, so most
// numbers are found here and copied instead of formatted.
struct numtext {
  char text[23];      // room for any coord
  unsigned char len;  // 0 until first used
  coord value;
};
numtext numcache[1 << 12];

// A segment's y values with the words around them: every segment is
// "newpath " X1 head(Y1) X2 tail(Y2), and a row's segments share their y.
struct ytext {
  coord value;
  unsigned char headlen, taillen;  // 0 until first used
  char head[32];                   // " Y moveto "
  char tail[48];                   // " Y lineto stroke\n"
};
ytext ycache[256];

// A vertical dotted line but for its x, which goes between the pieces:
// "newpath " X piece[0] X piece[1] ..., two pieces a dash.  The lifelines of
// a row all draw the same few of these, so the last few made are kept.
constexpr int maxdashes = 4;
static_assert(maxdashes * maxline <= outslack);  // the longest line `room` is asked for
struct dashtext {
  coord lo, hi, period;
  int pieces;  // 0 until made
  unsigned char len[2 * maxdashes];
  char piece[2 * maxdashes][48];
};
dashtext dashcache[4];
unsigned nextdash;                       // the entry to make next
const dashtext* lastdashes = dashcache;  // most rows draw one span throughout

std::string escaped;  // reused by `psescape`

// ---------------------------------------------------------------------------
// The buffer.
// ---------------------------------------------------------------------------

// Writes the n bytes at p, or reports why they cannot be written and ends
// the process with status 2.
void writeout(const char* p, size_t n) {
  if (capture) {
    capture->append(p, n);
  } else if (!writeall(STDOUT_FILENO, p, n)) {
    std::perror("write");
    std::exit(2);
  }
}

// Writes the first block of a buffer that holds one at least.
void writeblock() {
  writeout(outbuf, outblock);
  outlen -= outblock;
  std::memmove(outbuf, outbuf + outblock, outlen);
}

// A pointer to at least `n` free bytes at the end of the buffer, n at most
// `outslack`: a buffer too full holds a whole block.
char* room(size_t n) {
  if (outlen + n > sizeof outbuf) writeblock();
  return outbuf + outlen;
}

// Ends a line assembled from `room` at `end`.
void commit(char* end) { outlen = static_cast<size_t>(end - outbuf); }

// Writes bytes of any length, in buffer-sized pieces.
void putbytes(const char* s, size_t n) {
  while (n > 0) {
    size_t k = std::min(n, sizeof outbuf - outlen);
    std::memcpy(outbuf + outlen, s, k);
    outlen += k;
    s += k;
    n -= k;
    if (outlen >= outblock) writeblock();
  }
}

// ---------------------------------------------------------------------------
// Copying into a reserved line.  Each returns the end of what it copied.
// ---------------------------------------------------------------------------

// A string literal, without its terminating null.
template <size_t N>
char* putliteral(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + N - 1;
}

// The whole fixed-size `slot`, advancing only by its text's length `len`.
template <size_t N>
char* putslot(char* p, const char (&slot)[N], size_t len) {
  std::memcpy(p, slot, N);
  return p + len;
}

// ---------------------------------------------------------------------------
// The caches.
// ---------------------------------------------------------------------------

// The powers of ten that a number's count of digits is read from.
constexpr auto powersoften = [] {
  struct table {
    std::uint64_t p[20];
  } t{};
  t.p[0] = 1;
  for (int i = 1; i < 20; ++i) t.p[i] = t.p[i - 1] * 10;
  return t;
}();

// The eight digits of n < 100,000,000, leading zeros included, as the bytes
// of a little-endian word: the first digit in the lowest byte.  The halves
// of four digits go into the word's two 32-bit lanes, each splits into two
// 16-bit lanes of two digits and each of those into two bytes, every lane
// divided at once by a multiplication that is exact for its range.  A
// big-endian build does without it.
[[maybe_unused]] inline std::uint64_t eightdigits(std::uint32_t n) {
  std::uint64_t x = (n / 10000) | std::uint64_t{n % 10000} << 32;
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007F;  // x / 100 below 10^4
  x = hundreds | (x - hundreds * 100) << 16;
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000F;  // x / 10 below 100
  x = tens | (x - tens * 10) << 8;
  return x + 0x3030303030303030;  // '0' in every byte
}

// The decimal text of `v` at `out`, as std::to_chars writes it, with room
// for 20 digits and a sign (and 8 bytes written from `out` on); returns its
// end.  The count of digits comes from
// the highest bit set and one comparison: a page of many columns formats
// most of its x values afresh, and std::to_chars took twice the
// instructions.
char* putdecimal(char* out, coord v) {
  std::uint64_t u = static_cast<std::uint64_t>(v);
  if (v < 0) {
    *out++ = '-';
    u = 0 - u;
  }
  const std::uint64_t odd = u | 1;  // as many digits as u, and a bit set
  const int bits = 64 - __builtin_clzll(odd);
  const int guess = (bits * 1233) >> 12;  // 1233 / 4096 is just above log10(2)
  const int digits = guess + 1 - int{odd < powersoften.p[guess]};
  if constexpr (std::endian::native == std::endian::little) {
    if (u < 100000000) {  // the leading zeros shifted out, the word stored whole
      const std::uint64_t w = eightdigits(static_cast<std::uint32_t>(u)) >> (8 * (8 - digits));
      std::memcpy(out, &w, 8);
      return out + digits;
    }
  }
  char* end = out + digits;
  if (u <= UINT32_MAX)  // every coordinate of a drawing: the shorter division
    putdigits(end, static_cast<std::uint32_t>(u));
  else
    putdigits(end, u);
  return end;
}

// Formats a slot; kept out of line so that the common path stays small
// enough to inline.
[[gnu::noinline]] void numformat(numtext& e, coord v) {
  e.len = static_cast<unsigned char>(putdecimal(e.text, v) - e.text);
  e.value = v;
}

// The text of `v`, from its slot.
inline const numtext& num(coord v) {
  numtext& e = numcache[static_cast<std::uint64_t>(v) % std::size(numcache)];
  if (e.value != v || e.len == 0) [[unlikely]]
    numformat(e, v);
  return e;
}

// Both texts of a y value, from one formatting of the number.
[[gnu::noinline]] void yformat(ytext& e, coord v) {
  char digits[24];
  const size_t n = static_cast<size_t>(putdecimal(digits, v) - digits);
  e.head[0] = e.tail[0] = ' ';
  std::memcpy(e.head + 1, digits, n);
  std::memcpy(e.tail + 1, digits, n);
  e.headlen = static_cast<unsigned char>(putliteral(e.head + 1 + n, " moveto ") - e.head);
  e.taillen = static_cast<unsigned char>(putliteral(e.tail + 1 + n, " lineto stroke\n") - e.tail);
  e.value = v;
}

// The texts of the y value `v`, from its slot.
inline const ytext& ytexts(coord v) {
  ytext& e = ycache[static_cast<std::uint64_t>(v) % std::size(ycache)];
  if (e.value != v || e.headlen == 0) [[unlikely]]
    yformat(e, v);
  return e;
}

// The digits of a number, with no space on either side.
inline char* putnum(char* p, const numtext& x) { return putslot(p, x.text, x.len); }
inline char* putnum(char* p, coord v) { return putnum(p, num(v)); }

// " Y moveto " and " Y lineto stroke\n".
inline char* puthead(char* p, const ytext& y) { return putslot(p, y.head, y.headlen); }
inline char* puthead(char* p, coord y) { return puthead(p, ytexts(y)); }
inline char* puttail(char* p, const ytext& y) { return putslot(p, y.tail, y.taillen); }
inline char* puttail(char* p, coord y) { return puttail(p, ytexts(y)); }

// The pieces are the y texts of the dashes' ends, formatted already for the
// row's other lines, and "newpath " before every dash but the first.
void makedashes(dashtext& d, coord lo, coord hi, coord period) {
  int k = 0;
  for (coord s = lo; s < hi; s += period, k += 2) {
    const ytext& from = ytexts(s);
    d.len[k] = static_cast<unsigned char>(puthead(d.piece[k], from) - d.piece[k]);
    const ytext& to = ytexts(std::min(s + period / 2, hi));
    char* p = puttail(d.piece[k + 1], to);
    if (s + period < hi) p = putliteral(p, "newpath ");
    d.len[k + 1] = static_cast<unsigned char>(p - d.piece[k + 1]);
  }
  d.lo = lo;
  d.hi = hi;
  d.period = period;
  d.pieces = k;
}

inline bool holds(const dashtext& d, coord lo, coord hi, coord period) {
  return d.pieces && d.lo == lo && d.hi == hi && d.period == period;
}

[[gnu::noinline]] const dashtext* finddashes(coord lo, coord hi, coord period) {
  for (const dashtext& d : dashcache)
    if (holds(d, lo, hi, period)) return lastdashes = &d;
  if (period <= 0 || static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) >
                         static_cast<std::uint64_t>(period) * maxdashes)
    return nullptr;
  dashtext& d = dashcache[nextdash++ % std::size(dashcache)];
  makedashes(d, lo, hi, period);
  return lastdashes = &d;
}

// The pieces for the dashes from lo to hi, or null for a line of too many.
inline const dashtext* dashes(coord lo, coord hi, coord period) {
  return holds(*lastdashes, lo, hi, period) ? lastdashes : finddashes(lo, hi, period);
}

// ---------------------------------------------------------------------------
// Lines shared by several primitives.
// ---------------------------------------------------------------------------

// "newpath X1 Y1 moveto X2 Y2 lineto stroke".  Each part is either a coord,
// looked up as it is copied, or a text that the dashes of a dotted line
// share, looked up once before.  Two lookups are never held at once, since
// they may share a slot.
template <class X1, class Y1, class X2, class Y2>
inline void segment(X1 x1, Y1 y1, X2 x2, Y2 y2) {
  char* p = room(maxline);
  p = putliteral(p, "newpath ");
  p = puthead(putnum(p, x1), y1);
  commit(puttail(putnum(p, x2), y2));
}

// "newpath X Y moveto (TEXT" and then `rest`, which closes the string.
template <size_t N>
void textline(coord x, coord y, std::string_view text, const char (&rest)[N]) {
  char* p = room(maxline);
  p = putliteral(p, "newpath ");
  p = putnum(p, x);
  *p++ = ' ';
  p = putnum(p, y);
  p = putliteral(p, " moveto (");
  commit(p);
  putbytes(text.data(), text.size());
  putbytes(rest, N - 1);
}

// "newpath X Y" `moveto` "6 -3 rlineto 0 6 rlineto closepath fill": a filled
// head with its tip at (x, y); `moveto` carries the sign of the step back
// from the tip along the line.
template <size_t N>
void arrowhead(coord x, coord y, const char (&moveto)[N]) {
  char* p = room(maxline);
  p = putliteral(p, "newpath ");
  p = putnum(p, x);
  *p++ = ' ';
  p = putnum(p, y);
  p = putliteral(p, moveto);
  p = putnum(p, arrowwidth);
  p = putliteral(p, " -");
  p = putnum(p, arrowheight);
  p = putliteral(p, " rlineto 0 ");
  p = putnum(p, 2 * arrowheight);
  p = putliteral(p, " rlineto closepath fill\n");
  commit(p);
}

// The head points the way the line runs; a vertical line gets a left head.
void headfor(coord x1, coord x2, coord y2) {
  if (x1 < x2)
    d_arrowheadr(x2, y2);
  else
    d_arrowheadl(x2, y2);
}

// ---------------------------------------------------------------------------
// The font.
// ---------------------------------------------------------------------------

constexpr char standardfont[] = "/Times-Roman findfont 12 scalefont setfont\n";

// Times-Roman with the upper half of its encoding replaced by Windows-1252,
// for drawings with letters beyond ASCII; the lower half stays the
// standard one, so that ASCII looks the same in both kinds of drawing.
constexpr char cp1252font[] =
    "/Times-Roman findfont dup length dict begin\n"
    "{1 index /FID ne {def} {pop pop} ifelse} forall\n"
    "/Encoding StandardEncoding 256 array copy 128 [\n"
    "/Euro /.notdef /quotesinglbase /florin /quotedblbase /ellipsis /dagger /daggerdbl\n"
    "/circumflex /perthousand /Scaron /guilsinglleft /OE /.notdef /Zcaron /.notdef\n"
    "/.notdef /quoteleft /quoteright /quotedblleft /quotedblright /bullet /endash /emdash\n"
    "/tilde /trademark /scaron /guilsinglright /oe /.notdef /zcaron /Ydieresis\n"
    "/space /exclamdown /cent /sterling /currency /yen /brokenbar /section\n"
    "/dieresis /copyright /ordfeminine /guillemotleft /logicalnot /hyphen /registered /macron\n"
    "/degree /plusminus /twosuperior /threesuperior /acute /mu /paragraph /periodcentered\n"
    "/cedilla /onesuperior /ordmasculine /guillemotright /onequarter /onehalf /threequarters "
    "/questiondown\n"
    "/Agrave /Aacute /Acircumflex /Atilde /Adieresis /Aring /AE /Ccedilla\n"
    "/Egrave /Eacute /Ecircumflex /Edieresis /Igrave /Iacute /Icircumflex /Idieresis\n"
    "/Eth /Ntilde /Ograve /Oacute /Ocircumflex /Otilde /Odieresis /multiply\n"
    "/Oslash /Ugrave /Uacute /Ucircumflex /Udieresis /Yacute /Thorn /germandbls\n"
    "/agrave /aacute /acircumflex /atilde /adieresis /aring /ae /ccedilla\n"
    "/egrave /eacute /ecircumflex /edieresis /igrave /iacute /icircumflex /idieresis\n"
    "/eth /ntilde /ograve /oacute /ocircumflex /otilde /odieresis /divide\n"
    "/oslash /ugrave /uacute /ucircumflex /udieresis /yacute /thorn /ydieresis\n"
    "] {3 copy put pop 1 add} forall pop def\n"
    "currentdict end /Times-Roman-1252 exch definefont pop\n"
    "/Times-Roman-1252 findfont 12 scalefont setfont\n";

// ---------------------------------------------------------------------------
// Escaping texts.
// ---------------------------------------------------------------------------

// True when any of eight bytes needs escaping: a line feed, "(", ")", a
// backslash, another control byte, DEL or a byte above 0x7F.
inline bool anyspecial(std::uint64_t w) {
  // A byte below 0x20 borrows from its top bit when 0x20 is subtracted; the
  // byte above it may then be flagged wrongly, but only ever with it.
  const std::uint64_t control = (w - ones * 0x20) & ~w & tops;
  // One test of all of them rather than a branch for each.
  return (int{hasbyte(w, '\n')} | int{hasbyte(w, '(')} | int{hasbyte(w, ')')} |
          int{hasbyte(w, '\\')} | int{hasbyte(w, 0x7F)} | int{control != 0} |
          int{(w & tops) != 0}) != 0;
}

// What a byte is printed as: itself; a backslash and a letter, or a
// backslash and itself; or a backslash and three octal digits, which keeps
// the document 7-bit and free of control bytes (a carriage return would end
// a line of it for every reader of its comments).
struct escapetable {
  char seq[256][4];
  unsigned char len[256];
};
constexpr escapetable escapes = [] {
  escapetable t{};
  for (int b = 0; b < 256; ++b) {
    char* q = t.seq[b];
    if (b == '\n' || b == '(' || b == ')' || b == '\\') {
      q[0] = '\\';
      q[1] = b == '\n' ? 'n' : static_cast<char>(b);
      t.len[b] = 2;
    } else if (b < 0x20 || b >= 0x7F) {
      q[0] = '\\';
      q[1] = static_cast<char>('0' + (b >> 6));
      q[2] = static_cast<char>('0' + ((b >> 3) & 7));
      q[3] = static_cast<char>('0' + (b & 7));
      t.len[b] = 4;
    } else {
      q[0] = static_cast<char>(b);
      t.len[b] = 1;
    }
  }
  return t;
}();

// Without a branch: the longest form is written in any case, and the end
// moves by the length of the byte's own.
inline char* escapebyte(char* out, char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  std::memcpy(out, escapes.seq[b], 4);
  return out + escapes.len[b];
}

// Escapes the n bytes of `text` into `escaped`; returns the end, or null
// when the text holds a byte above 0x7F and is not `shown` yet, since such a
// text must be shown first.  Plain runs are copied a block at a time: 16
// bytes where SSE2 finds the bytes that need escaping (every x86-64 has it),
// 8 where a word test only tells whether there are any.
char* escapeinto(const char* text, size_t n, bool shown) {
  char* out = escaped.data();
  size_t i = 0;
#ifdef __SSE2__
  const __m128i open = _mm_set1_epi8('('), close = _mm_set1_epi8(')');
  const __m128i backslash = _mm_set1_epi8('\\'), linefeed = _mm_set1_epi8('\n');
  const __m128i space = _mm_set1_epi8(' '), del = _mm_set1_epi8(0x7F);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    // As signed bytes, those above 0x7F are below the space as well.
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)),
                     _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, linefeed))),
        _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    if (mask == 0) {
      out += 16;
      continue;
    }
    if (!shown && _mm_movemask_epi8(v) != 0) return nullptr;
    // The plain bytes between the special ones, each run copied as 16 bytes
    // from where it starts: from the text itself while 16 more bytes follow
    // the block, else from a padded copy of it.
    alignas(16) char block[32];
    const char* from = text + i;
    if (i + 32 > n) {
      _mm_store_si128(reinterpret_cast<__m128i*>(block), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(block + 16), _mm_setzero_si128());
      from = block;
    }
    unsigned start = 0;
    while (mask) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + start)));
      out = escapebyte(out + (k - start), from[k]);
      start = k + 1;
      mask &= mask - 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + start)));
    out += 16 - start;
  }
#endif
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t w = word8(text + i);
    if (!anyspecial(w)) {
      std::memcpy(out, &w, 8);
      out += 8;
      continue;
    }
    if (!shown && (w & tops)) return nullptr;
    for (size_t k = i; k < i + 8; ++k) out = escapebyte(out, text[k]);
  }
  for (; i < n; ++i) {
    if (!shown && static_cast<unsigned char>(text[i]) > 0x7F) return nullptr;
    out = escapebyte(out, text[i]);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing out.
// ---------------------------------------------------------------------------

void outflush() {
  writeout(outbuf, outlen);
  outlen = 0;
}

void outbytes(const char* s, size_t n) { putbytes(s, n); }

void outclose() {
  outflush();
  if (capture) return;
  // Some file systems report a failure to store the data only here.
  if (close(STDOUT_FILENO) != 0 && errno != EINTR) {
    std::perror("write");
    std::exit(2);
  }
}

void outcapture(std::string* sink) {
  outlen = 0;
  capture = sink;
}

// ---------------------------------------------------------------------------
// The primitives.  Each comment shows the lines it prints.
// ---------------------------------------------------------------------------

// %!PS-Adobe-2.0 EPSF-3.0
// %%Creator: mervik 1.6
// %%Pages: 1
// %%BoundingBox: LLX LLY URX URY
// %%EndComments
//
// % Drawn by mervik, a tool by the mervik developers
// % More about mervik: the README.md that comes with its sources
// %%Page: 1 1
// gsave
// 0 setgray 1 setlinewidth
// /Times-Roman findfont 12 scalefont setfont
// where the last line, for a drawing whose texts hold bytes above 0x7F, is
// the 22 lines of `cp1252font`.
void d_header(coord llx, coord lly, coord urx, coord ury, bool cp1252) {
  char* p = room(maxline);
  p = putliteral(p, "%!PS-Adobe-2.0 EPSF-3.0\n%%Creator: mervik 1.6\n%%Pages: 1\n%%BoundingBox: ");
  p = putnum(p, llx);
  *p++ = ' ';
  p = putnum(p, lly);
  *p++ = ' ';
  p = putnum(p, urx);
  *p++ = ' ';
  p = putnum(p, ury);
  p = putliteral(p, "\n%%EndComments\n\n");
  commit(p);
  p = room(maxline * 2);
  p = putliteral(p,
                 "% Drawn by mervik, a tool by the mervik developers\n"
                 "% More about mervik: the README.md that comes with its sources\n"
                 "%%Page: 1 1\n"
                 "gsave\n"
                 "0 setgray 1 setlinewidth\n");
  commit(p);
  if (cp1252)
    putbytes(cp1252font, sizeof cp1252font - 1);
  else
    putbytes(standardfont, sizeof standardfont - 1);
}

void d_header(coord width, coord height) { d_header(0, 0, width, height, false); }

// showpage
// grestore
// %%Trailer:
// %%EOF
void d_footer() {
  char* p = room(maxline);
  p = putliteral(p, "showpage\ngrestore\n%%Trailer:\n%%EOF\n");
  commit(p);
}

// newpath X1 Y1 moveto X2 Y2 lineto stroke
void d_solid(coord x1, coord y1, coord x2, coord y2) { segment(x1, y1, x2, y2); }

// newpath S Y1 moveto E Y1 lineto stroke      (horizontal, from the left end)
// newpath X1 S moveto X1 E lineto stroke      (vertical, from the lower end)
// one line per dash, S the start of the dash and E = min(S + period / 2, end).
// The dashes of a horizontal line share its y texts, those of a vertical
// one its x text and, when it is short, all the rest.
void dottedwith(coord x1, coord y1, coord x2, coord y2, int period) {
  const coord dash = period / 2;
  if (y1 == y2) {                // horizontal: a long run of dashes at one y
    const ytext y = ytexts(y1);  // a copy, which the writes cannot alias
    coord lo = std::min(x1, x2), hi = std::max(x1, x2);
    char* p = outbuf + outlen;
    for (coord s = lo; s < hi; s += period) {
      if (static_cast<size_t>(std::end(outbuf) - p) < maxline) {
        commit(p);
        p = room(maxline);
      }
      p = putliteral(p, "newpath ");
      p = puthead(putnum(p, s), y);
      p = puttail(putnum(p, std::min(s + dash, hi)), y);
    }
    commit(p);
    return;
  }
  const numtext& x = num(x1);  // vertical at x1
  coord lo = std::min(y1, y2), hi = std::max(y1, y2);
  if (lo == hi) return;
  if (const dashtext* d = dashes(lo, hi, period)) {
    char* p = room(maxdashes * maxline);
    p = putliteral(p, "newpath ");
    for (int i = 0; i < d->pieces; ++i) p = putslot(putnum(p, x), d->piece[i], d->len[i]);
    commit(p);
    return;
  }
  for (coord s = lo; s < hi; s += period) segment(x, s, x, std::min(s + dash, hi));
}

// As `dottedwith`, with dashes of 5 points every 10.
void d_dotted(coord x1, coord y1, coord x2, coord y2) { dottedwith(x1, y1, x2, y2, dotdelta); }

// newpath X Y moveto -6 -3 rlineto 0 6 rlineto closepath fill
void d_arrowheadr(coord x, coord y) { arrowhead(x, y, " moveto -"); }

// newpath X Y moveto 6 -3 rlineto 0 6 rlineto closepath fill
void d_arrowheadl(coord x, coord y) { arrowhead(x, y, " moveto "); }

// The line of `d_solid`, then that of `d_arrowheadr` or `d_arrowheadl` at
// (X2, Y2).
void d_solidarrow(coord x1, coord y1, coord x2, coord y2) {
  d_solid(x1, y1, x2, y2);
  headfor(x1, x2, y2);
}

// The lines of `d_dotted`, then that of `d_arrowheadr` or `d_arrowheadl` at
// (X2, Y2).
void d_dottedarrow(coord x1, coord y1, coord x2, coord y2) {
  d_dotted(x1, y1, x2, y2);
  headfor(x1, x2, y2);
}

// The room `psescape` uses for a text of n bytes: a byte takes at most 4,
// and blocks are stored 16 bytes whole.  `psreserve` takes the same, so that
// no escape after the prologue allocates.
namespace {
size_t escaperoom(size_t n) { return 4 * n + 32; }
}  // namespace

void psreserve(size_t longest) {
  escaped.reserve(escaperoom(longest));
  showreserve(longest);
}

// Labels are mostly plain ASCII, which is copied a word at a time; a text
// with bytes above 0x7F goes through `showntext` first.
std::string_view psescape(const char* text, size_t n) {
  if (escaped.size() < escaperoom(n)) escaped.resize(escaperoom(n));
  char* end = escapeinto(text, n, false);
  if (!end) {
    const std::string_view shown = showntext(text, n, true);  // never longer than the text
    end = escapeinto(shown.data(), shown.size(), true);
  }
  return {escaped.data(), static_cast<size_t>(end - escaped.data())};
}

std::string_view psescape(const char* text) { return psescape(text, std::strlen(text)); }

// newpath X Y moveto (TEXT) show
void d_textlj(coord x, coord y, const char* text, size_t n) {
  if (n == 0) return;
  textline(x, y, psescape(text, n), ") show\n");
}

// newpath X Y moveto (TEXT) dup stringwidth pop neg 0 rmoveto show
void d_textrj(coord x, coord y, const char* text, size_t n) {
  if (n == 0) return;
  textline(x, y, psescape(text, n), ") dup stringwidth pop neg 0 rmoveto show\n");
}

// newpath X Y moveto (TEXT) dup stringwidth pop 2 div neg 2 rmoveto show
// newpath X Y moveto (TEXT) stringwidth pop dup 2 div neg 0 rmoveto 0 rlineto stroke
// Every head box has one, so a short label's two lines are assembled as one
// run, its numbers looked up once.
void d_textcul(coord x, coord y, const char* text, size_t n) {
  if (n == 0) return;
  static constexpr char shown[] = ") dup stringwidth pop 2 div neg 2 rmoveto show\n";
  static constexpr char underline[] =
      ") stringwidth pop dup 2 div neg 0 rmoveto 0 rlineto stroke\n";
  const std::string_view e = psescape(text, n);
  if (e.size() > (outslack - 2 * maxline) / 2) {  // a long label, line by line
    textline(x, y, e, shown);
    textline(x, y, e, underline);
    return;
  }
  const numtext at = num(x);  // a copy: y may take the same slot
  const numtext& baseline = num(y);
  char* p = room(2 * maxline + 2 * e.size());
  for (int line = 0; line < 2; ++line) {
    p = putliteral(p, "newpath ");
    p = putnum(p, at);
    *p++ = ' ';
    p = putnum(p, baseline);
    p = putliteral(p, " moveto (");
    std::memcpy(p, e.data(), e.size());
    p += e.size();
    p = line == 0 ? putliteral(p, shown) : putliteral(p, underline);
  }
  commit(p);
}

void d_textlj(coord x, coord y, const char* text) { d_textlj(x, y, text, std::strlen(text)); }
void d_textrj(coord x, coord y, const char* text) { d_textrj(x, y, text, std::strlen(text)); }
void d_textcul(coord x, coord y, const char* text) { d_textcul(x, y, text, std::strlen(text)); }

// newpath L T moveto R T lineto stroke
// newpath R T moveto R B lineto stroke
// newpath R B moveto L B lineto stroke
// newpath L B moveto L T lineto stroke
// and the two lines of `d_textcul` at (X, Y).  A page of many objects is
// mostly head boxes, each with x values of its own: each number is formatted
// or looked up once, and the four sides go into the buffer as one run.
void d_head(coord l, coord t, coord r, coord b, coord x, coord y, const char* text, size_t n) {
  // The sides' x values bypass the number cache, since few other lines draw
  // at them.  The top and the bottom of a box never share a y slot, being a
  // head box's height apart, so both references hold.
  static_assert(objheight % std::size(ycache) != 0);
  numtext left, right;
  numformat(left, l);
  numformat(right, r);
  const ytext& top = ytexts(t);
  const ytext& bottom = ytexts(b);
  char* p = room(4 * maxline);
  p = putliteral(p, "newpath ");
  p = puthead(putnum(p, left), top);
  p = puttail(putnum(p, right), top);
  p = putliteral(p, "newpath ");
  p = puthead(putnum(p, right), top);
  p = puttail(putnum(p, right), bottom);
  p = putliteral(p, "newpath ");
  p = puthead(putnum(p, right), bottom);
  p = puttail(putnum(p, left), bottom);
  p = putliteral(p, "newpath ");
  p = puthead(putnum(p, left), bottom);
  commit(puttail(putnum(p, left), top));
  d_textcul(x, y, text, n);
}

// gsave 3 setlinewidth
// newpath X-9 Y-7 moveto X+9 Y+7 lineto stroke
// newpath X+9 Y-7 moveto X-9 Y+7 lineto stroke
// grestore
void d_extinction(coord x, coord y) {
  const coord hw = extinctionw / 2, hh = extinctionh / 2;
  char* p = room(maxline);
  p = putliteral(p, "gsave 3 setlinewidth\n");
  commit(p);
  d_solid(x - hw, y - hh, x + hw, y + hh);
  d_solid(x + hw, y - hh, x - hw, y + hh);
  p = room(maxline);
  p = putliteral(p, "grestore\n");
  commit(p);
}
