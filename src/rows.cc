// The row-template pen.  In every row each column that the row does not
// concern prints the same lines as in the row before, a few points lower:
// the dashes of an idle lifeline or the sides of its activation bars.  For
// each height of row (a call's, a spacer's) the pen keeps a strip: the
// pieces of every column in column order, as bytes, with the place of every
// y number.  A row then rewrites the y numbers of the run of columns it
// passes and copies the run in one piece.
//
// A column's piece is right while the column's state and depth are those it
// was made for; any other is made again in place, moving the rest of the
// strip.  Every y number of a strip has the digit count of the row it was
// made in: a row whose y numbers have other lengths makes the strip again.
// The lines are the EPS writer's: "newpath X Y1 moveto X Y2 lineto stroke",
// a dotted line as one such line per dash from its lower end.
#include "rows.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "eps.h"

namespace {

// Columns beyond the cap are drawn by the pass: a page of a few hundred
// thousand head boxes has few rows, where templates never pay.
constexpr size_t columncap = 4096;
// Each strip's bytes, taken whole before the prologue so that a drawing
// short of memory fails before its first byte.  A piece that does not fit
// is drawn by the pass.
constexpr size_t bytespercolumn = 4096;
constexpr size_t leastbytes = size_t{256} << 10, mostbytes = size_t{8} << 20;
// A drawing pays for templates only once it has passed this many pieces;
// those before are drawn by the pass.
constexpr unsigned long warmup = 4096;

// A row's y numbers: its top y and every 5 points down to y - 20, the ends
// of an idle column's dashes and of its bars' sides.  Each is rewritten as
// one 8-byte store of its digits and the bytes after them, " moveto " or
// " lineto ", so a strip holds only y numbers of at most 8 bytes.
constexpr int nys = 5;
constexpr coord ystep = dotdelta / 2;
constexpr size_t mostdigits = 8;

struct rowys {
  coord top = 0;
  bool known = false;
  bool fits = false;         // every y number has at most 8 bytes
  std::uint64_t widths = 0;  // their lengths, a byte each
  unsigned char len[nys]{};
  char digits[nys][24]{};
  std::uint64_t word[2 * nys]{};  // which << 1 | after: the 8 bytes from the digits on
};
rowys ys;

void takeys(coord y) {
  if (ys.known && ys.top == y) return;
  ys.top = y;
  ys.known = true;
  ys.widths = 0;
  ys.fits = true;
  for (int i = 0; i < nys; ++i) {
    char* d = ys.digits[i];
    const size_t n = static_cast<size_t>(std::to_chars(d, d + 23, y - ystep * i).ptr - d);
    ys.len[i] = static_cast<unsigned char>(n);
    ys.widths |= std::uint64_t{ys.len[i]} << (8 * i);
    ys.fits = ys.fits && n <= mostdigits;
    char w[2][24];
    std::memcpy(w[0], d, n);
    std::memcpy(w[0] + n, " moveto ", 8);
    std::memcpy(w[1], d, n);
    std::memcpy(w[1] + n, " lineto ", 8);
    std::memcpy(&ys.word[2 * i], w[0], 8);
    std::memcpy(&ys.word[2 * i + 1], w[1], 8);
  }
}

// One column's piece in a strip.
struct piece {
  int state = 0;  // 0: not made
  int depth = 0;
  std::uint32_t start = 0, size = 0;    // bytes
  std::uint32_t slot0 = 0, nslots = 0;  // its y numbers
  // The room it takes in the strip: its own, but for deep bars, which grow
  // by a line a row and keep room to grow into instead of moving the rest.
  std::uint32_t room = 0, slotroom = 0;
};

// A y number: its position in the strip << 4 | which << 1 | after.
using slot = std::uint32_t;

struct strip {
  coord h = 0;
  std::uint64_t widths = 0;  // of the row the pieces were made in
  std::vector<piece> pieces;
  size_t used = 0;  // columns laid out: the pieces before it lie in order
  std::unique_ptr<char[]> bytes;
  std::unique_ptr<slot[]> slots;
  size_t size = 0, room = 0, nslots = 0, slotroom = 0;
  size_t deep = 0;  // pieces of deep bars, whose y numbers are stored by a loop of their own
};

strip strips[2];  // for rows of a call's height and of a spacer's
unsigned long passed;
bool eagerly;

// A piece of bar sides of this many bars or more: every line of it has the
// same two y numbers, which its slots hold in turn.
constexpr int deepbars = 8;
inline bool deeppiece(const piece& p) {
  return p.state == ACTIVE && p.depth >= deepbars && p.nslots != 0;
}

// The lines of the piece of `o` in a row of height h from its line `first`
// on, as calls of f(x, which1, which2); false when `o` prints no piece of
// its own.
template <class F>
bool eachline(const object* o, coord h, coord first, F f) {
  const int steps = static_cast<int>(h / ystep);
  if (o->state == ABSENT) return true;
  if (o->state == IDLE) {  // the dashes from y - h upwards
    for (int s = steps; s > 0; s -= 2) f(coord{o->x}, s, std::max(s - 1, 0));
    return true;
  }
  if (o->state != ACTIVE || o->depth < 1) return false;
  // The bar sides as the pass draws them: the outer left one, the inner
  // ones, the innermost right one.
  if (first == 0) f(coord{o->x} - barwidth / 2, 0, steps);
  for (coord i = std::max<coord>(first, 1); i <= o->depth - 1; ++i)
    f(o->x + ((i - 1) * barwidth) / 2, 0, steps);
  f(o->x + (coord{o->depth} * barwidth) / 2, 0, steps);
  return true;
}

inline size_t digitcount(coord x) {
  size_t n = x < 0 ? 2 : 1;
  for (std::uint64_t v = x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
       v >= 10; v /= 10)
    ++n;
  return n;
}

template <size_t N>
char* literal(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + N - 1;
}

// The bytes of a line with x digits n and y numbers a and b.
inline size_t linesize(size_t n, int a, int b) {
  return 2 * n + ys.len[a] + ys.len[b] + sizeof "newpath   moveto   lineto stroke\n" - 1;
}

// Where the line `lines` of a piece of bar sides begins: the end of the
// line before, after the digits of its second y number.
size_t linesend(const strip& s, const piece& p, size_t lines) {
  if (lines == 0) return 0;
  const slot last = s.slots[p.slot0 + 2 * lines - 1];
  return (last >> 4) - p.start + ys.len[(last >> 1) & 7] + sizeof " lineto stroke\n" - 1;
}

// The piece of `o` made again in place as column c of strip s; false when
// it does not fit, and the column is then left without a piece.  Bar sides
// of another depth keep the lines they share with the piece before.
bool remake(strip& s, size_t c, const object* o) {
  piece& p = s.pieces[c];
  const bool wasdeep = deeppiece(p);
  coord keep = 0;  // lines kept
  if (p.state == ACTIVE && o->state == ACTIVE && o->depth >= 1) keep = std::min(p.depth, o->depth);
  size_t bytes = linesend(s, p, static_cast<size_t>(keep)), nslots = 2 * static_cast<size_t>(keep);
  if (!eachline(o, s.h, keep, [&](coord x, int a, int b) {
        bytes += linesize(digitcount(x), a, b);
        nslots += 2;
      }))
    return false;
  const size_t end = p.start + p.room, slotend = p.slot0 + p.slotroom;
  // Deep bars keep the room they had, or take half as much again.
  size_t room = bytes, slotroom = nslots;
  if (o->state == ACTIVE && o->depth >= deepbars) {
    const bool fits = bytes <= p.room && nslots <= p.slotroom;
    room = fits ? p.room : bytes + bytes / 2;
    slotroom = fits ? p.slotroom : nslots + nslots / 2;
  }
  // A line is written with stores up to 16 bytes long past its end.
  auto over = [&] {
    return s.size - p.room + room + 16 > s.room || s.nslots - p.slotroom + slotroom > s.slotroom;
  };
  if (over()) {
    room = bytes;
    slotroom = nslots;
  }
  if (over()) {
    bytes = nslots = room = slotroom = 0;  // no room: the column is drawn by the pass
    keep = 0;
  }
  // The rest of the strip moves to its new place.
  const std::int64_t moved = static_cast<std::int64_t>(room) - p.room;
  const std::int64_t slotsmoved = static_cast<std::int64_t>(slotroom) - p.slotroom;
  if (moved != 0) std::memmove(s.bytes.get() + p.start + room, s.bytes.get() + end, s.size - end);
  if (slotsmoved != 0)
    std::memmove(s.slots.get() + p.slot0 + slotroom, s.slots.get() + slotend,
                 (s.nslots - slotend) * sizeof(slot));
  s.size = static_cast<size_t>(static_cast<std::int64_t>(s.size) + moved);
  s.nslots = static_cast<size_t>(static_cast<std::int64_t>(s.nslots) + slotsmoved);
  if (moved != 0 || slotsmoved != 0) {
    for (size_t k = c + 1; k < s.used; ++k) {
      s.pieces[k].start = static_cast<std::uint32_t>(s.pieces[k].start + moved);
      s.pieces[k].slot0 = static_cast<std::uint32_t>(s.pieces[k].slot0 + slotsmoved);
    }
    for (size_t k = p.slot0 + slotroom; k < s.nslots; ++k)
      s.slots[k] = static_cast<slot>(s.slots[k] + (moved << 4));
  }
  const size_t kept = linesend(s, p, static_cast<size_t>(keep));
  p.size = static_cast<std::uint32_t>(bytes);
  p.nslots = static_cast<std::uint32_t>(nslots);
  p.room = static_cast<std::uint32_t>(room);
  p.slotroom = static_cast<std::uint32_t>(slotroom);
  if (bytes == 0 && o->state != ABSENT) {
    p.state = 0;
    s.deep -= wasdeep;
    return false;
  }
  char* q = s.bytes.get() + p.start + kept;
  slot* t = s.slots.get() + p.slot0 + 2 * keep;
  // A y number is copied as 8 bytes and an x as 16, which the words after
  // them overwrite; only the last line's end is an exact store.
  auto y = [&](int which, unsigned after) {
    *t++ = static_cast<slot>(static_cast<size_t>(q - s.bytes.get()) << 4 |
                             static_cast<unsigned>(which) << 1 | after);
    std::memcpy(q, ys.digits[which], mostdigits);
    q += ys.len[which];
  };
  eachline(o, s.h, keep, [&](coord x, int a, int b) {
    char d[24];
    const size_t n = static_cast<size_t>(std::to_chars(d, std::end(d), x).ptr - d);
    q = literal(q, "newpath ");
    std::memcpy(q, d, 16);
    q += n;
    *q++ = ' ';
    y(a, 0);
    q = literal(q, " moveto ");
    std::memcpy(q, d, 16);
    q += n;
    *q++ = ' ';
    y(b, 1);
    q = literal(q, " lineto stroke\n");
  });
  p.state = o->state;
  p.depth = o->depth;
  s.deep = s.deep - wasdeep + deeppiece(p);
  return true;
}

// Forgets every piece of s, for a row whose y numbers have other lengths.
void empty(strip& s) {
  s.used = s.size = s.nslots = s.deep = 0;
  s.widths = ys.widths;
}

// Lays out the columns up to c, without pieces yet, at the end of s.
void layout(strip& s, size_t c) {
  for (; s.used <= c; ++s.used)
    s.pieces[s.used] = {
        0, 0, static_cast<std::uint32_t>(s.size), 0, static_cast<std::uint32_t>(s.nslots), 0, 0, 0};
}

inline bool current(const piece& p, const object* o) {
  return p.state == o->state && p.depth == o->depth && p.state != 0;
}

// ---------------------------------------------------------------------------
// Lines of one y pair.  The outline of deep bars and a long horizontal dotted
// line print many lines that differ only in their x numbers and share their
// two y numbers: "newpath X Y1 moveto X' Y2 lineto stroke".  Both keep such
// lines laid out once, with the place of each y number, and print a run of
// them by storing the two y numbers' 8-byte words into it.
// ---------------------------------------------------------------------------

// A y number of at most 8 bytes as the word stored at its place: its digits
// and the start of the word after them.
struct yword {
  std::uint64_t word = 0;
  size_t len = 0;
  char digits[24]{};
};

template <size_t N>
void wordof(yword& w, const char (&after)[N]) {
  char b[24];
  std::memcpy(b, w.digits, mostdigits);
  std::memcpy(b + w.len, after, N - 1);
  std::memcpy(&w.word, b, 8);
}

template <size_t N>
bool makeyword(yword& w, coord y, const char (&after)[N]) {
  w.len = static_cast<size_t>(std::to_chars(w.digits, std::end(w.digits), y).ptr - w.digits);
  if (w.len > mostdigits) return false;
  wordof(w, after);
  return true;
}

// A table of lines: line k is the bytes from at[k] to at[k + 1], its y
// numbers at yat[2k] and yat[2k + 1].
struct lines {
  char* bytes = nullptr;
  std::uint32_t* at = nullptr;
  std::uint32_t* yat = nullptr;
  size_t room = 0;  // bytes
};

// The bytes of a line of two x numbers of at most `xdigits` bytes each.
constexpr size_t linebytes(size_t xdigits) {
  return 2 * xdigits + 2 * mostdigits + sizeof "newpath   moveto   lineto stroke\n" - 1;
}

// Appends line k, from x1 to x2 at the y numbers of w1 and w2; false when
// it does not fit.
bool addline(lines& t, size_t k, coord x1, coord x2, const yword& w1, const yword& w2) {
  char d1[24], d2[24];
  const size_t n1 = static_cast<size_t>(std::to_chars(d1, std::end(d1), x1).ptr - d1);
  const size_t n2 = static_cast<size_t>(std::to_chars(d2, std::end(d2), x2).ptr - d2);
  const size_t start = t.at[k];
  if (start + n1 + n2 + w1.len + w2.len + sizeof "newpath   moveto   lineto stroke\n" > t.room)
    return false;
  char* q = t.bytes + start;
  q = literal(q, "newpath ");
  std::memcpy(q, d1, n1);
  q += n1;
  *q++ = ' ';
  t.yat[2 * k] = static_cast<std::uint32_t>(q - t.bytes);
  std::memcpy(q, w1.digits, w1.len);
  q = literal(q + w1.len, " moveto ");
  std::memcpy(q, d2, n2);
  q += n2;
  *q++ = ' ';
  t.yat[2 * k + 1] = static_cast<std::uint32_t>(q - t.bytes);
  std::memcpy(q, w2.digits, w2.len);
  q = literal(q + w2.len, " lineto stroke\n");
  t.at[k + 1] = static_cast<std::uint32_t>(q - t.bytes);
  return true;
}

// Stores the y numbers of lines [from, to).
inline void rewrite(lines& t, size_t from, size_t to, const yword& w1, const yword& w2) {
  // Held apart from the tables: a store of bytes might alias them.
  char* const b = t.bytes;
  const std::uint32_t* const at = t.yat;
  const std::uint64_t a = w1.word, z = w2.word;
  for (size_t k = from; k < to; ++k) {
    std::memcpy(b + at[2 * k], &a, 8);
    std::memcpy(b + at[2 * k + 1], &z, 8);
  }
}

inline void putlines(const lines& t, size_t from, size_t to) {
  outbytes(t.bytes + t.at[from], t.at[to] - t.at[from]);
}

// A table of lines laid out for the digit counts of two y numbers, whose
// lines [lo, hi) hold y1 and y2.
struct yrun {
  lines t;
  size_t len1 = 0, len2 = 0;  // 0: nothing laid out
  size_t built = 0;           // lines laid out
  coord y1 = 0, y2 = 0;
  size_t lo = 0, hi = 0;
};

// Makes lines [from, to) of r, laid out already, hold the y numbers of w1
// and w2: only those that do not yet are rewritten.
void holdys(yrun& r, size_t from, size_t to, coord y1, coord y2, const yword& w1, const yword& w2) {
  if (from >= to) return;
  if (r.y1 != y1 || r.y2 != y2 || to < r.lo || from > r.hi || r.lo == r.hi) {
    rewrite(r.t, from, to, w1, w2);
    r.y1 = y1;
    r.y2 = y2;
    r.lo = from;
    r.hi = to;
    return;
  }
  if (from < r.lo) rewrite(r.t, from, r.lo, w1, w2);
  if (to > r.hi) rewrite(r.t, r.hi, to, w1, w2);
  r.lo = std::min(r.lo, from);
  r.hi = std::max(r.hi, to);
}

// ---------------------------------------------------------------------------
// The outline of deep bars.  The pass draws n nested bars as the left side
// of the outer one, the left sides of the inner ones and the right side of
// the innermost: the sides at x - 8, x, x + 8, ..., x + 8(n - 2), and then
// x + 8n.  A column keeps the sides at x - 8, x, x + 8, ... as lines 0, 1,
// 2, ...: n bars are lines [0, n) and line n + 1.  A call of a deep column
// draws two such outlines, of depth d and d + 1, one under the other, in
// every row; the column keeps its lines across them, and the few columns
// called last keep theirs.
// ---------------------------------------------------------------------------

constexpr coord halfbar = barwidth / 2;
constexpr size_t sidecolumns = 8;
constexpr size_t sidelines = 4096;  // deeper bars are drawn by the pass
constexpr size_t leastcalls = 32;   // fewer: neither bar sides nor rows of dashes
constexpr size_t leastsides = 8;    // shallower ones too: templates do not pay there
constexpr size_t sidexdigits = 10;

struct sidecolumn {
  yrun r;
  coord x = 0;
  bool used = false;
  unsigned long stamp = 0;
};
sidecolumn sides[sidecolumns];
// Kept until the exit, without a destructor to run at it: plain pointers.
char* sidebytes;
std::uint32_t* sideindex;
size_t sidedepths;  // lines of each column's store
unsigned long sidestamp;

inline coord sidex(coord x, size_t line) {
  return line == 0 ? x - halfbar : x + (static_cast<coord>(line - 1) * barwidth) / 2;
}

// The column at x, the least recently used one made over for it if none is.
sidecolumn& sidecolumnat(coord x) {
  sidecolumn* oldest = &sides[0];
  for (sidecolumn& c : sides) {
    if (c.used && c.x == x) return c;
    if (!c.used || c.stamp < oldest->stamp) oldest = &c;
  }
  oldest->used = true;
  oldest->x = x;
  oldest->r.len1 = oldest->r.len2 = 0;
  return *oldest;
}

// ---------------------------------------------------------------------------
// Long horizontal dotted lines: a return arrow's.  Its dashes begin every
// 10 points from its left end, so the dashes of all lines whose left ends
// agree modulo 10 are runs of one row of dashes across the page: line k of
// phase p is the dash from p + 10k.  A line's dashes are a run of its
// phase's row, but for a last dash cut short at its right end.
// ---------------------------------------------------------------------------

constexpr coord dashperiod = dotdelta, dashlength = dotdelta / 2;
constexpr size_t leastdashes = 4;  // shorter lines are drawn by the EPS pen
constexpr coord mostdashend = 64000;
yrun dashrows[dashperiod];
size_t dashlines;  // of every phase: dashes from p + 10k for k < dashlines
char* dashbytes;
std::uint32_t* dashindex;

// Lays out the lines of phase p up to `end`, for the digit counts of w1 and
// w2, the row's first lines being laid out afresh when its digit counts are
// others; the new lines hold y.  A row grows only as far as lines reach.
bool layoutdashes(yrun& r, coord p, size_t end, coord y, const yword& w1, const yword& w2) {
  if (r.len1 != w1.len) {
    r.len1 = w1.len;
    r.len2 = w2.len;
    r.built = r.lo = r.hi = 0;
  }
  const size_t from = r.built;
  for (; r.built < end; ++r.built) {
    const coord s = p + static_cast<coord>(r.built) * dashperiod;
    if (!addline(r.t, r.built, s, s + dashlength, w1, w2)) return false;
  }
  if (r.built == from) return true;
  if (r.lo == r.hi || r.y1 != y || r.hi != from) {
    r.lo = from;
    r.y1 = r.y2 = y;
  }
  r.hi = r.built;
  return true;
}

}  // namespace

