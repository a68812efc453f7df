// JSON and SARIF documents of the findings, written with nlohmann's JSON
// library.
#include "checkformat.h"

#include <cstring>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef MERVIK_VERSION
// Stands in when the build defines no version; it ends up as the SARIF driver's `version`.
#define MERVIK_VERSION "0"
#endif

using json = nlohmann::ordered_json;

// The order matters in SARIF: a finding's `ruleIndex` is a position in this table, and `text()`
// writes the rules out in the same order. A code that is not listed here gets index 0, the entry
// of `parse-error`, so a new kind of finding needs its own line.
const codeinfo findingcodes[] = {
    {"parse-error", "the description does not follow the grammar here"},
    {"unterminated-string", "a string runs to the end of the input"},
    {"string-too-long", "a string holds more than 65535 bytes"},
    {"number-too-large", "a number is larger than 2147483647"},
    {"stack-overflow", "calls are nested, or actions listed, beyond what the parser holds"},
    {"defined-twice", "an object is declared a second time"},
    {"undeclared", "a name is used but never declared"},
    {"state-change", "the drawing stops: an object is called before its lifeline has begun again"},
    {"unreadable", "the input cannot be read"},
    {"scanner-error", "the scanner stops"},
    {"unexpected-byte", "a byte that begins no token is skipped"},
    {"page-grows", "a mark lies outside the head boxes, so the page grows"},
    {"label-past-arrow", "a label runs past the tip of its arrow"},
    {"self-call-crosses", "a self-call's label runs across the lifeline to its right"},
    {"label-into-loop", "a label runs into a self-call loop"},
    {"heads-overlap", "two head boxes along the top overlap"},
    {"head-label-wide", "a head label is wider than its box"},
    {"label-line-feed", "a label holds a line feed"},
    {"unshowable-letters", "letters of a label are not in the drawing's font"},
    {"deleted-while-executing", "an object is deleted while it executes a call"},
    {"call-of-deleted", "a plain call of a deleted object draws it as a new creation"},
    {"unmentioned", "a declared object is never mentioned by an action"},
};
// Counted here because the header declares the array without a size, so other files cannot take
// `std::size` of it.
const size_t nfindingcodes = std::size(findingcodes);

namespace {

// The same three words serve as `severity` in the plain document and as `level` in SARIF, which
// prescribes them; changing one changes both formats.
const char* levelname(severity s) {
  return s == severity::error ? "error" : s == severity::warning ? "warning" : "note";
}

json point(const textpoint& p) {
  return {{"line", p.line}, {"column", p.column}, {"offset", p.offset}};
}

json range(const textrange& r) { return {{"start", point(r.start)}, {"end", point(r.end)}}; }

// Starting from `json::array()` makes an empty list print as `[]`; a default-constructed value
// would print as `null`.
json edits(const std::vector<textedit>& es) {
  json out = json::array();
  for (const textedit& e : es) out.push_back({{"from", e.from}, {"to", e.to}, {"text", e.text}});
  return out;
}

// The keys `notes` and `fixes` are written even when empty, so a reader of the plain form finds
// them in each finding.
json plain(const finding& f) {
  json notes = json::array(), fixes = json::array();
  for (const relatednote& n : f.notes)
    notes.push_back({{"range", range(n.range)}, {"message", n.message}});
  for (const fixit& x : f.fixes) fixes.push_back({{"title", x.title}, {"edits", edits(x.edits)}});
  return {{"code", f.code},          {"severity", levelname(f.level)},
          {"range", range(f.range)}, {"message", f.message},
          {"notes", notes},          {"fixes", fixes}};
}

// A file name as a URI reference: bytes other than the unreserved ones and
// '/' percent-encoded.
std::string uriof(std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    // Taken as unsigned, since a negative `char` would give a negative index into `hex` below. A
    // space, 0x20, becomes `%20`, and the byte 0xC3 becomes `%C3`.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        std::strchr("-._~/", b))
      out += c;
    else
      out += {'%', hex[b >> 4], hex[b & 15]};
  }
  return out;
}

