// Texts beyond ASCII and bytes that are no text: how a label's bytes become
// the bytes of its PostScript string, and that the document stays printable
// ASCII with its structure intact whatever a label holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "eps.h"
#include "run.h"

namespace {

struct escapecase {
  const char* text;
  const char* escaped;
};

void expectescapes(const std::vector<escapecase>& cases) {
  for (const escapecase& c : cases) EXPECT_EQ(psescape(c.text), c.escaped) << c.text;
}

// Well-formed UTF-8 is taken a character at a time: Latin-1's upper half and
// Windows-1252's extra signs become their byte, anything else "?".  A byte
// that starts no well-formed sequence stands for itself, so Latin-1 and
// Windows-1252 descriptions print too.
TEST(Letters, Utf8AndSingleBytes) {
  expectescapes({
      {"plain (ASCII) \\ text", "plain \\(ASCII\\) \\\\ text"},
      // Latin-1 and Windows-1252 bytes.
      {"\xe9t\xe9", "\\351t\\351"},
      {"Stra\xdf"
       "e \xfc"
       "ber",
       "Stra\\337e \\374ber"},
      {"\x80 \x93x\x94", "\\200 \\223x\\224"},
      // Two, three and four bytes.
      {"caf\xc3\xa9", "caf\\351"},
      {"\xc2\xa0\xc2\xbf\xc3\x80\xc3\xbf", "\\240\\277\\300\\377"},
      {"\xc2\x80\xc2\x9f", "??"},  // C1 controls have no glyph
      {"\xc5\x81\xc4\x9f", "??"},  // Latin Extended-A beyond Windows-1252's few
      {"\xe2\x82\xac 5", "\\200 5"},
      {"\xe4\xb8\xad\xe6\x96\x87", "??"},
      {"\xef\xbb\xbf", "?"},  // a byte-order mark inside a text is a character
      {"\xf0\x9f\x99\x82!", "?!"},
      {"\xf4\x8f\xbf\xbf", "?"},  // U+10FFFF, the last code point
      // Ill-formed sequences: each byte stands for itself.
      {"\xc3", "\\303"},
      {"\xc3x", "\\303x"},
      {"\xe2\x82", "\\342\\202"},
      {"\xe2\x82x", "\\342\\202x"},
      {"\xf0\x9f\x99", "\\360\\237\\231"},
      {"\xc0\xaf", "\\300\\257"},                    // overlong "/"
      {"\xc1\xbf", "\\301\\277"},                    // overlong DEL
      {"\xe0\x80\xaf", "\\340\\200\\257"},           // overlong, three bytes
      {"\xf0\x8f\xbf\xbf", "\\360\\217\\277\\277"},  // overlong, four bytes
      {"\xed\xa0\x80", "\\355\\240\\200"},           // a surrogate
      {"\xed\xbf\xbf", "\\355\\277\\277"},
      {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},  // above U+10FFFF
      {"\xf5\x80\x80\x80", "\\365\\200\\200\\200"},
      {"\xff\xfe", "\\377\\376"},
      {"\x80", "\\200"},  // a stray continuation byte
      {"a\xbf\xc3\xa9", "a\\277\\351"},
      {"\xc3\xc3\xa9", "\\303\\351"},  // a lead byte cut short by another sequence
  });
}

// The 27 characters that Windows-1252 places at 0x80-0x9F.
TEST(Letters, Windows1252Specials) {
  const std::pair<const char*, const char*> specials[] = {
      {"\xe2\x82\xac", "\\200"}, {"\xe2\x80\x9a", "\\202"}, {"\xc6\x92", "\\203"},
      {"\xe2\x80\x9e", "\\204"}, {"\xe2\x80\xa6", "\\205"}, {"\xe2\x80\xa0", "\\206"},
      {"\xe2\x80\xa1", "\\207"}, {"\xcb\x86", "\\210"},     {"\xe2\x80\xb0", "\\211"},
      {"\xc5\xa0", "\\212"},     {"\xe2\x80\xb9", "\\213"}, {"\xc5\x92", "\\214"},
      {"\xc5\xbd", "\\216"},     {"\xe2\x80\x98", "\\221"}, {"\xe2\x80\x99", "\\222"},
      {"\xe2\x80\x9c", "\\223"}, {"\xe2\x80\x9d", "\\224"}, {"\xe2\x80\xa2", "\\225"},
      {"\xe2\x80\x93", "\\226"}, {"\xe2\x80\x94", "\\227"}, {"\xcb\x9c", "\\230"},
      {"\xe2\x84\xa2", "\\231"}, {"\xc5\xa1", "\\232"},     {"\xe2\x80\xba", "\\233"},
      {"\xc5\x93", "\\234"},     {"\xc5\xbe", "\\236"},     {"\xc5\xb8", "\\237"},
  };
  for (const auto& [utf8, escaped] : specials) EXPECT_EQ(psescape(utf8), escaped) << utf8;
}

// Every control byte but the line feed, and DEL, are written in octal.
TEST(Letters, ControlBytesInOctal) {
  for (int b = 1; b < 0x20; ++b) {
    if (b == '\n') continue;
    const char text[] = {'<', static_cast<char>(b), '>', '\0'};
    char want[8];
    std::snprintf(want, sizeof want, "<\\%03o>", b);
    EXPECT_EQ(psescape(text), want) << b;
  }
  EXPECT_EQ(psescape("\x7f"), "\\177");
  EXPECT_EQ(psescape("\n"), "\\n");
}

// True when every byte is printable ASCII or a line feed.
bool printable(const std::string& doc) {
  for (char c : doc)
    if (c != '\n' && (c < 0x20 || c > 0x7e)) return false;
  return true;
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A carriage return in a label cannot forge a structure comment: the
// document keeps one "%%EOF", at its end, and its lines stay lines.
TEST(Letters, LabelsCannotBreakTheDocument) {
  std::string every;
  for (int b = 1; b < 0x20; ++b)
    if (b != '\n') every += static_cast<char>(b);
  every += '\x7f';
  const std::string labels[] = {"a\r%%EOF\r%%Trailer:\rshowpage", "\x04quit\x04", every,
                                "\r\n%%EOF\n"};
  for (const std::string& label : labels) {
    const runresult r = runtool("(a \"" + label + "\" 50)\na \"" + label + "\" <- \"" + label +
                                "\"\n(\"" + label + "\" 5 5)\n");
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_TRUE(printable(r.out)) << label;
    EXPECT_EQ(count(r.out, "\n%%"), 7u) << label;  // the structure comments of any drawing
    EXPECT_EQ(count(r.out, "\n%%EOF"), 1u) << label;
    EXPECT_TRUE(r.out.ends_with("%%Trailer:\n%%EOF\n")) << label;
  }
}

// Only a description with a byte above 0x7F in some text gets the font with
// the Windows-1252 upper half; it is made once, in place of the plain one.
TEST(Letters, FontForLettersOnlyWhenNeeded) {
  const std::string plain = "/Times-Roman findfont 12 scalefont setfont\n";
  const std::string letters = "/Times-Roman-1252 findfont 12 scalefont setfont\n";
  const struct {
    std::string description;
    bool needed;
  } cases[] = {
      {"(a \"a\" 50)\na \"x\" <- \"y\"\n", false},
      {"(a \"a\\\\\\\"\\r\" 50)\n&\n(\"free \\t\" 1 2)\n", false},
      {"(a \"\xc3\xa9\" 50)\n&\n", true},
      {"(a \"a\" 50)\na \"\xe9\" <-\n", true},
      {"(a \"a\" 50)\na <- \"\xe2\x82\xac\"\n", true},
      {"(a \"a\" 50)\n(b \"b\" 150)\na ~b \"\xff\" <-\n", true},
      {"(a \"a\" 50)\n&\n(\"\xc2\xb0\" 1 2)\n", true},
  };
  for (const auto& c : cases) {
    const runresult r = runtool(c.description);
    EXPECT_EQ(r.status, 0) << c.description;
    EXPECT_TRUE(printable(r.out)) << c.description;
    EXPECT_EQ(count(r.out, plain), c.needed ? 0u : 1u) << c.description;
    EXPECT_EQ(count(r.out, letters), c.needed ? 1u : 0u) << c.description;
    EXPECT_EQ(count(r.out, "/Times-Roman findfont dup length dict begin\n"), c.needed ? 1u : 0u);
  }
}

bool have(const char* program) {
  try {
    return runprogram({program, "-v"}, "").status >= 0;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// What prints is what was written: Ghostscript makes a PDF of the drawing,
// and the text read back from it is the label's.
TEST(Letters, PdfGivesTheLettersBack) {
  if (!have("ps2pdf") || !have("pdftotext")) GTEST_SKIP() << "ps2pdf or pdftotext is missing";
  const std::string label =
      "Caf\xc3\xa9 M\xc3\xbcller \xe2\x80\x93 \xe2\x80\x9cok\xe2\x80\x9d \xe2\x82\xac";
  const runresult r = runtool("(a \"" + label + "\" 150 260)\n&\n");
  ASSERT_EQ(r.status, 0);
  const std::string eps = tempfile(r.out), pdf = eps + ".pdf";
  ASSERT_EQ(runprogram({"ps2pdf", "-dEPSCrop", eps, pdf}, "").status, 0);
  const runresult text = runprogram({"pdftotext", pdf, "-"}, "");
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(label), std::string::npos) << text.out;
  std::remove(pdf.c_str());
}

}  // namespace
