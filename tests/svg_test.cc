// mervik-svg in the surroundings where writing fails: a full disk, a closed
// standard output, a close that reports a lost store.  Each ends with the
// status and message mervik gives there.  (Whole documents are the golden
// cases of tests/svg/golden; the pictures and the checks against mervik's
// EPS are tests/svg/check.py.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bytes.h"
#include "run.h"

namespace {

const char* svgpath() {
  const char* env = std::getenv("MERVIK_SVG");
  return env && *env ? env : MERVIK_SVG_BIN;
}

const std::string drawing = "(c \"c:Client\" 50)\n(s \"s:Server\" 200)\nc\n  s \"go\"\n  <-\n<-\n";

TEST(Svg, FailedWritesAsMervik) {
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  if (const char* options = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + options;
  const std::string file = tempfile(drawing);
  for (const std::string& script :
       std::vector<std::string>{"\"$0\" \"$1\" >/dev/full", "\"$0\" \"$1\" >&-",
                                "env LD_PRELOAD=" MERVIK_CLOSEFAIL " " + asan + " \"$0\" \"$1\""}) {
    const runresult eps = runprogram({"bash", "-c", script, toolpath(), file}, "");
    const runresult svg = runprogram({"bash", "-c", script, svgpath(), file}, "");
    EXPECT_EQ(svg.status, 2) << script;
    EXPECT_EQ(svg.status, eps.status) << script;
    EXPECT_EQ(svg.err, eps.err) << script;
  }
}

// The drawing's id, from the first aria-labelledby of the document.
std::string idin(const std::string& svg) {
  std::smatch m;
  static const std::regex id("aria-labelledby=\"(mervik-[0-9a-f]{8})-t \\1-d\"");
  return std::regex_search(svg, m, id) ? m[1].str() : "";
}

// The id is a hash of the input, eight bytes a step in four lanes: a change
// of one byte anywhere in the description (at a lane's or a block's edge, in
// the bytes left over, in an upper bit, in a comment) gives another id, and
// the same description always the same, whichever way it comes in.  The
// golden documents pin the ids themselves, which hold on every machine.
TEST(Svg, IdFollowsTheInput) {
  const std::string label = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLM";  // 49 bytes
  const auto drawingwith = [](const std::string& objlabel, const std::string& calllabel,
                              const std::string& free) {
    return "(c \"" + objlabel + "\" 50)\n(s \"s:Server\" 200)\nc\n  s \"" + calllabel +
           "\"\n  <-\n<-\n" + free;
  };
  std::vector<std::string> variants = {drawingwith("c:Client", label, "")};
  for (size_t at : {0, 7, 8, 31, 32, 40, 48}) {
    std::string changed = label;
    changed[at] = '_';
    variants.push_back(drawingwith("c:Client", changed, ""));
  }
  variants.push_back(drawingwith("c:Client", label + "N", ""));
  variants.push_back(drawingwith("c:Client", label.substr(1), ""));
  variants.push_back(drawingwith("c:Client", label + "\xC3\xA9", ""));  // é
  variants.push_back(drawingwith("c:Client", label + "\xC3\xA8", ""));  // è
  variants.push_back(drawingwith("c:Klient", label, ""));
  variants.push_back(drawingwith("c:Client", label, "(\"note\" 10 10)\n"));
  variants.push_back(drawingwith("c:Client", label, "# a note\n"));
  variants.push_back(drawingwith("c:Client", label, "#  "));  // a file reads it twice
  // Longer than one read of the scanner, so that a pipe and a file come in
  // other pieces.
  variants.push_back(drawingwith("c:Client", label, "# " + std::string(200000, 'x') + "\n"));
  std::set<std::string> ids;
  for (const std::string& d : variants) {
    const std::string file = tempfile(d);
    const runresult first = runprogram({svgpath(), file}, "");
    const runresult piped = runprogram({svgpath()}, d);
    ASSERT_EQ(first.status, 0) << d << first.err;
    const std::string id = idin(first.out);
    ASSERT_FALSE(id.empty()) << d;
    EXPECT_EQ(id, idin(piped.out)) << d;
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " again for:\n" << d;
  }
}

// The hash takes its bytes in pieces as the reads bring them: any cut gives
// the hash of the whole.
TEST(Svg, InputHashInAnyPieces) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 37 + i / 7);
  lanehash whole;
  whole.add(bytes.data(), bytes.size());
  for (size_t n = 1; n <= 70; ++n) {
    lanehash pieces;
    for (size_t at = 0; at < bytes.size(); at += n)
      pieces.add(bytes.data() + at, std::min(n, bytes.size() - at));
    EXPECT_EQ(pieces.value(), whole.value()) << "pieces of " << n;
  }
  lanehash plain, zeroafter;  // the length tells them apart
  plain.add(bytes.data(), 40);
  zeroafter.add(bytes.data(), 40);
  zeroafter.add("", 1);
  EXPECT_NE(plain.value(), zeroafter.value());
}

