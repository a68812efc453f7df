// The scanner's rules, backing up and reports, as rows of input and the
// token stream with its diagnostics; the failures that end the run are
// judged on the real binary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "dump.h"
#include "expect.h"
#include "lexer.h"

namespace {

using namespace std::string_literals;

struct scancase {
  std::string input;
  std::string tokens;
};

void expectscans(const std::vector<scancase>& cases) {
  for (const scancase& c : cases) EXPECT_EQ(scan(c.input), c.tokens) << "input: " << c.input;
}

TEST(Scanner, TokensAndAdjacency) {
  expectscans({
      {"", ""},
      {" \t\n", ""},
      {"(a \"x\" 50)", R"(LPAREN IDENT(a) STRING("x") NUMBER(50) RPAREN)"},
      {"* & ~ <- ( )", "NEW GAP DESTROY RETURNS LPAREN RPAREN"},
      {"*&~<-()", "NEW GAP DESTROY RETURNS LPAREN RPAREN"},
      {"12ab", "NUMBER(12) IDENT(ab)"},
      {"a1b2", "IDENT(a1b2)"},
      {"Zz09", "IDENT(Zz09)"},
      {"007", "NUMBER(7)"},
      {"0 2147483647", "NUMBER(0) NUMBER(2147483647)"},
      {"a\"x\"1", R"(IDENT(a) STRING("x") NUMBER(1))"},
  });
}

// Every byte that begins nothing is reported once, as a signed byte, and
// separates the bytes around it as a blank would.
TEST(Scanner, UnexpectedBytes) {
  expectscans({
      {"-5", "<unexpected: 2d '-'> NUMBER(5)"},
      {"a_b", "IDENT(a) <unexpected: 5f '_'> IDENT(b)"},
      {"a;b", "IDENT(a) <unexpected: 3b ';'> IDENT(b)"},
      {"<<-", "<unexpected: 3c '<'> RETURNS"},
      {"<;-", "<unexpected: 3c '<'> <unexpected: 3b ';'> <unexpected: 2d '-'>"},
      {"a<", "IDENT(a) <unexpected: 3c '<'>"},
      {"< -", "<unexpected: 3c '<'> <unexpected: 2d '-'>"},
      {"a\rb\r\r",
       "IDENT(a) <unexpected: d '\r'> IDENT(b) <unexpected: d '\r'> <unexpected: d '\r'>"},
      {"\f\v", "<unexpected: c '\f'> <unexpected: b '\v'>"},
      {"a\0b"s, "IDENT(a) <unexpected: 0 '\0'> IDENT(b)"s},
      {"\xe9", "<unexpected: ffffffe9 '\xe9'>"},
      {"\x80\xff\x7f",
       "<unexpected: ffffff80 '\x80'> <unexpected: ffffffff '\xff'> <unexpected: 7f '\x7f'>"},
  });
}

// "#" begins a comment only as the first byte of a line, and only when a
// line feed ends it.
TEST(Scanner, CommentsAndLineStart) {
  expectscans({
      {"#c\nx", "IDENT(x)"},
      {"#a\n#b\n\n  \n#c\nx", "IDENT(x)"},
      {"#\n", ""},
      {"# \"(<-\\ \0\xe9\r\n"s, ""},
      {"x\n#c\n", "IDENT(x)"},
      {"x#c\n", "IDENT(x) <unexpected: 23 '#'> IDENT(c)"},
      {" #c\n", "<unexpected: 23 '#'> IDENT(c)"},
      {"x\n# end", "IDENT(x) <unexpected: 23 '#'> IDENT(end)"},
      {"#", "<unexpected: 23 '#'>"},
      {"##\n#", "<unexpected: 23 '#'>"},
      // The byte before decides, whatever rule took it.
      {";\n#c\n", "<unexpected: 3b ';'>"},
      {"\r\n#c\r\n", "<unexpected: d '\r'>"},
      {"\"\n\"#c\n", R"(STRING("\n") <unexpected: 23 '#'> IDENT(c))"},
      {"\"s\"\n#c\n", R"(STRING("s"))"},
  });
}

// A UTF-8 byte-order mark is skipped only as the first three bytes, and the
// line it stands on still starts there; elsewhere, or cut short, its bytes
// are reported as ever.
TEST(Scanner, ByteOrderMark) {
  expectscans({
      {"\xef\xbb\xbf", ""},
      {"\xef\xbb\xbf#c\nx", "IDENT(x)"},
      {"\xef\xbb\xbf(a \"x\" 5)", R"(LPAREN IDENT(a) STRING("x") NUMBER(5) RPAREN)"},
      {"\xef\xbb\xbf\xef\xbb\xbfx",
       "<unexpected: ffffffef '\xef'> <unexpected: ffffffbb '\xbb'> <unexpected: ffffffbf '\xbf'> "
       "IDENT(x)"},
      {"x\xef\xbb\xbf",
       "IDENT(x) <unexpected: ffffffef '\xef'> <unexpected: ffffffbb '\xbb'> "
       "<unexpected: ffffffbf '\xbf'>"},
      {"\n\xef\xbb\xbf#c\n",
       "<unexpected: ffffffef '\xef'> <unexpected: ffffffbb '\xbb'> "
       "<unexpected: ffffffbf '\xbf'> <unexpected: 23 '#'> IDENT(c)"},
      {"\xef\xbbx", "<unexpected: ffffffef '\xef'> <unexpected: ffffffbb '\xbb'> IDENT(x)"},
      {"\xef", "<unexpected: ffffffef '\xef'>"},
      {" \xef\xbb\xbf",
       "<unexpected: ffffffef '\xef'> <unexpected: ffffffbb '\xbb'> "
       "<unexpected: ffffffbf '\xbf'>"},
      {"\"\xef\xbb\xbf\"", R"(STRING("\xef\xbb\xbf"))"},
  });
}

TEST(Scanner, StringsAndEscapes) {
  expectscans({
      {R"("")", R"(STRING(""))"},
      {R"("a\nb")", R"(STRING("a\nb"))"},
      {R"("\\")", R"(STRING("\\"))"},
      {R"("\"")", R"(STRING("\""))"},
      {R"~("\t\x\)")~", R"~(STRING("\\t\\x\\)"))~"},
      {R"("\\n")", R"(STRING("\\n"))"},
      {"\"a\\\nb\"", R"(STRING("a\\\nb"))"},
      {"\"a\nb\"", R"(STRING("a\nb"))"},
      {"\"#(<-)*&~;_ \t\"", R"(STRING("#(<-)*&~;_ \x09"))"},
      {"\"\xe9\r\x01\"", R"(STRING("\xe9\x0d\x01"))"},
      {"\"a\0b\"x"s, R"(STRING("a") IDENT(x))"},
      {R"("x""y")", R"(STRING("x") STRING("y"))"},
  });
}