namespace {

// Takes the stores of the bar sides and the rows of dashes, for a drawing
// whose strips have a store (n columns): the dashes' rows reach past the
// rightmost column as far as the arrows from its deepest bars, which `calls`
// bounds.
void takelinestores(size_t n, size_t calls) {
  if (n == 0 && !sidebytes && !dashbytes) return;  // a small drawing, as most are
  delete[] sidebytes;
  delete[] sideindex;
  delete[] dashbytes;
  delete[] dashindex;
  sidebytes = dashbytes = nullptr;
  sideindex = dashindex = nullptr;
  rowpen::dashstore = false;
  for (sidecolumn& c : sides) c = sidecolumn{};
  for (yrun& r : dashrows) r = yrun{};
  sidestamp = 0;
  dashlines = 0;
  sidedepths = 0;
  if (n == 0) return;
  // A column's bars are no deeper than the drawing has calls; a drawing of
  // few calls has few bars and dotted lines worth a store.
  const size_t depths = std::min(sidelines, calls + 2);
  if (!eagerly && calls < leastcalls) return;
  const size_t sideroom = depths * linebytes(sidexdigits);
  sidebytes = new char[sidecolumns * sideroom];
  sideindex = new std::uint32_t[sidecolumns * 3 * (depths + 1)];
  for (size_t k = 0; k < sidecolumns; ++k) {
    lines& t = sides[k].r.t;
    t.bytes = sidebytes + k * sideroom;
    t.at = sideindex + k * 3 * (depths + 1);
    t.yat = t.at + depths + 1;
    t.at[0] = 0;
    t.room = sideroom;
  }
  sidedepths = depths;
  coord right = 0;
  for (const object* o = diagram->objects; o; o = o->next) right = std::max(right, coord{o->x});
  const coord reach = static_cast<coord>(std::min<size_t>(calls, mostdashend)) * barwidth;
  right = std::min(right + reach + 64, mostdashend);
  dashlines = static_cast<size_t>(right / dashperiod);
  if (dashlines == 0) return;
  const size_t dashroom = dashlines * linebytes(digitcount(right + dashperiod));
  dashbytes = new char[static_cast<size_t>(dashperiod) * dashroom];
  dashindex = new std::uint32_t[static_cast<size_t>(dashperiod) * 3 * (dashlines + 1)];
  for (size_t p = 0; p < static_cast<size_t>(dashperiod); ++p) {
    lines& t = dashrows[p].t;
    t.bytes = dashbytes + p * dashroom;
    t.at = dashindex + p * 3 * (dashlines + 1);
    t.yat = t.at + dashlines + 1;
    t.at[0] = 0;
    t.room = dashroom;
  }
  rowpen::dashstore = true;
}

}  // namespace

