// The SVG writer.  Every mark of a kind goes into the path data of that
// kind's element, a new one only every 32 KB; since every mark is black, the
// order between kinds changes nothing that can be seen, and a drawing of
// hundreds of segments stays a handful of elements.  Texts become <text> elements in the order
// drawn, so that a reader meets the labels as the rows give them.
#include "svg.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "bytes.h"
#include "sys.h"
#include "text.h"

namespace {

// The page, set by the header: x as in the EPS, y turned, from the top.
coord top, left;

// A growing store of marks that a mark is formatted into in place, rather
// than in a line on the stack copied in after it: a page holds millions.
// Its string's size is the room taken so far, of which `used` holds marks;
// the room is kept when the marks go out, so it is cleared only once.
struct store {
  std::string bytes;
  size_t used = 0;

  /// Where the next n bytes go; `done` says where they ended.
  char* room(size_t n) {
    if (bytes.size() - used < n) bytes.resize(std::max(2 * bytes.size(), used + n));
    return bytes.data() + used;
  }
  void done(const char* end) { used = static_cast<size_t>(end - bytes.data()); }
  void append(const char* p, size_t n) {
    std::memcpy(room(n), p, n);
    used += n;
  }
  store& operator+=(std::string_view v) {
    append(v.data(), v.size());
    return *this;
  }
  store& operator+=(char c) {
    *room(1) = c;
    ++used;
    return *this;
  }
  size_t size() const { return used; }
  bool empty() const { return used == 0; }
  void clear() { used = 0; }
  std::string_view view() const { return {bytes.data(), used}; }
};

// Path data of each kind of mark, and the texts.
store solid, dotted, thick, heads, texts;
std::string shown;  // one text as shown, reused

// Numbers are formatted straight into the store their mark goes to: a page
// holds millions of them.

inline char* putc1(char* p, char c) {
  *p = c;
  return p + 1;
}

inline char* pair(char* p, std::uint64_t v) {
  std::memcpy(p, digitpairs.c + 2 * v, 2);
  return p + 2;
}

// Up to eight digits (a page twenty million points wide) are written by
// their count, without a loop; longer numbers from the right.
inline char* putunsigned(char* p, std::uint64_t v) {
  if (v < 10) return putc1(p, static_cast<char>('0' + v));
  if (v < 100) return pair(p, v);
  if (v < 1000) return pair(putc1(p, static_cast<char>('0' + v / 100)), v % 100);
  if (v < 10000) return pair(pair(p, v / 100), v % 100);
  if (v < 100000000) {
    const std::uint64_t hi = v / 10000, lo = v % 10000;
    if (hi < 10)
      p = putc1(p, static_cast<char>('0' + hi));
    else if (hi < 100)
      p = pair(p, hi);
    else if (hi < 1000)
      p = pair(putc1(p, static_cast<char>('0' + hi / 100)), hi % 100);
    else
      p = pair(pair(p, hi / 100), hi % 100);
    return pair(pair(p, lo / 100), lo % 100);
  }
  int n = 9;
  for (std::uint64_t t = v / 100000000; t >= 10; t /= 10) ++n;
  putdigits(p + n, v);
  return p + n;
}

inline char* put(char* p, coord v) {
  if (v < 0) {
    *p++ = '-';
    return putunsigned(p, 0 - static_cast<std::uint64_t>(v));
  }
  return putunsigned(p, static_cast<std::uint64_t>(v));
}

template <class S>
void num(S& s, coord v) {
  char digits[24];
  s.append(digits, put(digits, v));
}

// A length in thousandths of a point, with no more decimals than it needs:
// the fraction's ".ddd" from a table of all thousand, with the length that
// drops its trailing zeros (none for a whole number).  A blank stands right
// after those bytes, for a list of positions to take with its fraction in
// one store of eight.
constexpr auto fractions = [] {
  struct {
    char d[1000][8];
    unsigned char n[1000];
  } t{};
  for (int f = 0; f < 1000; ++f) {
    const int n = f == 0 ? 0 : f % 10 ? 4 : f % 100 ? 3 : 2;
    t.d[f][0] = '.';
    t.d[f][1] = static_cast<char>('0' + f / 100);
    t.d[f][2] = static_cast<char>('0' + f / 10 % 10);
    t.d[f][3] = static_cast<char>('0' + f % 10);
    t.d[f][n] = ' ';
    t.n[f] = static_cast<unsigned char>(n);
  }
  return t;
}();

char* putmilli(char* p, milli v) {
  if (v < 0) *p++ = '-', v = -v;
  p = putunsigned(p, static_cast<std::uint64_t>(v / permille));
  const auto f = static_cast<size_t>(v % permille);
  std::memcpy(p, fractions.d[f], 4);  // every caller's line has room for it
  return p + fractions.n[f];
}

inline coord turned(coord y) { return top - y; }

char* moveto(char* p, coord x, coord y) {
  return put(putc1(put(putc1(p, 'M'), x), ' '), turned(y));
}

// A segment as path data, the shortest way SVG writes it.
void segment(store& d, coord x1, coord y1, coord x2, coord y2) {
  if (x1 == x2 && y1 == y2) return;  // no length: with butt ends, no ink
  char* p = moveto(d.room(128), x1, y1);
  if (y1 == y2)
    p = put(putc1(p, 'H'), x2);
  else if (x1 == x2)
    p = put(putc1(p, 'V'), turned(y2));
  else
    p = put(putc1(put(putc1(p, 'L'), x2), ' '), turned(y2));
  d.done(p);
}

// A vertical line held back while the rows below may continue it: a
// lifeline or a bar side is drawn again in every row, and one path from its
// top to its bottom draws the same ink as the pieces.  Dotted pieces join
// only where their lower ends lie a whole number of dash periods apart, so
// that the dashes, laid from the lower end, fall where the EPS has them.  Held
// by x in a table of few slots; another line at a slot's x lets it go.
struct run {
  coord x, lo, hi;
  bool held;
};
constexpr size_t runslots = 1 << 13;
run solidruns[runslots], dottedruns[runslots];

void letgo(run& r, store& d) {
  if (r.held) segment(d, r.x, r.lo, r.x, r.hi);
  r.held = false;
}

inline void vertical(run* table, store& d, bool dashed, coord x, coord lo, coord hi) {
  run& r = table[static_cast<std::uint64_t>(x) % runslots];
  // Touching or overlapping, the two draw what their union draws: dashes
  // that start a whole number of periods apart are the same dashes.
  if (r.held && r.x == x && lo <= r.hi && hi >= r.lo && (!dashed || (r.lo - lo) % dotdelta == 0)) {
    r.lo = std::min(r.lo, lo);
    r.hi = std::max(r.hi, hi);
    return;
  }
  letgo(r, d);
  r = {x, lo, hi, true};
}

// The filled head with its tip at (x, y), its base 6 back along the line.
void arrowhead(coord x, coord y, bool right) {
  char* p = putc1(moveto(heads.room(96), x, y), 'l');
  p = put(putc1(put(p, coord{right ? -arrowwidth : arrowwidth}), ' '),
          coord{arrowheight});  // SVG's y runs down
  p = putc1(put(putc1(p, 'v'), coord{-2 * arrowheight}), 'z');
  heads.done(p);
}

void headfor(coord x1, coord x2, coord y2);

// True when any of eight bytes is one that XML text must escape.
inline bool anymarkup(std::uint64_t w) {
  return hasbyte(w, '&') || hasbyte(w, '<') || hasbyte(w, '>');
}

// How many bytes from the start of `text` XML takes as they are: 16 a test
// where SSE2 compares them all at once (every x86-64 has it), else 8.
size_t markupfree(std::string_view text) {
  size_t j = 0;
#ifdef __SSE2__
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  for (; j + 16 <= text.size(); j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + j));
    const __m128i markup = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                                        _mm_cmpeq_epi8(v, gt));
    if (const int mask = _mm_movemask_epi8(markup))
      return j + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (j + 8 <= text.size() && !anymarkup(word8(text.data() + j))) j += 8;
  while (j < text.size() && text[j] != '&' && text[j] != '<' && text[j] != '>') ++j;
  return j;
}