// Lexemes far longer than the input buffer and than one read, and matches
// that break off across a refill, so that backing up must reach bytes read
// by an earlier refill.
TEST(Scanner, LongLexemesAndRefills) {
  const std::string id(100000, 'a'), blanks(100000, ' '), text(60000, 'x');
  expectscans({
      {id, "IDENT(" + id + ")"},
      {"&" + blanks + "&", "GAP GAP"},
      {"&" + std::string(50000, '\n') + "#c\n&", "GAP GAP"},
      {"#" + text + "\n&", "GAP"},
      {"#" + id, "<unexpected: 23 '#'> IDENT(" + id + ")"},
      {"\"" + text + "\"", "STRING(\"" + text + "\")"},
      {"\"" + std::string(8190, 'x') + "\\n\"", "STRING(\"" + std::string(8190, 'x') + "\\n\")"},
      {std::string(8191, ' ') + "<-", "RETURNS"},
      {std::string(8191, ' ') + "<x", "<unexpected: 3c '<'> IDENT(x)"},
      {std::string(8190, ' ') + "123", "NUMBER(123)"},
  });
}

// One record per distinct identifier, newest first in the object table, with
// the fields the scanner owns cleared.
TEST(Scanner, IdentifiersShareRecords) {
  FILE* f = std::tmpfile();
  std::fputs("obj Obj obj x Obj", f);
  std::rewind(f);
  lexreset();
  yyin = f;
  object* seen[5];
  for (object*& o : seen) {
    ASSERT_EQ(yylex(), IDENT);
    o = yylval.obj;
  }
  EXPECT_EQ(yylex(), 0);
  std::fclose(f);
  EXPECT_EQ(seen[0], seen[2]);
  EXPECT_EQ(seen[1], seen[4]);
  EXPECT_NE(seen[0], seen[1]);
  ASSERT_EQ(objtable, seen[3]);
  EXPECT_EQ(objtable->symnext, seen[1]);
  EXPECT_EQ(objtable->symnext->symnext, seen[0]);
  EXPECT_EQ(seen[0]->symnext, nullptr);
  for (object* o : {seen[0], seen[1], seen[3]}) {
    EXPECT_EQ(o->state, 0) << o->name;
    EXPECT_EQ(o->justcreated, 0) << o->name;
    EXPECT_EQ(o->depth, 0) << o->name;
  }
  EXPECT_STREQ(seen[1]->name, "Obj");
}

