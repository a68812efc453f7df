// The scanner, written by hand: longest match over the description's bytes,
// one reader per rule, and the string accumulation buffer.  It resolves every
// identifier to its object record at first sight.
#include "lexer.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "bytes.h"
#include "parser.h"
#include "records.h"
#include "sys.h"
#include "text.h"

FILE* yyin;
yystype yylval;
std::size_t yytokpos;
void (*unexpectedhandler)(unsigned char byte, std::size_t offset);
void (*inputhook)(const char* bytes, std::size_t n);

namespace {

constexpr size_t initialsize = 16384;  // input buffer room before any growth
constexpr size_t readsize = 8192;      // most bytes one refill reads
constexpr int maxstring = 65535;       // longest content of a string constant
constexpr size_t longwidth = 256;      // a text at least this long has its width taken

// Byte classes, so that the inner loops take one table step per byte.
enum : unsigned char {
  LETTER = 1,  // A-Z a-z: starts an identifier
  DIGIT = 2,   // 0-9
  BLANK = 4,   // space, tab, line feed
  PLAIN = 8,   // string content other than backslash and double quote
};

constexpr auto classes = [] {
  struct table {
    unsigned char c[256];
  } t{};
  for (int b = 0; b < 256; ++b) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) t.c[b] |= LETTER;
    if (b >= '0' && b <= '9') t.c[b] |= DIGIT;
    if (b == ' ' || b == '\t' || b == '\n') t.c[b] |= BLANK;
    if (b != '\\' && b != '"') t.c[b] |= PLAIN;
  }
  return t;
}();

inline bool is(unsigned char b, unsigned char cls) { return classes.c[b] & cls; }

char* buf;         // input bytes held, then two spare bytes
bool borrowed;     // `buf` is the caller's (`lexfromheld`): only read, never freed
size_t bufsize;    // room for input bytes in `buf`
size_t fill;       // input bytes held in `buf`
size_t lexstart;   // first byte of the lexeme being matched; kept at refills
size_t lexbase;    // input bytes dropped from the front of `buf` so far
size_t pos;        // next byte to examine
bool started;      // set-up done at the first call
bool ended;        // a refill found the end of the input: never read again
bool interactive;  // input is a terminal: a refill reads one line
bool bol;          // line-start flag: the last match ended with a line feed
bool seekable;     // input is a regular file: its bytes can be read again
off_t origin;      // file position of the first byte read
size_t hooked;     // input bytes handed to `inputhook`

char lxstrbuf[maxstring + 1];  // content of the string constant being read
int lxstrlen;                  // bytes gathered in `lxstrbuf`
char* lxstrptr;                // next write position, lxstrbuf + lxstrlen

// Reports of skipped bytes not yet written to standard error.  One write per
// byte made a flood of stray bytes slow; they go out before the scanner
// waits for more input, and before any other message.
char reports[1 << 14];
size_t reportlen;

// Name to record, so that a lookup need not walk the object table: open
// addressing over the records with the hash of their name, so that a lookup
// mostly touches one slot, and growing rehashes nothing.
struct nameslot {
  std::uint64_t hash;
  object* obj;  // null: free
};
nameslot* names;  // null until the first identifier
size_t namemask;  // slots - 1; the slots are a power of two
size_t namecount;

// The block that `newrecord` hands out records from.
object* recordblock;
size_t recordsleft;

// The scanner's messages are fixed texts that the README and the man page
// list and that scripts may match, so they keep their wording word for word,
// even where it names a buffer or a scanner generator this hand-written
// scanner does not have.
[[noreturn]] void lexfatal(const char* message) {
  if (failhandler) failhandler(message, 2);
  reportflush();
  std::fprintf(stderr, "%s\n", message);
  std::exit(2);
}