// Text content: &, < and > escaped (">" too, so that "]]>" never stands);
// the shown letters hold no control byte.  Runs of other bytes are copied
// whole.
template <class S>
void escapeinto(S& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t j = i + markupfree(text.substr(i));
    out.append(text.data() + i, j - i);
    if (j == text.size()) break;
    out += text[j] == '&' ? "&amp;" : text[j] == '<' ? "&lt;" : "&gt;";
    i = j + 1;
  }
}

// True when XML would fold the text's blanks: one at either end, or two
// together.  Only such texts ask to keep them, which keeps the rest short.
bool foldsblanks(std::string_view s) {
  return s.front() == ' ' || s.back() == ' ' || s.find("  ") != std::string::npos;
}

// Where the text starts, from its anchor: the width the font gives it, as
// the EPS leaves to the interpreter's stringwidth.
enum anchor { START, MIDDLE, END };

// The last three digits of a letter's whole points, from a table: with the
// zeros in front behind leading digits, without them below a thousand.
struct lastdigits {
  char d[1000][4];
  unsigned char n[1000];
};
constexpr auto makedigits = [](bool zeros) {
  lastdigits t{};
  for (int v = 0; v < 1000; ++v) {
    const char all[3] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                         static_cast<char>('0' + v % 10)};
    const int n = zeros || v >= 100 ? 3 : v >= 10 ? 2 : 1;
    for (int k = 0; k < n; ++k) t.d[v][k] = all[3 - n + k];
    t.n[v] = static_cast<unsigned char>(n);
  }
  return t;
};
constexpr lastdigits padded = makedigits(true), unpadded = makedigits(false);