// Each token of `input` with the offset of its first byte, "NAME@OFFSET",
// scanned from a file (read in blocks) or from memory (as the check does).
std::string offsets(const std::string& input, bool frommemory) {
  FILE* f = nullptr;
  lexreset();
  if (frommemory) {
    lexfrommemory(input.data(), input.size());
  } else {
    f = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), f);
    std::rewind(f);
    yyin = f;
  }
  std::string s;
  for (int t; (t = yylex()) != 0;) {
    s += t == IDENT    ? "IDENT"
         : t == STRING ? "STRING"
         : t == NUMBER ? "NUMBER(" + std::to_string(yylval.num) + ")"
         : t == LPAREN ? "("
         : t == RPAREN ? ")"
                       : std::to_string(t);
    s += "@" + std::to_string(yytokpos) + " ";
  }
  if (f) std::fclose(f);
  return s;
}

// Declaration lines, which the scanner may cut in one run, and lines of
// nearly their shape that it must take rule by rule: the same tokens,
// values, reports and offsets either way, also where a line crosses a
// refill.
TEST(Scanner, DeclarationLines) {
  const std::string far(8180, ' ');
  expectscans({
      {"(a \"x\" 50 100)", R"(LPAREN IDENT(a) STRING("x") NUMBER(50) NUMBER(100) RPAREN)"},
      {"( a\t\"x\"\n50  )", R"(LPAREN IDENT(a) STRING("x") NUMBER(50) RPAREN)"},
      {"(a\"x\"007 0)(b\"\"1)",
       R"(LPAREN IDENT(a) STRING("x") NUMBER(7) NUMBER(0) RPAREN LPAREN IDENT(b) STRING("") )"
       R"(NUMBER(1) RPAREN)"},
      {"(a \"x\" 5 6 7)", R"(LPAREN IDENT(a) STRING("x") NUMBER(5) NUMBER(6) NUMBER(7) RPAREN)"},
      {"(a \"x\")", R"(LPAREN IDENT(a) STRING("x") RPAREN)"},
      {"(a \"x\" 5", R"(LPAREN IDENT(a) STRING("x") NUMBER(5))"},
      {"(a \"x\\ny\" 5)", R"(LPAREN IDENT(a) STRING("x\ny") NUMBER(5) RPAREN)"},
      {"(a \"x\0y\" 5)"s, R"(LPAREN IDENT(a) STRING("x") NUMBER(5) RPAREN)"},
      {"(a \"x\" 5;)", R"(LPAREN IDENT(a) STRING("x") NUMBER(5) <unexpected: 3b ';'> RPAREN)"},
      {"(a \"x\" 5)#c\n",
       R"(LPAREN IDENT(a) STRING("x") NUMBER(5) RPAREN <unexpected: 23 '#'> IDENT(c))"},
      {"(a \"x\"\n#c\n5)", R"(LPAREN IDENT(a) STRING("x") NUMBER(5) RPAREN)"},
      {"(a b \"x\" 5)", R"(LPAREN IDENT(a) IDENT(b) STRING("x") NUMBER(5) RPAREN)"},
      {"(\"x\" 5 6)", R"(LPAREN STRING("x") NUMBER(5) NUMBER(6) RPAREN)"},
      {"(1a \"x\" 5)", R"(LPAREN NUMBER(1) IDENT(a) STRING("x") NUMBER(5) RPAREN)"},
      {"(a \"x\" 2147483647)", R"(LPAREN IDENT(a) STRING("x") NUMBER(2147483647) RPAREN)"},
      {far + "(abc \"label\" 50 60)",
       R"(LPAREN IDENT(abc) STRING("label") NUMBER(50) NUMBER(60) RPAREN)"},
  });
  const std::pair<std::string, std::string> placed[] = {
      {"(a \"x\" 50)\n  (bb\t\"yy\" 7 80)",
       "(@0 IDENT@1 STRING@3 NUMBER(50)@7 )@9 (@13 IDENT@14 STRING@17 NUMBER(7)@22 NUMBER(80)@24 "
       ")@26 "},
      {"(a \"x\\n\" 5 6 7)", "(@0 IDENT@1 STRING@3 NUMBER(5)@9 NUMBER(6)@11 NUMBER(7)@13 )@14 "},
      {far + "(abc \"label\" 50 60)",
       "(@8180 IDENT@8181 STRING@8185 NUMBER(50)@8193 NUMBER(60)@8196 )@8198 "},
  };
  for (const auto& [input, want] : placed) {
    EXPECT_EQ(offsets(input, false), want) << input;
    EXPECT_EQ(offsets(input, true), want) << input;
  }
}

// The name of a declaration is resolved when its token is handed out, not
// when the "(" is: a parse that stops at the "(" sees no new object.
TEST(Scanner, DeclarationNameResolvedWithItsToken) {
  const std::string input = "(fresh \"x\" 5)";
  lexreset();
  lexfrommemory(input.data(), input.size());
  ASSERT_EQ(yylex(), LPAREN);
  EXPECT_EQ(objtable, nullptr);
  ASSERT_EQ(yylex(), IDENT);
  ASSERT_NE(objtable, nullptr);
  EXPECT_STREQ(objtable->name, "fresh");
}