bool rowpen::d_barsides(coord x, coord n, coord y1, coord y2) {
  if (!sidebytes || n < static_cast<coord>(leastsides) || n + 2 > static_cast<coord>(sidedepths))
    return false;
  yword w1, w2;
  if (!makeyword(w1, y1, " moveto ") || !makeyword(w2, y2, " lineto ")) return false;
  sidecolumn& c = sidecolumnat(x);
  c.stamp = ++sidestamp;
  yrun& r = c.r;
  const size_t want = static_cast<size_t>(n) + 2;
  if (r.len1 != w1.len || r.len2 != w2.len) {
    r.len1 = w1.len;
    r.len2 = w2.len;
    r.built = r.lo = r.hi = 0;
  }
  holdys(r, 0, std::min(want, r.built), y1, y2, w1, w2);
  for (; r.built < want; ++r.built) {  // new lines hold y1 and y2 as they are made
    const coord sx = sidex(x, r.built);
    if (digitcount(sx) > sidexdigits || !addline(r.t, r.built, sx, sx, w1, w2)) return false;
    if (r.lo == r.hi) r.y1 = y1, r.y2 = y2, r.lo = r.hi = r.built;
    r.hi = r.built + 1;
  }
  putlines(r.t, 0, want - 2);
  putlines(r.t, want - 1, want);
  return true;
}