// Each byte's advance width, four bytes an entry, for the loops over every
// letter of a label.
constexpr auto advances = [] {
  struct {
    std::uint32_t w[256];
  } t{};
  for (int b = 0; b < 256; ++b) t.w[b] = static_cast<std::uint32_t>(glyphs.g[b].wx);
  return t;
}();
inline std::uint32_t advance(char c) { return advances.w[static_cast<unsigned char>(c)]; }

// The x of every letter of `bytes`, the first at `at`, each the one before
// plus its advance width, each followed by a blank, each in at most 32
// bytes from `p`.  A label's letters lie within a few hundred points, so the
// positions share all but the last three digits of their whole points:
// those leading digits are made once per thousand points and kept as one
// word, the last three and the fraction come from tables.  Each position is
// kept as its offset past the leading digits' thousands and split by one
// multiply: carried as whole points and thousandths instead, the carry was
// a branch that went either way about as often, and slower.
char* letterpositions(char* p, milli at, std::string_view bytes) {
  constexpr std::uint64_t widest = 100000000000;       // whole points with 8 leading digits
  constexpr std::uint32_t thousand = 1000 * permille;  // a thousand points, in thousandths
  const size_t n = bytes.size();
  size_t i = 0;
  if (at >= 0) {
    // The position past `from`, below a thousand points while its leading
    // digits hold.
    auto rel = static_cast<std::uint64_t>(at);
    for (; i < n && rel < thousand; ++i) {  // left of a thousand points: no leading digits
      const auto r = static_cast<std::uint32_t>(rel);
      const std::uint32_t last = r / permille, frac = r % permille;
      std::memcpy(p, unpadded.d[last], 4);
      p += unpadded.n[last];
      std::memcpy(p, fractions.d[frac], 8);
      p += fractions.n[frac] + 1;
      rel += advance(bytes[i]);
    }
    std::uint64_t from = 0;  // the whole points of the leading digits
    while (i < n) {          // the positions only grow
      from += rel / thousand * 1000;
      rel %= thousand;
      if (from >= widest) break;
      char lead8[24] = {};
      const size_t nlead = static_cast<size_t>(putunsigned(lead8, from / 1000) - lead8);
      std::uint64_t lead;
      std::memcpy(&lead, lead8, sizeof lead);
      for (; i < n && rel < thousand; ++i) {
        const auto r = static_cast<std::uint32_t>(rel);
        const std::uint32_t last = r / permille, frac = r % permille;
        std::memcpy(p, &lead, sizeof lead);
        std::memcpy(p + nlead, padded.d[last], 4);
        p += nlead + 3;
        std::memcpy(p, fractions.d[frac], 8);
        p += fractions.n[frac] + 1;
        rel += advance(bytes[i]);
      }
    }
    at = static_cast<milli>(from * permille + rel);
  }
  for (; i < n; ++i) {  // left of the page, or far right: written in full
    p = putc1(putmilli(p, at), ' ');
    at += glyphof(bytes[i]).wx;
  }
  return n == 0 ? p : p - 1;  // less the blank after the last
}