// A label of `content` followed by `tail` (the rest of the constant).
std::string declaring(const std::string& content, const std::string& tail = "\"") {
  return "(a \"" + content + tail + " 1)";
}

// 65535 content bytes are accepted and 65536 refused, whichever rule brings
// the last of them; an unterminated constant fails either way.
TEST(Scanner, StringLimit) {
  const std::string fits(65535, 'x'), over(65536, 'x'), toolong = "string constant too long\n",
                                                        eof = "eof in string constant\n";
  const std::string below1(65534, 'x'), below2(65533, 'x');
  expectruns({
      {declaring(fits), 0, ""},
      {declaring(over), 1, toolong},
      {declaring(below1, "\\n\""), 0, ""},
      {declaring(fits, "\\n\""), 1, toolong},
      {declaring(below1, "\\\\\""), 0, ""},
      {declaring(fits, "\\\\\""), 1, toolong},
      {declaring(below1, "\\\"\""), 0, ""},
      {declaring(fits, "\\\"\""), 1, toolong},
      {declaring(below2, "\\t\""), 0, ""},
      {declaring(below1, "\\t\""), 1, toolong},
      {declaring("\0"s + below1, "\""), 0, ""},
      {declaring("\0"s + fits, "\""), 1, toolong},
      {"(a \"" + fits, 1, eof},
      {"(a \"" + over, 1, toolong},
      {"(a \"" + std::string(200000, 'x'), 1, toolong},
      {"(a \"ab", 1, eof},
      {"(a \"ab\\", 1, eof},
      {"(a \"" + below1 + "\\", 1, eof},
  });
}

// Numbers above the 32-bit range are refused as they are scanned.
TEST(Scanner, NumberRange) {
  expectruns({
      {"(a \"x\" 2147483647)", 0, ""},
      {"(a \"x\" 0002147483647 0)", 0, ""},
      {"(a \"x\" 2147483648)", 1, "number too large\n"},
      {"(a \"x\" 1 99999999999999999999)", 1, "number too large\n"},
      {";2147483648;", 1, "unexpected: 3b ';'\nnumber too large\n"},
  });
}

// What the scanner hands its input hook: every byte of the input once and
// in order, however it comes in.  A file is read again from an unterminated
// "#" comment, far behind the bytes read last when the comment is long; a
// pipe comes in the pieces its writer makes; bytes in memory are handed on
// at once.  The inputs run one after the other, so that bytes handed on for
// one and kept across `lexreset` would be missed in the next.
std::string hooked;
void hook(const char* bytes, size_t n) { hooked.append(bytes, n); }
void skipped(unsigned char, size_t) {}

std::string held;  // what `lexfromheld` scans, kept until the next input

std::string handedon(const std::string& input, int way) {
  lexreset();
  hooked.clear();
  inputhook = hook;
  unexpectedhandler = skipped;
  FILE* f = nullptr;
  std::thread writer;
  if (way == 0) {
    f = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), f);
    std::rewind(f);
  } else if (way == 1) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    f = fdopen(ends[0], "r");
    writer = std::thread([&input, fd = ends[1]] {
      for (size_t at = 0, k = 1; at < input.size(); at += k, k = k * 7 % 5003 + 1)
        if (write(fd, input.data() + at, std::min(k, input.size() - at)) < 0) break;
      close(fd);
    });
  } else if (way == 2) {
    lexfrommemory(input.data(), input.size());
  } else {
    held = input + std::string(2, '\0');  // the two zero bytes it is scanned up to
    lexfromheld(held.data(), input.size());
  }
  if (f) yyin = f;
  for (int t; (t = yylex()) != 0;)
    if (t == STRING) droptext(yylval.text);
  if (writer.joinable()) writer.join();
  if (f) std::fclose(f);
  inputhook = nullptr;
  unexpectedhandler = nullptr;
  return hooked;
}

TEST(Scanner, InputHookSeesEveryByteOnce) {
  const std::string body = "(a \"x\" 50)\n" + std::string(30000, ' ') + "a \"y\"\n<-\n";
  const std::vector<std::string> inputs = {
      body + "#" + std::string(40000, 'c'),  // read again from far back
      "#" + std::string(100000, 'c'),        // from the first byte, the buffer grown
      body + "# ends\n" + body + "\n#",      // a comment, and "#" the last byte
      "\xEF\xBB\xBF(a \"x\" 50)\n# c\n&",    // the byte-order mark is input too
      std::string(9000, '\n') + "#\"a\" b",  // from a "#" at the start of a later read
      "x",
      "",
  };
  for (int way = 0; way < 4; ++way)
    for (const std::string& input : inputs)
      EXPECT_TRUE(handedon(input, way) == input)
          << "way " << way << ", " << input.size() << " bytes, " << hooked.size() << " handed on";
}

}  // namespace