// The id names the very bytes the program read: the hash of the input,
// taken here, whichever way it comes in (a file, which an unterminated
// comment makes it read again from the "#"; the rest of a file that another
// program has begun to read; a pipe, one left non-blocking; a terminal, a
// line a read), and so the same on every machine the program runs on.
std::string idof(const std::string& input) {
  lanehash h;
  h.add(input.data(), input.size());
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(h.value() >> 32));
  return std::string("mervik-") + hex;
}

TEST(Svg, IdIsTheHashOfTheInputReadAnyWay) {
  const std::string lines =
      "(c \"c:Cli\xC3\xA9nt\" 50)\n(s \"s:Server\" 200)\nc\n  s \"go\"\n"
      "  <- \"ok\"\n<-\n# a comment\n";
  std::string longer = lines;  // more than the scanner holds before it first moves its bytes
  while (longer.size() < 40000) longer += "# " + std::string(70, 'x') + "\n";
  for (const std::string& input : {lines + "#  & &", longer + "#" + std::string(50, ' ') + "&"}) {
    const std::string id = idof(input);
    const std::string file = tempfile(input);
    EXPECT_EQ(idin(runprogram({svgpath(), file}, "").out), id);
    EXPECT_EQ(idin(runprogram({svgpath()}, input).out), id);
    EXPECT_EQ(idin(runfromnonblockingpipe(svgpath(), input).out), id);
    const runresult rest = runprogram(
        {"bash", "-c", "{ dd bs=6 count=1 status=none >/dev/null; exec \"$0\"; } <\"$1\"",
         svgpath(), tempfile("#skip\n" + input)},
        "");
    EXPECT_EQ(idin(rest.out), id) << rest.err;
    terminal t(false, svgpath());
    for (size_t at = 0; at < input.size();) {  // a line at a time, as it is typed
      const size_t lf = std::min(input.find('\n', at), input.size() - 1);
      t.type(input.substr(at, lf + 1 - at));
      at = lf + 1;
    }
    t.type("\x04\x04");  // the unended last line, then the end of the input
    int status = -1;
    EXPECT_EQ(idin(t.finish(status)), id);
    EXPECT_EQ(status, 0);
  }
}

// A label longer than an element of texts holds goes from the model
// straight into the document: it must still stand escaped inside its own
// <text>, after the texts drawn before it and before those after it.
TEST(Svg, LongLabelInItsPlace) {
  std::string longlabel;
  while (longlabel.size() < 40000) longlabel += "a<b & c>d ";
  const std::string file = tempfile("(c \"c:Client\" 50)\n(s \"s:Server\" 200)\nc\n  s \"" +
                                    longlabel + "\"\n  <- \"after\"\n<-\n");
  const runresult r = runprogram({svgpath(), file}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> contents;  // found by hand: std::regex recurses on long matches
  for (size_t at = 0; (at = r.out.find("<text ", at)) != std::string::npos;) {
    const size_t from = r.out.find('>', at) + 1, to = r.out.find("</text>", from);
    ASSERT_NE(to, std::string::npos);
    contents.push_back(r.out.substr(from, to - from));
    at = to;
  }
  std::string escaped;
  for (const char c : longlabel)
    escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  escaped.pop_back();  // the blank at the end, which the label's text keeps
  const std::vector<std::string> expected = {"s:Server", "c:Client", escaped + " ", "after"};
  ASSERT_EQ(contents.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(contents[i], expected[i]) << "text " << i;
  size_t opened = 0, closed = 0;
  for (size_t at = 0; (at = r.out.find("<g ", at)) != std::string::npos; ++at) ++opened;
  for (size_t at = 0; (at = r.out.find("</g>", at)) != std::string::npos; ++at) ++closed;
  EXPECT_EQ(opened, closed);
}

}  // namespace