// What a shown byte asks of a text that holds it: to be written in another
// form (a control byte, DEL, a byte above 0x7F, the quotes the font draws
// curly), to be escaped, or, two together, to be kept as blanks.
enum : unsigned { UNPLAIN = 1, MARKUP = 2, BLANKS = 4 };
constexpr auto byteclasses = [] {
  struct {
    unsigned char k[256];
  } t{};
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20 || b >= 0x7F || b == '\'' || b == '`') t.k[b] = UNPLAIN;
    if (b == '&' || b == '<' || b == '>') t.k[b] = MARKUP;
  }
  t.k[static_cast<unsigned char>(' ')] = BLANKS;
  return t;
}();

// The width of a short text, eight letters a step taken from one word (in
// whatever order, as the sum has none) into two sums that need not wait for
// each other.
milli shortwidth(std::string_view s) {
  milli w0 = 0, w1 = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t w = word8(s.data() + i);
    for (int k = 0; k < 8; k += 2) {
      w0 += advances.w[(w >> (8 * k)) & 0xFF];
      w1 += advances.w[(w >> (8 * k + 8)) & 0xFF];
    }
  }
  for (; i < s.size(); ++i) w0 += advance(s[i]);
  return w0 + w1;
}

// What a short text holds of those bytes, and a blank at either end.  16
// bytes a test where SSE2 compares them all at once (every x86-64 has it):
// the last test takes the last 16, some of them seen before, which only
// finds again what was found.
unsigned holdsof(std::string_view s) {
  unsigned holds = 0;
  size_t i = 0;
#ifdef __SSE2__
  if (s.size() >= 16) {
    const auto set = [](char c) { return _mm_set1_epi8(c); };
    const auto block = [&](const char* p) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // As signed bytes, those above 0x7F are below the space as well.
      const __m128i unplain =
          _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, set(' ')), _mm_cmpeq_epi8(v, set(0x7F))),
                       _mm_or_si128(_mm_cmpeq_epi8(v, set('\'')), _mm_cmpeq_epi8(v, set('`'))));
      const __m128i markup =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, set('&')), _mm_cmpeq_epi8(v, set('<'))),
                       _mm_cmpeq_epi8(v, set('>')));
      if (_mm_movemask_epi8(unplain)) holds |= UNPLAIN;
      if (_mm_movemask_epi8(markup)) holds |= MARKUP;
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, set(' '))));
    };
    unsigned before = 0;  // the blank bits of the block before
    for (; i + 16 <= s.size(); i += 16) {
      const unsigned blanks = block(s.data() + i);
      if ((blanks & blanks >> 1) || (before >> 15 & blanks & 1)) holds |= BLANKS;
      before = blanks;
    }
    if (i < s.size()) {
      const unsigned blanks = block(s.data() + s.size() - 16);
      if (blanks & blanks >> 1) holds |= BLANKS;
    }
    i = s.size();
  }
#endif
  unsigned last = 0;
  for (; i < s.size(); ++i) {
    const unsigned k = byteclasses.k[static_cast<unsigned char>(s[i])];
    holds |= k & (UNPLAIN | MARKUP);
    holds |= last & k & BLANKS;  // two together
    last = k;
  }
  if (s.front() == ' ' || s.back() == ' ') holds |= BLANKS;
  return holds;
}

// A text that holds more than a kind's element takes is not copied into
// the texts: `emit`, which the pass calls straight after it, escapes it
// into the document, after the texts before it and the start of its own
// element.  It stays valid until then.
std::string_view longtext;
constexpr size_t markblock = 1 << 15;  // see `mayemit`

