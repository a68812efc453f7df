// The SVG writer.  Every mark of a kind goes into the path data of that
// kind's one element; since every mark is black, the order between kinds
// changes nothing that can be seen, and a drawing of hundreds of segments
// stays a handful of elements.  Texts become <text> elements in the order
// drawn, so that a reader meets the labels as the rows give them.
#include "svg.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "describe.h"
#include "sys.h"
#include "text.h"

namespace {

std::string title, desc;  // for the next document
std::string* capture;     // where a test gathers the document, or null

// The page, set by the header: x as in the EPS, y turned, from the top.
coord top, left, width, height;

// Path data of each kind of mark, and the texts.
std::string solid, dotted, thick, heads, texts;
std::string shown;  // one text as shown, reused

void num(std::string& s, coord v) {
  char digits[24];
  s.append(digits, std::to_chars(digits, std::end(digits), v).ptr);
}

// A length in thousandths of a point, with no more decimals than it needs.
void milli3(std::string& s, milli v) {
  if (v < 0) s += '-', v = -v;
  num(s, v / permille);
  milli f = v % permille;
  if (f == 0) return;
  s += '.';
  for (milli unit = 100; f > 0; unit /= 10) {
    s += static_cast<char>('0' + f / unit);
    f %= unit;
  }
}

inline coord turned(coord y) { return top - y; }

void moveto(std::string& d, coord x, coord y) {
  d += 'M';
  num(d, x);
  d += ' ';
  num(d, turned(y));
}

// A segment as path data, the shortest way SVG writes it.
void segment(std::string& d, coord x1, coord y1, coord x2, coord y2) {
  if (x1 == x2 && y1 == y2) return;  // no length: with butt ends, no ink
  moveto(d, x1, y1);
  if (y1 == y2) {
    d += 'H';
    num(d, x2);
  } else if (x1 == x2) {
    d += 'V';
    num(d, turned(y2));
  } else {
    d += 'L';
    num(d, x2);
    d += ' ';
    num(d, turned(y2));
  }
}

// The filled head with its tip at (x, y), its base 6 back along the line.
void arrowhead(coord x, coord y, bool right) {
  moveto(heads, x, y);
  heads += 'l';
  num(heads, right ? -arrowwidth : arrowwidth);
  heads += ' ';
  num(heads, arrowheight);  // down the page in SVG's y
  heads += 'v';
  num(heads, -2 * arrowheight);
  heads += 'z';
}

void headfor(coord x1, coord x2, coord y2) { arrowhead(x2, y2, x1 < x2); }

// Text content: &, < and > escaped (">" too, so that "]]>" never stands);
// the shown letters hold no control byte.
void escapeinto(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// True when XML would fold the text's blanks: one at either end, or two
// together.  Only such texts ask to keep them, which keeps the rest short.
bool foldsblanks(const std::string& s) {
  return s.front() == ' ' || s.back() == ' ' || s.find("  ") != std::string::npos;
}

// Where the text starts, from its anchor: the width the font gives it, as
// the EPS leaves to the interpreter's stringwidth.
enum anchor { START, MIDDLE, END };

// One <text> with its baseline at y, anchored at x.  Every letter is placed
// where the EPS puts it, by its advance width: renderers would otherwise
// kern pairs and round advances to whole pixels, which PostScript's show
// does not.
void text(coord x, coord y, const char* t, anchor a) {
  if (!*t) return;
  const std::string_view bytes = showntext(t);
  const milli w = textwidth(bytes);
  milli at = x * permille - (a == END ? w : a == MIDDLE ? w / 2 : 0);
  texts += "<text x=\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) texts += ' ';
    milli3(texts, at);
    at += glyphof(bytes[i]).wx;
  }
  texts += "\" y=\"";
  num(texts, turned(y));
  texts += '"';
  shown.clear();
  appendshown(shown, t, true);
  if (foldsblanks(shown)) texts += " xml:space=\"preserve\"";
  texts += '>';
  escapeinto(texts, shown);
  texts += "</text>\n";
}

// A short name for this drawing's ids, from what it shows, so that two
// drawings on one page rarely share one and the same drawing always has it.
std::string idof(const std::string& a, const std::string& b) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (const std::string* s : {&a, &b})
    for (char c : *s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", h);
  return std::string("mervik-") + hex;
}

// A path element of one kind, left out when there is none.
void pathelement(std::string& doc, const std::string& d, const char* attributes) {
  if (d.empty()) return;
  doc += "<path";
  doc += attributes;
  doc += " d=\"";
  doc += d;
  doc += "\"/>\n";
}

// Fonts that draw Times-Roman with its metrics first, as Ghostscript does,
// then Times itself and its look-alikes.
constexpr char fonts[] =
    "'Nimbus Roman','Nimbus Roman No9 L','TeX Gyre Termes',Times,'Times New Roman',"
    "'Liberation Serif',serif";

// The whole document from what the pass has drawn so far.
std::string document() {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string id = idof(title, desc);
  doc += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  num(doc, width);
  doc += "pt\" height=\"";
  num(doc, height);
  doc += "pt\" viewBox=\"";
  num(doc, left);
  doc += " 0 ";
  num(doc, width);
  doc += ' ';
  num(doc, height);
  doc += "\" role=\"img\" aria-labelledby=\"" + id + "-t " + id + "-d\">\n";
  doc += "<title id=\"" + id + "-t\">";
  escapeinto(doc, title);
  doc += "</title>\n<desc id=\"" + id + "-d\">";
  escapeinto(doc, desc);
  doc += "</desc>\n";
  // On a dark page the ink turns light; the background stays transparent.
  doc +=
      "<style type=\"text/css\">@media (prefers-color-scheme: dark) "
      "{ .k { stroke: #e8e8e8 } .f { fill: #e8e8e8 } }</style>\n";
  doc +=
      "<g class=\"k\" fill=\"none\" stroke=\"#000\" stroke-linecap=\"butt\" "
      "stroke-linejoin=\"miter\">\n";
  pathelement(doc, solid, "");
  // Each dotted line starts its dashes at its lower end, as the EPS does.
  std::string dashes = " stroke-dasharray=\"";
  num(dashes, dotdelta / 2);
  dashes += ' ';
  num(dashes, dotdelta - dotdelta / 2);
  dashes += '"';
  pathelement(doc, dotted, dashes.c_str());
  pathelement(doc, thick, " stroke-width=\"3\"");
  doc += "</g>\n";
  pathelement(doc, heads, " class=\"f\" fill=\"#000\"");
  if (!texts.empty()) {
    doc += "<g class=\"f\" fill=\"#000\" font-family=\"";
    doc += fonts;
    doc += "\" font-size=\"";
    num(doc, fontsize);
    doc += "\">\n";
    doc += texts;
    doc += "</g>\n";
  }
  doc += "</svg>\n";
  return doc;
}

void writeout(const std::string& doc) {
  if (capture) {
    *capture += doc;
  } else if (!writeall(STDOUT_FILENO, doc.data(), doc.size())) {
    std::perror("write");
    std::exit(2);
  }
}

void clearmarks() {
  solid.clear();
  dotted.clear();
  thick.clear();
  heads.clear();
  texts.clear();
}

}  // namespace