void rowpen::dashed(coord x1, coord y1, coord x2) {
  const coord lo = std::min(x1, x2), hi = std::max(x1, x2);
  if (lo < 0 || hi - lo < static_cast<coord>(leastdashes) * dashperiod)
    return ::d_dotted(x1, y1, x2, y1);
  const coord dashes = (hi - lo + dashperiod - 1) / dashperiod;
  const coord last = lo + (dashes - 1) * dashperiod;  // cut short when its end passes hi
  const size_t first = static_cast<size_t>(lo / dashperiod);
  const size_t end = first + static_cast<size_t>(dashes - (last + dashlength > hi ? 1 : 0));
  yword w1, w2;
  if (end > dashlines || !makeyword(w1, y1, " moveto ")) return ::d_dotted(x1, y1, x2, y1);
  w2 = w1;  // the same number before the other word
  wordof(w2, " lineto ");
  const coord p = lo % dashperiod;
  yrun& r = dashrows[p];
  if ((r.len1 != w1.len || r.built < end) && !layoutdashes(r, p, end, y1, w1, w2))
    return ::d_dotted(x1, y1, x2, y1);
  holdys(r, first, end, y1, y1, w1, w2);
  putlines(r.t, first, end);
  if (end - first < static_cast<size_t>(dashes)) ::d_solid(last, y1, hi, y1);
}