// One <text> with its baseline at y, anchored at x.  Every letter is placed
// where the EPS puts it, by its advance width: renderers would otherwise
// kern pairs and round advances to whole pixels, which PostScript's show
// does not.  A text longer than any label needs keeps only its anchor, as
// a list of positions would make it several times larger.  The text's
// facts, taken by the scanner, spare reading it again for its length and,
// when it is plain and long, its width.  Returns the width.
constexpr size_t placedletters = 256;
milli text(coord x, coord y, modeltext t, anchor a) {
  const textfacts facts = t.facts();
  if (facts.length == 0) return 0;
  const std::string_view bytes =
      facts.high ? showntext(t, facts.length, true) : std::string_view(t, facts.length);
  const bool placed = bytes.size() <= placedletters;
  // A label that gets its letters placed is short: one reading gives its
  // width and what it holds, where measuring, the test for bytes shown
  // otherwise, the one for markup and the one for blanks read it each.
  milli w = 0;
  unsigned holds = MARKUP | BLANKS;  // what a long text may hold, unread
  if (placed) {
    w = shortwidth(bytes);
    holds = holdsof(bytes);
  } else {
    w = !facts.high && facts.width >= 0 ? facts.width : textwidth(bytes);
    if (plainprefix(bytes, true) != bytes.size()) holds |= UNPLAIN;
  }
  milli at = x * permille - (a == END ? w : a == MIDDLE ? w / 2 : 0);
  constexpr std::string_view opening = "<text x=\"", between = "\" y=\"";
  char* p = texts.room(opening.size() + 32 * std::min(bytes.size(), placedletters) + 48);
  p = std::copy(opening.begin(), opening.end(), p);
  p = placed ? letterpositions(p, at, bytes) : put(p, x);
  p = std::copy(between.begin(), between.end(), p);
  p = putc1(put(p, turned(y)), '"');
  texts.done(p);
  if (!placed && a != START) texts += a == END ? " text-anchor=\"end\"" : " text-anchor=\"middle\"";
  // Most labels show as the very bytes they hold, which need no other form.
  std::string_view content = bytes;
  if (holds & UNPLAIN) {
    shown.clear();
    appendshown(shown, t, true);
    content = shown;
    holds |= MARKUP | BLANKS;  // to be looked for in what it shows
  }
  if ((holds & BLANKS) && foldsblanks(content)) texts += " xml:space=\"preserve\"";
  texts += '>';
  if (content.size() >= markblock) {  // its element goes out at once, see `emit`
    longtext = content;
    return w;
  }
  if (holds & MARKUP)
    escapeinto(texts, content);
  else
    texts += content;
  texts += "</text>\n";
  return w;
}

// Every byte of the input, for the drawing's id.
lanehash input;

// A short name for this drawing's ids, from the description it is drawn
// from, so that two drawings on one page rarely share one and the same
// description always gives the same.
std::string idof(std::uint64_t h) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(h >> 32));
  return std::string("mervik-") + hex;
}

// Fonts that draw Times-Roman with its metrics first, as Ghostscript does,
// then Times itself and its look-alikes.
constexpr char fonts[] =
    "'Nimbus Roman','Nimbus Roman No9 L','TeX Gyre Termes',Times,'Times New Roman',"
    "'Liberation Serif',serif";

// The document on its way out, written whenever it holds this much.
std::string out;
constexpr size_t outblock = 1 << 16;

// The document so far and, when given, marks that follow it, in one write.
void writebytes(std::string_view bytes, std::string_view more = {}) {
  if (!writeall(STDOUT_FILENO, bytes, more)) {
    std::perror("write");
    std::exit(2);
  }
}

void writeout() {
  writebytes(out);
  out.clear();
}

// The title lists every label and the description repeats them all: each
// is made a piece at a time and goes out as it is escaped, never held whole.
void escapeout(std::string_view piece) {
  // A long piece with nothing to escape, as most are, goes out where it is.
  if (piece.size() >= outblock / 2 && markupfree(piece) == piece.size()) {
    writebytes(out, piece);
    out.clear();
    return;
  }
  escapeinto(out, piece);
  if (out.size() >= outblock) writeout();
}

void (*titlemaker)(textsink&);
void (*descmaker)(textsink&);

void writetext(void (*maker)(textsink&)) {
  static textsink sink;
  sink.text.clear();
  sink.drain = escapeout;
  maker(sink);
  sink.flush();
}