// SARIF counts columns in characters: the bytes of the line before the
// point that begin a UTF-8 character, plus one.
size_t charcolumn(std::string_view bytes, const textpoint& p) {
  size_t n = 1;
  // The byte column counts from 1, so `p.offset - (p.column - 1)` is where the line starts. Bytes
  // of the form 10xxxxxx continue a character and add nothing. In a first line `é x`, the x has
  // offset 3 and column 4; the loop sees two bytes of é and a space, and the result is 3. The test
  // against `bytes.size()` keeps a point beyond the input from reading past its end.
  for (size_t i = p.offset - (p.column - 1); i < p.offset && i < bytes.size(); ++i)
    n += (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80;
  return n;
}

// Lines and columns count characters while `byteOffset` and `byteLength` count bytes. The end is
// exclusive, so an empty range has length 0.
json region(std::string_view bytes, const textrange& r) {
  return {{"startLine", r.start.line},    {"startColumn", charcolumn(bytes, r.start)},
          {"endLine", r.end.line},        {"endColumn", charcolumn(bytes, r.end)},
          {"byteOffset", r.start.offset}, {"byteLength", r.end.offset - r.start.offset}};
}

json place(const std::string& uri, std::string_view bytes, const textrange& r) {
  return {
      {"physicalLocation", {{"artifactLocation", {{"uri", uri}}}, {"region", region(bytes, r)}}}};
}

size_t ruleindex(std::string_view code) {
  for (size_t i = 0; i < nfindingcodes; ++i)
    if (code == findingcodes[i].code) return i;
  return 0;
}

json sarif(const std::string& uri, std::string_view bytes, const finding& f) {
  json out = {{"ruleId", f.code},
              {"ruleIndex", ruleindex(f.code)},
              {"level", levelname(f.level)},
              {"message", {{"text", f.message}}},
              {"locations", json::array({place(uri, bytes, f.range)})}};
  // Unlike the plain form, SARIF results leave out `relatedLocations` and `fixes` when there are
  // none.
  if (!f.notes.empty()) {
    json related = json::array();
    for (size_t i = 0; i < f.notes.size(); ++i) {
      json n = place(uri, bytes, f.notes[i].range);
      // The position in the list serves as the id, which is unique only within this one result.
      n["id"] = i;
      n["message"] = {{"text", f.notes[i].message}};
      related.push_back(n);
    }
    out["relatedLocations"] = related;
  }
  if (!f.fixes.empty()) {
    json fixes = json::array();
    for (const fixit& x : f.fixes) {
      json replacements = json::array();
      // An edit replaces the bytes from `from` up to but not including `to`: 10 to 14 deletes 4
      // bytes, and 12 to 12 deletes none and only inserts.
      for (const textedit& e : x.edits)
        replacements.push_back(
            {{"deletedRegion", {{"byteOffset", e.from}, {"byteLength", e.to - e.from}}},
             {"insertedContent", {{"text", e.text}}}});
      // All edits of a fix go into one artifact change, as they all concern the same input.
      fixes.push_back({{"description", {{"text", x.title}}},
                       {"artifactChanges", json::array({{{"artifactLocation", {{"uri", uri}}},
                                                         {"replacements", replacements}}})}});
    }
    out["fixes"] = fixes;
  }
  return out;
}

}  // namespace

// Defined here so that the header needs no JSON type.
struct reportwriter::impl {
  bool sarif;
  json list = json::array();          // files, or SARIF results
  std::vector<std::string> failures;  // SARIF: inputs that could not be read
};

reportwriter::reportwriter(bool sarif) : p(new impl{sarif, json::array(), {}}) {}
// Defaulted here and not in the header, because `unique_ptr` can delete an `impl` only where its
// type is complete.
reportwriter::~reportwriter() = default;

// SARIF gets one flat list of results across all inputs, so an input without findings leaves no
// trace there and `found.status` is not written. The plain form gets one entry per input, even
// with no diagnostics.
void reportwriter::add(std::string_view name, std::string_view bytes, const findings& found) {
  if (p->sarif) {
    const std::string uri = uriof(name);
    for (const finding& f : found.list) p->list.push_back(sarif(uri, bytes, f));
    return;
  }
  json diagnostics = json::array();
  for (const finding& f : found.list) diagnostics.push_back(plain(f));
  p->list.push_back({{"name", name}, {"status", found.status}, {"diagnostics", diagnostics}});
}

void reportwriter::unreadable(std::string_view name, std::string_view why) {
  if (p->sarif) {
    p->failures.push_back(std::string(name) + ": " + std::string(why));
    return;
  }
  // The diagnostic has no `range`, `notes` or `fixes`, unlike those from `plain()`, as there are
  // no bytes to point into.
  p->list.push_back(
      {{"name", name},
       {"status", 2},
       {"diagnostics",
        json::array({{{"code", "unreadable"}, {"severity", "error"}, {"message", why}}})}});
}

std::string reportwriter::text() const {
  json doc;
  if (!p->sarif) {
    doc = {{"files", p->list}};
  } else {
    // The whole table is listed, whether or not a code was found, so that each `ruleIndex` keeps
    // its meaning.
    json rules = json::array();
    for (const codeinfo& c : findingcodes)
      rules.push_back({{"id", c.code}, {"shortDescription", {{"text", c.meaning}}}});
    json run = {
        {"tool",
         {{"driver", {{"name", "mervik-check"}, {"version", MERVIK_VERSION}, {"rules", rules}}}}},
        {"columnKind", "unicodeCodePoints"},
        {"results", p->list}};
    if (!p->failures.empty()) {  // a run that could not look at every input says so
      json notes = json::array();
      for (const std::string& f : p->failures)
        notes.push_back({{"level", "error"}, {"message", {{"text", f}}}});
      run["invocations"] =
          json::array({{{"executionSuccessful", false}, {"toolExecutionNotifications", notes}}});
    }
    doc = {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
           {"version", "2.1.0"},
           {"runs", json::array({run})}};
  }
  // Names and messages may hold bytes that are not valid UTF-8. With `replace` these print as
  // U+FFFD, where the library's default handler would throw and lose the whole document.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