void svgtexts(std::string t, std::string d) {
  title = std::move(t);
  desc = std::move(d);
}

void svgcapture(std::string* sink) { capture = sink; }

void svgclose() {
  if (capture) return;
  // Some file systems report a failure to store the data only here.
  if (close(STDOUT_FILENO) != 0 && errno != EINTR) {
    std::perror("write");
    std::exit(2);
  }
}

void svg::d_header(coord llx, coord lly, coord urx, coord ury, bool) {
  clearmarks();
  left = llx;
  top = ury;
  width = urx - llx;
  height = ury - lly;
}

void svg::d_footer() {
  writeout(document());
  clearmarks();
}

void svg::outflush() { d_footer(); }

void svg::d_solid(coord x1, coord y1, coord x2, coord y2) { segment(solid, x1, y1, x2, y2); }

// From the lower end, as the EPS lays its dashes.
void svg::d_dotted(coord x1, coord y1, coord x2, coord y2) {
  if (y1 == y2) {
    segment(dotted, std::min(x1, x2), y1, std::max(x1, x2), y1);
  } else {  // vertical at x1, as the EPS draws it whatever x2 is
    segment(dotted, x1, std::min(y1, y2), x1, std::max(y1, y2));
  }
}

void svg::d_solidarrow(coord x1, coord y1, coord x2, coord y2) {
  d_solid(x1, y1, x2, y2);
  headfor(x1, x2, y2);
}

void svg::d_dottedarrow(coord x1, coord y1, coord x2, coord y2) {
  d_dotted(x1, y1, x2, y2);
  headfor(x1, x2, y2);
}

void svg::d_textlj(coord x, coord y, const char* t) { text(x, y, t, START); }

void svg::d_textrj(coord x, coord y, const char* t) { text(x, y, t, END); }

// The underline spans the text's width as the font measures it, which the
// EPS leaves to the interpreter and the SVG must write.
void svg::d_textcul(coord x, coord y, const char* t) {
  if (!*t) return;
  text(x, y + 2, t, MIDDLE);
  const milli w = textwidth(showntext(t));
  solid += 'M';
  milli3(solid, x * permille - w / 2);
  solid += ' ';
  num(solid, turned(y));
  solid += 'h';
  milli3(solid, w);
}

void svg::d_extinction(coord x, coord y) {
  const coord hw = extinctionw / 2, hh = extinctionh / 2;
  segment(thick, x - hw, y - hh, x + hw, y + hh);
  segment(thick, x + hw, y - hh, x - hw, y + hh);
}

void svg::textroom(size_t longest) {
  showreserve(longest);
  shown.reserve(3 * longest);
}