// What opens and closes an element of one kind of mark.  All of them lie in
// one group that strokes black with butt ends and mitred joins, as
// PostScript does by default; what fills turns the stroke off.
struct kind {
  store* marks;
  const char* open;
  const char* close;
};
const kind kinds[] = {
    {&solid, "<path d=\"", "\"/>\n"},
    {&dotted, "<path stroke-dasharray=\"5 5\" d=\"", "\"/>\n"},
    {&thick, "<path stroke-width=\"3\" d=\"", "\"/>\n"},
    {&heads, "<path class=\"f\" fill=\"#000\" stroke=\"none\" d=\"", "\"/>\n"},
    {&texts, nullptr, "</g>\n"},
};
static_assert(dotdelta == 10, "the dash array above is dotdelta / 2 on, the rest off");

// Moves the marks of kind k into the document as one element.
void emit(const kind& k) {
  if (k.marks->empty()) return;
  if (k.open) {
    out += k.open;
  } else {
    out += "<g class=\"f\" fill=\"#000\" stroke=\"none\" font-family=\"";
    out += fonts;
    out += "\" font-size=\"";
    num(out, fontsize);
    out += "\">\n";
  }
  // A kind's marks that have grown long go out from where they were
  // formatted, rather than copied once more behind the element's start.
  if (k.marks->size() >= markblock / 2) {
    writebytes(out, k.marks->view());
    out.clear();
  } else {
    out += k.marks->view();
  }
  if (k.marks == &texts && !longtext.empty()) {
    escapeout(longtext);
    out += "</text>\n";
    longtext = {};
  }
  out += k.close;
  k.marks->clear();
  if (out.size() >= outblock) writeout();
}

// A kind whose marks have grown long goes out as an element of its own, so
// that a page of any size is written as it is drawn.
inline void mayemit(size_t i) {
  if (kinds[i].marks->size() + (kinds[i].marks == &texts ? longtext.size() : 0) >= markblock)
      [[unlikely]]
    emit(kinds[i]);
}

// Everything drawn since the last element, then the document's end.
void finish() {
  for (run& r : solidruns) letgo(r, solid);
  for (run& r : dottedruns) letgo(r, dotted);
  for (const kind& k : kinds) emit(k);
  out += "</g>\n</svg>\n";
  writeout();
}

}  // namespace

void svgtexts(void (*title)(textsink&), void (*desc)(textsink&)) {
  titlemaker = title;
  descmaker = desc;
}

void svginput(const char* bytes, size_t n) { input.add(bytes, n); }

void svgclose() {
  // Some file systems report a failure to store the data only here.
  if (close(STDOUT_FILENO) != 0 && errno != EINTR) {
    std::perror("write");
    std::exit(2);
  }
}

void svg::d_header(coord llx, coord lly, coord urx, coord ury, bool) {
  for (const kind& k : kinds) k.marks->clear();
  longtext = {};
  for (run& r : solidruns) r.held = false;
  for (run& r : dottedruns) r.held = false;
  left = llx;
  top = ury;
  const coord width = urx - llx, height = ury - lly;
  const std::string id = idof(input.value());
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  num(out, width);
  out += "pt\" height=\"";
  num(out, height);
  out += "pt\" viewBox=\"";
  num(out, left);
  out += " 0 ";
  num(out, width);
  out += ' ';
  num(out, height);
  out += "\" role=\"img\" aria-labelledby=\"" + id + "-t " + id + "-d\">\n";
  out += "<title id=\"" + id + "-t\">";
  writetext(titlemaker);
  out += "</title>\n<desc id=\"" + id + "-d\">";
  writetext(descmaker);
  out += "</desc>\n";
  // On a dark page the ink turns light; the background stays transparent.
  out +=
      "<style type=\"text/css\">@media (prefers-color-scheme: dark) "
      "{ .k { stroke: #e8e8e8 } .f { fill: #e8e8e8 } }</style>\n"
      "<g class=\"k\" fill=\"none\" stroke=\"#000\" stroke-linecap=\"butt\" "
      "stroke-linejoin=\"miter\">\n";
}

void svg::d_footer() { finish(); }

void svg::outflush() { finish(); }

void svg::d_solid(coord x1, coord y1, coord x2, coord y2) {
  if (x1 == x2 && y1 != y2)
    vertical(solidruns, solid, false, x1, std::min(y1, y2), std::max(y1, y2));
  else
    segment(solid, x1, y1, x2, y2);
  mayemit(0);
}