// An input buffer of `size` bytes and the state of the start of the input.
void startbuffer(size_t size) {
  bufsize = size;
  buf = static_cast<char*>(std::malloc(bufsize + 2));
  if (!buf) lexfatal("out of dynamic memory in yy_create_buffer()");
  fill = lexstart = pos = lexbase = 0;
  buf[0] = buf[1] = '\0';
  ended = false;
  bol = true;
  started = true;
}

void setup() {
  if (!yyin) yyin = stdin;
  interactive = isatty(fileno(yyin));
  startbuffer(initialsize);
  struct stat st;
  seekable = !interactive && fstat(fileno(yyin), &st) == 0 && S_ISREG(st.st_mode) &&
             (origin = ftello(yyin)) >= 0;
}

// After a failed read of `in`: true when it only found no data yet, on an
// input that another process left non-blocking, and there is data now.
bool waitedforinput(FILE* in) {
  if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
  std::clearerr(in);
  if (errno != EINTR) {
    pollfd ready{fileno(in), POLLIN, 0};
    poll(&ready, 1, -1);
  }
  return true;
}

// A terminal delivers a line at a time, so its tokens are ready as soon as
// the line is complete.
size_t readline(char* to, size_t room) {
  size_t n = 0;
  while (n < room) {
    const int c = std::getc(yyin);
    if (c == EOF) {
      if (!std::ferror(yyin)) break;
      if (!waitedforinput(yyin)) lexfatal("input in flex scanner failed");
      continue;
    }
    to[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  return n;
}

size_t readblock(char* to, size_t room) {
  size_t n;
  if (!readwaiting(yyin, to, room, n)) lexfatal("input in flex scanner failed");
  return n;
}

// The n bytes that have come into `buf` at `from` go to the hook, less
// those it had before a rewind.
void passon(size_t from, size_t n) {
  if (!inputhook) return;
  const size_t at = lexbase + from;  // their offset in the input
  if (at + n <= hooked) return;
  const size_t seen = hooked > at ? hooked - at : 0;
  inputhook(buf + from + seen, n - seen);
  hooked = at + n;
}

// Reads more input behind the bytes held, keeping the pending lexeme.  The
// lexeme moves to the front only when the buffer's tail is used up, and the
// buffer doubles only when the lexeme fills it, so long lexemes cost linear
// time.  Returns false at the end of the input.
bool refill() {
  if (ended) return false;
  if (bufsize - fill <= 1) {
    size_t keep = fill - lexstart;
    std::memmove(buf, buf + lexstart, keep);
    pos -= lexstart;
    fill = keep;
    lexbase += lexstart;
    lexstart = 0;
    if (bufsize - keep <= 1) {
      char* bigger = static_cast<char*>(std::realloc(buf, 2 * bufsize + 2));
      if (!bigger) lexfatal("fatal error - scanner input buffer overflow");
      buf = bigger;
      bufsize *= 2;
    }
    buf[fill] = buf[fill + 1] = '\0';  // the loops' stop, also when nothing more comes
  }
  size_t room = std::min(bufsize - fill - 1, readsize);
  reportflush();  // a terminal user sees a line's reports before typing the next
  size_t n = interactive ? readline(buf + fill, room) : readblock(buf + fill, room);
  if (n == 0) {
    ended = yywrap() != 0;  // always: the first end of the input is final
    return false;
  }
  passon(fill, n);
  fill += n;
  buf[fill] = buf[fill + 1] = '\0';
  return true;
}

// True when the byte at `pos` is available.
inline bool more() { return pos < fill || refill(); }

// Some editors begin a UTF-8 file with the byte-order mark EF BB BF.  At the
// very start of the input it is skipped as if absent, so that the line it
// stands on still starts there; anywhere else the bytes are what they are.
void skipbyteordermark() {
  static constexpr unsigned char mark[] = {0xEF, 0xBB, 0xBF};
  for (size_t i = 0; i < sizeof mark; ++i) {
    if (pos + i >= fill && !refill()) return;  // refill keeps the bytes from `lexstart`, 0
    if (static_cast<unsigned char>(buf[pos + i]) != mark[i]) return;
  }
  pos += sizeof mark;
}

inline unsigned char byte() { return static_cast<unsigned char>(buf[pos]); }

// The loops over a lexeme's bytes run on a pointer of their own, since the
// compiler must take every store through a char pointer as a possible store
// to `pos`, and they need no bound: the two zero bytes behind the bytes held
// belong to no class they run over (letters, digits, blanks), so they stop
// there at the latest and refill only when they stopped at `fill`.

// Advances `pos` over bytes of class `cls`, which holds no zero byte, across
// refills.
void skipclass(unsigned char cls) {
  for (;;) {
    const char* p = buf + pos;
    while (is(static_cast<unsigned char>(*p), cls)) ++p;
    pos = static_cast<size_t>(p - buf);
    if (pos < fill || !refill()) return;
  }
}

// The report of each byte value, formatted once.
struct reporttexts {
  char text[256][32];
  unsigned char len[256];
};

reporttexts formatreports() {
  reporttexts t{};
  for (int c = 0; c < 256; ++c) {
    const int v = static_cast<signed char>(c);
    t.len[c] = static_cast<unsigned char>(std::snprintf(
        t.text[c], sizeof t.text[c], "unexpected: %x '%c'\n", static_cast<unsigned>(v), v));
  }
  return t;
}

// A byte that begins no token, comment, blank run or string: reported with
// the byte taken as a signed char, then skipped.  It is the lexeme's first.
void unexpected(unsigned char b) {
  if (unexpectedhandler) {
    unexpectedhandler(b, lexbase + lexstart);
    return;
  }
  static const reporttexts texts = formatreports();
  if (reportlen + sizeof texts.text[b] > sizeof reports) reportflush();
  std::memcpy(reports + reportlen, texts.text[b], texts.len[b]);
  reportlen += texts.len[b];
}

// SipHash-1-3 under a key drawn for each run, so that no description can
// choose names that pile up in one stretch of the table.
std::uint64_t hashkey[2];

// Drawn once a process: the check parses many times, and a draw costs far
// more than a parse of a small input.
void newhashkey() {
  static bool drawn = false;
  if (drawn) return;
  drawn = true;
  try {
    std::random_device random;
    for (std::uint64_t& k : hashkey) k = (std::uint64_t{random()} << 32) ^ random();
  } catch (...) {  // no source of randomness: still a key that changes between runs
    const int local = 0;
    hashkey[0] = reinterpret_cast<std::uintptr_t>(&local) ^ std::uint64_t{unsigned(getpid())} << 32;
    hashkey[1] =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

std::uint64_t namehash(const char* text, size_t len) {
  std::uint64_t v0 = hashkey[0] ^ 0x736f6d6570736575, v1 = hashkey[1] ^ 0x646f72616e646f6d;
  std::uint64_t v2 = hashkey[0] ^ 0x6c7967656e657261, v3 = hashkey[1] ^ 0x7465646279746573;
  auto round = [&] {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
  };
  auto absorb = [&](std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  };
  size_t i = 0;
  for (; i + 8 <= len; i += 8) absorb(word8(text + i));
  std::uint64_t last = static_cast<std::uint64_t>(len) << 56;
  for (size_t k = 0; i + k < len; ++k)
    last |= std::uint64_t{static_cast<unsigned char>(text[i + k])} << (8 * k);
  absorb(last);
  v2 ^= 0xff;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// A table of `size` free slots; a large one comes in huge pages.
nameslot* newslots(size_t size) {
  nameslot* slots = tablespace<nameslot>{}.allocate(size);
  std::uninitialized_value_construct_n(slots, size);
  return slots;
}

void freeslots(nameslot* slots, size_t size) { tablespace<nameslot>{}.deallocate(slots, size); }

// Doubles the name table, keeping it at most half full.
void growtable() {
  if (!names) newhashkey();
  const size_t size = names ? 2 * (namemask + 1) : 1024;
  nameslot* bigger = newslots(size);
  for (size_t i = 0; names && i <= namemask; ++i) {
    if (!names[i].obj) continue;
    size_t j = static_cast<size_t>(names[i].hash) & (size - 1);
    while (bigger[j].obj) j = (j + 1) & (size - 1);
    bigger[j] = names[i];
  }
  if (names) freeslots(names, namemask + 1);
  names = bigger;
  namemask = size - 1;
}

// Records come in blocks, so that the drawing, which visits every record in
// every row, walks dense memory rather than records strewn between texts.
object* newrecord() {
  constexpr size_t blocksize = 1024;
  if (recordsleft == 0) {
    recordblock = static_cast<object*>(recordspace(sizeof(object) * blocksize, alignof(object)));
    std::uninitialized_value_construct_n(recordblock, blocksize);
    recordsleft = blocksize;
  }
  --recordsleft;
  return recordblock++;
}

object* newobject(const char* text, size_t len) {
  char* name = static_cast<char*>(recordspace(len + 1, 1));
  std::memcpy(name, text, len);
  name[len] = '\0';
  object* o = newrecord();
  o->symnext = objtable;  // newest record first
  o->name = name;
  o->justcreated = 0;
  o->state = 0;  // seen, not declared
  o->depth = 0;
  objtable = o;
  return o;
}

object* resolve(const char* text, size_t len) {
  if (!names || 2 * (namecount + 1) > namemask + 1) growtable();
  const std::uint64_t h = namehash(text, len);
  for (size_t i = static_cast<size_t>(h) & namemask;; i = (i + 1) & namemask) {
    nameslot& s = names[i];
    if (!s.obj) {
      s = {h, newobject(text, len)};
      ++namecount;
      return s.obj;
    }
    // The text holds no NUL byte, so the comparison stops within the name.
    if (s.hash == h && std::strncmp(s.obj->name, text, len) == 0 && s.obj->name[len] == '\0')
      return s.obj;
  }
}

// Appends `n` content bytes, refusing a constant whose content would pass
// the limit as soon as it does.
void append(const char* bytes, size_t n) {
  if (static_cast<size_t>(lxstrlen) + n > maxstring) yyerror("string constant too long");
  std::memcpy(lxstrptr, bytes, n);
  lxstrptr += n;
  lxstrlen += static_cast<int>(n);
}

// True when none of the eight bytes at `p` ends a run of plain content.
inline bool plainword(const char* p) {
  const std::uint64_t w = word8(p);
  return !hasbyte(w, '"') && !hasbyte(w, '\\');
}

// The end of a run of content from `p` that holds no double quote, no
// backslash and no zero byte, at the latest `end`.
inline const char* plainrun(const char* p, const char* end) {
  for (; p + 8 <= end; p += 8) {
    const std::uint64_t w = word8(p);
    if (hasbyte(w, '"') || hasbyte(w, '\\') || hasbyte(w, 0)) break;
  }
  while (p < end && *p != '"' && *p != '\\' && *p != '\0') ++p;
  return p;
}

// Reads a string constant's content, after its opening double quote, up to
// the closing one.  The constant of almost every description has its
// closing quote among the bytes held and no backslash and no zero byte
// before it: its text is made from the input buffer where it stands,
// without the copy through `lxstrbuf`.  Any other goes on, rule by rule,
// from the first byte that run stopped at, the bytes before it gathered as
// one piece of plain content.
int readstring() {
  const char* const start = buf + pos;  // the first byte of the content
  const char* const end = buf + fill;
  const char* const stop = plainrun(start, end);
  const size_t n = static_cast<size_t>(stop - start);
  if (stop < end && *stop == '"' && n <= maxstring) {
    pos += n + 1;
    bol = false;
    yylval.text = maketext(start, n);
    return STRING;
  }
  lxstrlen = 0;
  lxstrptr = lxstrbuf;
  append(start, n);  // refuses a run already too long, as the rules would
  pos += n;
  for (;;) {
    if (!more()) yyerror("eof in string constant");
    unsigned char c = byte();
    if (c == '"') {  // the closing quote
      ++pos;
      bol = false;
      *lxstrptr = '\0';
      yylval.text = maketext(lxstrbuf);  // the value ends at a NUL byte
      return STRING;
    }
    lexstart = pos;
    if (c == '\\') {
      ++pos;
      if (!more()) yyerror("eof in string constant");  // a lone last backslash
      char e = buf[pos++];
      switch (e) {
        case 'n': append("\n", 1); break;   // backslash n
        case '\\': append("\\", 1); break;  // two backslashes
        case '"': append("\"", 1); break;   // backslash quote
        default: {                          // kept as written
          const char two[2] = {'\\', e};
          append(two, 2);
        }
      }
      continue;
    }
    for (;;) {  // a run of plain content, taken a buffer's worth at a time
      while (pos + 8 <= fill && plainword(buf + pos)) pos += 8;
      while (pos < fill && is(byte(), PLAIN)) ++pos;
      append(buf + lexstart, pos - lexstart);
      lexstart = pos;
      if (pos < fill || !refill()) break;
    }
  }
}

// A run of blanks; its bytes are not kept, so any length costs no memory.
void readblanks() {
  char last = 0;
  for (;;) {
    const char* const from = buf + pos;
    const char* p = from;
    while (is(static_cast<unsigned char>(*p), BLANK)) ++p;
    if (p != from) last = p[-1];
    pos = lexstart = static_cast<size_t>(p - buf);
    if (pos < fill || !refill()) break;
  }
  bol = last == '\n';
}

// Goes back to the input byte at `offset`, to scan again from there.
void rewindto(size_t offset) {
  if (fseeko(yyin, origin + static_cast<off_t>(offset), SEEK_SET) != 0)
    lexfatal("input in flex scanner failed");
  lexbase = offset;
  fill = lexstart = pos = 0;
  buf[0] = buf[1] = '\0';
  ended = false;
}

// "#" at the start of a line: a comment through its line feed.  Without a
// line feed before the end of the input it is no comment, and the "#" alone
// is an unexpected byte; the bytes after it are scanned again.  A file is
// read again from the "#", so that a comment of any length costs no memory;
// the bytes of a pipe or a terminal are kept until the line feed comes.
void readcomment() {
  const size_t at = lexbase + lexstart;
  ++pos;
  for (;;) {
    const void* lf = std::memchr(buf + pos, '\n', fill - pos);
    if (lf) {
      pos = static_cast<size_t>(static_cast<const char*>(lf) - buf) + 1;
      bol = true;
      return;
    }
    pos = fill;
    if (seekable) lexstart = pos;
    if (!refill()) break;
  }
  if (seekable) {
    rewindto(at);
    if (!more()) lexfatal("input in flex scanner failed");  // the file lost its "#"
  }
  pos = lexstart + 1;
  unexpected('#');
  bol = false;
}

int readnumber() {
  // Held at most one past the largest value, which is all that tells a
  // number too large, so that a digit costs a multiply and a minimum.
  constexpr std::uint64_t past = std::uint64_t{INT_MAX} + 1;
  std::uint64_t value = 0;
  for (;;) {
    const char* p = buf + pos;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
      value = std::min(value * 10 + d, past);
    pos = lexstart =
        static_cast<size_t>(p - buf);  // the value so far is all a run of digits needs kept
    if (pos < fill || !refill()) break;
  }
  if (value == past) yyerror("number too large");
  yylval.num = static_cast<int>(value);
  return NUMBER;
}

// A declaration, "(" name "label" x [width] ")", is nearly every line of a
// description of many objects.  When one stands whole among the bytes held,
// in its plain form (blanks between its tokens, no escape and no zero byte
// in the label, numbers in range), the tokens after its "(" are found in
// one straight run and handed out by the next calls of `yylex`, each with
// the offset and the value the rules give it.  The name is resolved and the
// label copied only when their token is handed out, as the rules would, so
// that a parse that stops at the "(" sees the object table as it was.  No
// refill comes before the last of them is handed out, so their bytes stay.
struct queuedtoken {
  int token;
  size_t at;   // the token's first byte in `buf`
  size_t len;  // a name's or a label's bytes
  int num;
};
queuedtoken queued[5];  // a name, a label, two numbers and the ")"
int queuedcount, queuednext;

inline const char* pastblanks(const char* p) {
  while (is(static_cast<unsigned char>(*p), BLANK)) ++p;
  return p;
}

// After the "(" at `pos` - 1: true when the rest of a declaration follows
// in the bytes held, now queued.
bool quickdeclaration() {
  constexpr std::uint64_t past = std::uint64_t{INT_MAX} + 1;
  const char* const end = buf + fill;  // a zero byte stands there
  const char* p = pastblanks(buf + pos);
  if (!is(static_cast<unsigned char>(*p), LETTER)) return false;
  const char* const name = p;
  while (is(static_cast<unsigned char>(*p), LETTER | DIGIT)) ++p;
  queued[0] = {IDENT, static_cast<size_t>(name - buf), static_cast<size_t>(p - name), 0};
  p = pastblanks(p);
  if (*p != '"') return false;
  const char* const quote = p;
  p = plainrun(p + 1, end);
  const size_t n = static_cast<size_t>(p - quote - 1);
  if (p == end || *p != '"' || n > maxstring) return false;
  queued[1] = {STRING, static_cast<size_t>(quote - buf), n, 0};
  p = pastblanks(p + 1);
  int count = 2;
  while (count < 4 && static_cast<unsigned char>(*p) - unsigned{'0'} < 10) {
    const char* const digits = p;
    std::uint64_t value = 0;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
      value = std::min(value * 10 + d, past);
    if (value == past) return false;
    queued[count++] = {NUMBER, static_cast<size_t>(digits - buf), 0, static_cast<int>(value)};
    p = pastblanks(p);
  }
  if (count == 2 || *p != ')') return false;  // the zero byte at `end` is no ")"
  queued[count++] = {RPAREN, static_cast<size_t>(p - buf), 0, 0};
  queuedcount = count;
  queuednext = 0;
  pos = static_cast<size_t>(p + 1 - buf);
  return true;
}

// The next queued token, with its value and offset.
int handout() {
  const queuedtoken& q = queued[queuednext++];
  yytokpos = lexbase + q.at;
  switch (q.token) {
    case IDENT: yylval.obj = resolve(buf + q.at, q.len); break;
    case STRING: yylval.text = maketext(buf + q.at + 1, q.len); break;
    case NUMBER: yylval.num = q.num; break;
  }
  return q.token;
}

}  // namespace

bool readwaiting(FILE* in, char* to, size_t room, size_t& n) {
  n = 0;
  // A read that met the end gave what came before it; the end is this
  // read's, or a terminal would wait for a second ^D.  Told once, the end
  // goes, so that a later read of the same stream starts afresh.
  if (std::feof(in)) {
    std::clearerr(in);
    return true;
  }
  for (;;) {
    std::clearerr(in);  // a short read may have left the flag of a retry
    n = std::fread(to, 1, room, in);
    if (n > 0) return true;
    if (!std::ferror(in)) {
      std::clearerr(in);
      return true;
    }
    if (!waitedforinput(in)) return false;
  }
}

int yywrap() { return 1; }

void reportflush() {
  writeall(STDERR_FILENO, reports, reportlen);  // nowhere to report to: dropped, as by printf
  reportlen = 0;
}

namespace {

// The rules themselves: `yylex` without the queue.  Out of line, so that
// handing out a queued token costs no saving of the registers this needs.
[[gnu::noinline]] int scantoken() {
  if (!started) {
    setup();
    skipbyteordermark();
  }
  for (;;) {
    lexstart = pos;
    // The offset is kept only where a token begins, not for blanks and
    // comments; a refill may move the lexeme but keeps lexbase + lexstart.
    if (!more()) {
      yytokpos = lexbase + lexstart;  // just past the last byte
      reportflush();
      return 0;
    }
    unsigned char c = byte();
    if (c == '#' && bol) {
      readcomment();
      continue;
    }
    if (is(c, LETTER)) {
      yytokpos = lexbase + lexstart;
      skipclass(LETTER | DIGIT);
      bol = false;
      yylval.obj = resolve(buf + lexstart, pos - lexstart);
      return IDENT;
    }
    if (is(c, DIGIT)) {
      yytokpos = lexbase + lexstart;
      bol = false;
      return readnumber();
    }
    if (is(c, BLANK)) {
      readblanks();
      continue;
    }
    yytokpos = lexbase + lexstart;  // punctuation, a string, or a skipped byte
    ++pos;
    bol = false;  // every case below ends on a byte other than a line feed
    switch (c) {
      case '<':
        if (more() && byte() == '-') {
          ++pos;
          return RETURNS;  // "<-"
        }
        break;  // "<" alone
      case '*': return NEW;
      case '&': return GAP;
      case '~': return DESTROY;
      case '(':
        quickdeclaration();  // queues the rest of a plain declaration
        return LPAREN;
      case ')': return RPAREN;
      case '"': return readstring();
    }
    unexpected(c);
  }
}

}  // namespace

int yylex() {
  if (queuednext < queuedcount) return handout();
  return scantoken();
}

namespace {

// The start of an input whose n bytes are all in `buf` already.
void startheld(size_t n) {
  passon(0, n);
  fill = n;
  ended = true;  // nothing to read: every byte is held
  interactive = seekable = false;
  skipbyteordermark();
}

}  // namespace

void lexfrommemory(const char* bytes, std::size_t n) {
  startbuffer(n);
  std::memcpy(buf, bytes, n);
  buf[n] = buf[n + 1] = '\0';
  startheld(n);
}

void lexfromheld(const char* bytes, std::size_t n) {
  buf = const_cast<char*>(bytes);  // the scanner writes its buffer only when it reads input
  borrowed = true;
  bufsize = n;
  lexstart = pos = lexbase = 0;
  bol = true;
  started = true;
  startheld(n);
}

void lexreset() {
  queuedcount = queuednext = 0;
  if (!borrowed) std::free(buf);
  borrowed = false;
  buf = nullptr;
  bufsize = fill = lexstart = lexbase = pos = 0;
  started = ended = interactive = seekable = false;
  origin = hooked = 0;
  bol = true;
  lxstrlen = 0;
  lxstrptr = lxstrbuf;
  yyin = nullptr;
  yylval = yystype{};
  yytokpos = 0;
  objtable = nullptr;
  lexdropnames();
  recordblock = nullptr;  // the records handed out stay until `recordsrelease`
  recordsleft = 0;
}

// The table goes back as `growtable` gives back the one it outgrows.
void lexdropnames() {
  if (names) freeslots(names, namemask + 1);
  names = nullptr;
  namemask = namecount = 0;
}

// The facts go before the copy, taken while the bytes are at hand; the width
// of a long plain text too, which the drawing may need.
modeltext maketext(const char* p, size_t n) {
  bool high = false;
  milli width = -1;
  if (n >= longwidth)
    width = widthandhigh(p, n, high);
  else
    high = hashighbyte(p, n);
  const textfacts facts{high ? -1 : width, static_cast<std::uint32_t>(n), high ? 1u : 0u};
  char* block = static_cast<char*>(recordspace(sizeof facts + n + 1, alignof(textfacts)));
  std::memcpy(block, &facts, sizeof facts);
  std::memcpy(block + sizeof facts, p, n);
  block[sizeof facts + n] = '\0';
  return modeltext::afterfacts(block + sizeof facts);
}

void droptext(modeltext) {}  // its room goes back with the records