// A piece of lifeline in the row being drawn: its dashes end at the row's
// y numbers, formatted already for the passing columns.
void rowpen::rowdashes(coord x, coord y1, coord y2) {
  const coord lo = std::min(y1, y2), hi = std::max(y1, y2), top = curry;
  if (lo < top - (nys - 1) * ystep || hi > top || (top - lo) % ystep != 0 ||
      (top - hi) % ystep != 0)
    return ::d_dotted(x, y1, x, y2);
  takeys(top);
  if (!ys.fits) return ::d_dotted(x, y1, x, y2);
  char d[24];
  const size_t n = static_cast<size_t>(std::to_chars(d, std::end(d), x).ptr - d);
  // At most three dashes of two y numbers of 8 bytes and two x numbers.
  char line[3 * linebytes(24) + 16];
  char* q = line;
  for (coord s = lo; s < hi; s += dashperiod) {
    const auto a = static_cast<size_t>((top - s) / ystep);
    const auto b = static_cast<size_t>((top - std::min(s + dashlength, hi)) / ystep);
    q = literal(q, "newpath ");
    std::memcpy(q, d, n);
    q += n;
    *q++ = ' ';
    std::memcpy(q, ys.digits[a], mostdigits);
    q = literal(q + ys.len[a], " moveto ");
    std::memcpy(q, d, n);
    q += n;
    *q++ = ' ';
    std::memcpy(q, ys.digits[b], mostdigits);
    q = literal(q + ys.len[b], " lineto stroke\n");
  }
  outbytes(line, static_cast<size_t>(q - line));
}