// From the lower end, as the EPS lays its dashes.
void svg::d_dotted(coord x1, coord y1, coord x2, coord y2) {
  if (y1 == y2) {
    segment(dotted, std::min(x1, x2), y1, std::max(x1, x2), y1);
  } else {  // vertical at x1, as the EPS draws it whatever x2 is
    vertical(dottedruns, dotted, true, x1, std::min(y1, y2), std::max(y1, y2));
  }
  mayemit(1);
}

namespace {
void headfor(coord x1, coord x2, coord y2) {
  arrowhead(x2, y2, x1 < x2);
  mayemit(3);
}
}  // namespace

void svg::d_solidarrow(coord x1, coord y1, coord x2, coord y2) {
  d_solid(x1, y1, x2, y2);
  headfor(x1, x2, y2);
}

void svg::d_dottedarrow(coord x1, coord y1, coord x2, coord y2) {
  d_dotted(x1, y1, x2, y2);
  headfor(x1, x2, y2);
}

void svg::d_textlj(coord x, coord y, modeltext t) {
  text(x, y, t, START);
  mayemit(4);
}

void svg::d_textrj(coord x, coord y, modeltext t) {
  text(x, y, t, END);
  mayemit(4);
}

// The underline spans the text's width as the font measures it, which the
// EPS leaves to the interpreter and the SVG must write.
void svg::d_textcul(coord x, coord y, modeltext t) {
  if (t.length() == 0) return;
  const milli w = text(x, y + 2, t, MIDDLE);
  char* p = putmilli(putc1(solid.room(96), 'M'), x * permille - w / 2);
  solid.done(putmilli(putc1(put(putc1(p, ' '), turned(y)), 'h'), w));
  mayemit(0);
  mayemit(4);
}

// The lines the pass would draw, in its order and each as `d_solid` holds
// it: the outer left side, the inner ones from the left, the outer right.
bool svg::d_barsides(coord x, coord n, coord y1, coord y2) {
  const coord lo = std::min(y1, y2), hi = std::max(y1, y2);
  if (lo == hi) return true;  // no length: nothing drawn
  const auto side = [&](coord at) {
    vertical(solidruns, solid, false, at, lo, hi);
    mayemit(0);
  };
  side(x - barwidth / 2);
  for (coord i = 1; i <= n - 1; ++i) side(x + ((i - 1) * barwidth) / 2);
  side(x + (n * barwidth) / 2);
  return true;
}

// A page of many objects is mostly head boxes, each at x values of its own:
// the top and the bottom are written with each x formatted once, the sides
// held as every vertical line is, in the order of the four `d_solid` calls.
// With that much room left in the solid element, none of those calls would
// have sent it out, so only the label's call still looks.
void svg::d_head(coord l, coord t, coord r, coord b, coord x, coord y, modeltext label) {
  constexpr size_t side = 64, most = 4 * side;  // a segment of three numbers, with room to spare
  if (l == r || t <= b || solid.size() + most >= markblock) [[unlikely]] {
    d_solid(l, t, r, t);
    d_solid(r, t, r, b);
    d_solid(r, b, l, b);
    d_solid(l, b, l, t);
    d_textcul(x, y, label);
    return;
  }
  char lx[32], rx[32];  // copied whole: only their first digits count
  const size_t nl = static_cast<size_t>(put(lx, l) - lx), nr = static_cast<size_t>(put(rx, r) - rx);
  const auto across = [&](const char* from, size_t nfrom, coord at, const char* to, size_t nto) {
    char* p = putc1(solid.room(2 * side), 'M');
    std::memcpy(p, from, sizeof lx);
    p = putc1(put(putc1(p + nfrom, ' '), turned(at)), 'H');
    std::memcpy(p, to, sizeof rx);
    solid.done(p + nto);
  };
  across(lx, nl, t, rx, nr);
  vertical(solidruns, solid, false, r, b, t);
  across(rx, nr, b, lx, nl);
  vertical(solidruns, solid, false, l, b, t);
  d_textcul(x, y, label);
}

void svg::d_extinction(coord x, coord y) {
  const coord hw = extinctionw / 2, hh = extinctionh / 2;
  segment(thick, x - hw, y - hh, x + hw, y + hh);
  segment(thick, x + hw, y - hh, x - hw, y + hh);
  mayemit(2);
}

void svg::textroom(size_t longest) {
  showreserve(longest);
  shown.reserve(3 * longest);
}