bool rowpen::templated(int from, int to) {
  if (!eagerly && passed < warmup) passed += static_cast<unsigned long>(to - from);
  return (eagerly || passed >= warmup) && static_cast<size_t>(from) < strips[0].pieces.size();
}

int rowpen::d_passing(int from, int to, coord h) {
  strip& s = strips[h == eventheight ? 0 : 1];
  if (s.h != h) return from;  // a row of another height: the pass draws it
  takeys(curry);
  if (!ys.fits) return from;
  if (s.widths != ys.widths) empty(s);
  const int last = std::min(to, static_cast<int>(s.pieces.size()));
  int c = from;
  for (; c < last; ++c) {
    const object* o = objarray[c];
    if (static_cast<size_t>(c) >= s.used) layout(s, static_cast<size_t>(c));
    if (!current(s.pieces[static_cast<size_t>(c)], o) && !remake(s, static_cast<size_t>(c), o))
      break;
  }
  if (c == from) return from;
  const piece &first = s.pieces[static_cast<size_t>(from)],
              &end = s.pieces[static_cast<size_t>(c - 1)];
  const slot* t = s.slots.get() + first.slot0;
  const slot* tend = s.slots.get() + end.slot0 + end.nslots;
  char* b = s.bytes.get();
  if (s.deep != 0) {
    // The slots of a deep piece hold its two y numbers in turn.
    for (int k = from; k < c; ++k) {
      const piece& p = s.pieces[static_cast<size_t>(k)];
      if (!deeppiece(p)) continue;
      const slot* pt = s.slots.get() + p.slot0;
      for (; t < pt; ++t) std::memcpy(b + (*t >> 4), &ys.word[*t & 15], 8);
      const std::uint64_t top = ys.word[pt[0] & 15], bottom = ys.word[pt[1] & 15];
      for (const slot* pe = pt + p.nslots; t < pe; t += 2) {
        std::memcpy(b + (t[0] >> 4), &top, 8);
        std::memcpy(b + (t[1] >> 4), &bottom, 8);
      }
      if (k + 1 < c)
        t = s.slots.get() + s.pieces[static_cast<size_t>(k) + 1].slot0;  // past its room
    }
  }
  for (; t < tend; ++t) std::memcpy(b + (*t >> 4), &ys.word[*t & 15], 8);
  // The run goes out in pieces where deep bars leave room after their lines.
  size_t at = first.start;
  if (s.deep != 0)
    for (int k = from; k < c - 1; ++k) {
      const piece& p = s.pieces[static_cast<size_t>(k)];
      if (p.size == p.room) continue;
      outbytes(b + at, p.start + p.size - at);
      at = s.pieces[static_cast<size_t>(k) + 1].start;
    }
  outbytes(b + at, end.start + end.size - at);
  return c;
}

void rowpen::textroom(size_t longest) {
  eps::textroom(longest);
  size_t n = 0;
  for (const object* o = diagram->objects; o && n < columncap; o = o->next) ++n;
  // A drawing whose rows pass too few pieces to leave the warm-up takes
  // no store at all: a small diagram pays nothing for templates.
  size_t rows = 0;
  walkactions(diagram->actions, [&rows](const action*) { rows += 2; });
  if (!eagerly && n * rows <= warmup) n = 0;
  const size_t room = std::clamp(n * bytespercolumn, leastbytes, mostbytes);
  const coord heights[2] = {eventheight, eventheight / 2};
  for (int k = 0; k < 2; ++k) {
    strip& s = strips[k];
    s = strip{};
    s.h = heights[k];
    s.pieces.assign(n, piece{});
    if (n == 0) continue;
    s.room = room;
    s.bytes.reset(new char[room]);
    s.slotroom = room / 16;  // a line of at least 32 bytes holds two
    s.slots.reset(new slot[s.slotroom]);
  }
  ys.known = false;
  passed = 0;
  takelinestores(n, rows / 2);
}

void rowseager(bool eager) { eagerly = eager; }
