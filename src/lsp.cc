// The language server.  One loop reads a frame, answers it and writes the
// answer; the documents are kept whole, with the check's findings and the
// outline of their last version.
#include "lsp.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "draw.h"
#include "format.h"
#include "ink.h"
#include "lexer.h"
#include "outline.h"

using nlohmann::json;

namespace {

// JSON-RPC and LSP error codes.
constexpr int parseerror = -32700, invalidrequest = -32600, methodnotfound = -32601,
              invalidparams = -32602, notinitialized = -32002, requestfailed = -32803;

// Thrown by the request handlers and caught in handle(), which turns it into an error reply when
// the message was a request and drops it when it was a notification.
struct rpcerror {
  int code;
  std::string message;
};

// Line starts and the conversion between byte offsets and LSP positions,
// whose character counts UTF-16 code units unless the client chose UTF-8.
class lines {
 public:
  lines() = default;
  explicit lines(std::string_view t) : text(t) {
    starts.push_back(0);
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] == '\n' || (t[i] == '\r' && (i + 1 == t.size() || t[i + 1] != '\n')))
        starts.push_back(i + 1);
  }
  json position(size_t offset, bool utf8) const {
    // An offset beyond the text is taken as its end, so that units() below does not read past the
    // view.
    offset = std::min(offset, text.size());
    const size_t line = lineof(offset);
    // Positions are mostly asked in order: one further on the line of the
    // last is counted on from there, so that a long line costs no more than
    // one reading however many tokens it holds.
    size_t from = starts[line], character = 0;
    // The saved count serves only a later offset on the same line under the same encoding. After
    // offset 40 on a line, a question about 45 counts five bytes; one about 30 counts again from
    // the line's start.
    if (last.valid && last.line == line && last.offset <= offset && last.utf8 == utf8) {
      from = last.offset;
      character = last.character;
    }
    for (size_t i = from; i < offset; ++i) character += units(i, utf8);
    last = {true, utf8, line, offset, character};
    return {{"line", line}, {"character", character}};
  }
  // The inverse of position(). A line past the last gives the end of the text, and a character
  // past the end of its line stops before the line break. A missing "line" or "character" counts
  // as 0.
  size_t offset(const json& pos, bool utf8) const {
    const size_t line = pos.value("line", size_t{0});
    if (line >= starts.size()) return text.size();
    const size_t want = pos.value("character", size_t{0});
    const size_t stop = line + 1 < starts.size() ? starts[line + 1] : text.size();
    size_t i = starts[line], character = 0;
    // In UTF-16 a character is taken whole: its first byte adds its units and the inner loop steps
    // over its continuation bytes. A position between the two units of a four-byte character
    // therefore lands after it, since the count goes from 0 to 2 when 1 was wanted.
    while (i < stop && character < want && text[i] != '\n' && text[i] != '\r') {
      character += units(i, utf8);
      ++i;
      while (!utf8 && i < stop && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
  }
  size_t lineof(size_t offset) const {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                               starts.begin()) -
           1;
  }

 private:
  // The code units that the byte at i starts: none for a UTF-8 continuation
  // byte, two for a character beyond the basic plane.
  size_t units(size_t i, bool utf8) const {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // Under UTF-8 a position counts bytes, so continuation bytes count too.
    if (utf8) return 1;
    if ((b & 0xC0) == 0x80) return 0;
    return b >= 0xF0 ? 2 : 1;
  }
  // A view, not a copy: the text must outlive this object and stay unchanged while it is used. Any
  // edit of the text calls for a new object.
  std::string_view text;
  std::vector<size_t> starts;
  struct counted {
    bool valid, utf8;
    size_t line, offset, character;
  };
  // Mutable because position() is const and the handlers hold their document as const. It changes
  // no answer, only where the counting starts.
  mutable counted last{};
};

// What is derived here belongs to one state of the text: shape and found hold byte offsets into
// it, and index views its bytes. refresh() rebuilds all three together after a change. The view
// also ties index to the place of this object's text, which holds because documents stay in their
// map node and are not copied.
struct document {
  std::string text;
  long version = 0;
  outline shape;
  findings found;
  lines index;
};

// The state shared by all handlers. The flags only ever go from false to true, apart from utf8,
// which capabilities() settles during initialize and which must not change later, as the client
// reads positions by it.
struct server {
  std::FILE* in;
  std::FILE* out;
  bool initialized = false;
  bool shutdown = false;
  bool utf8 = false;  // the positions' characters are bytes
  std::map<std::string, document> docs;
};

// --- Framing ---------------------------------------------------------------

void send(server& s, const json& message) {
  // Text from a document may hold bytes that are not valid UTF-8. The replace handler writes a
  // replacement character for them, where the default would throw in the middle of an answer.
  const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  // The length counts the bytes of the body, not its characters, so it is taken from the dumped
  // string.
  std::fprintf(s.out, "Content-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), s.out);
  // The client waits for the answer before it sends more, so nothing may stay in the stream's
  // buffer.
  std::fflush(s.out);
}

void reply(server& s, const json& id, json result) {
  send(s, {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void replyerror(server& s, const json& id, int code, const std::string& message) {
  send(s, {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void notify(server& s, const char* method, json params) {
  send(s, {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// What readframe() found: a whole body, a header block to complain about before going on, or the
// end of the input, which also stands for a frame cut short.
enum class frame { message, broken, end };

// Reads one frame's body.  A header block without a usable Content-Length
// is broken: its body cannot be found, so the reader goes on at the next
// header block.
frame readframe(server& s, std::string& body) {
  std::string line;
  // Negative means that no usable length was seen: -1 if the header was absent, -2 if its value
  // was refused. Both end as broken, but only after the header block has been read to its blank
  // line.
  long long length = -1;
  // Tells the blank line that closes a header block from blank lines before one.
  bool any = false;
  for (;;) {
    line.clear();
    int c;
    // A header line is short; the rest of a longer one is passed over
    // rather than kept, whatever a broken client sends.
    while ((c = std::fgetc(s.in)) != EOF && c != '\n')
      if (line.size() < 4096) line += static_cast<char>(c);
    if (c == EOF && line.empty()) return frame::end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      if (!any) continue;  // blank lines between frames
      break;
    }
    any = true;
    const size_t colon = line.find(':');
    std::string key = line.substr(0, colon);
    // Header names are matched without regard to case, so "content-length" and "Content-Length"
    // are the same.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    if (colon != std::string::npos && key == "content-length") {
      const std::string v = line.substr(colon + 1);
      char* endp = nullptr;
      errno = 0;
      const long long n = std::strtoll(v.c_str(), &endp, 10);
      // strtoll alone would accept a sign or stop quietly at a letter, so "+5" and "12x" are
      // refused here. errno catches a number too large for the type, and the limit of 2^30 bytes
      // keeps one header from asking for an enormous buffer.
      const bool digits = v.find_first_not_of(" \t0123456789") == std::string::npos;
      length = digits && errno == 0 && n >= 0 && n <= (1LL << 30) ? n : -2;
    }
    if (c == EOF) return frame::end;
  }
  if (length < 0) return frame::broken;
  body.resize(static_cast<size_t>(length));
  const size_t got = std::fread(body.data(), 1, body.size(), s.in);
  // Fewer bytes than announced means that the input ended inside the body, so there is no later
  // frame to go on to.
  if (got != body.size()) return frame::end;
  return frame::message;
}

// --- Documents ---------------------------------------------------------------

// The open document that a request names; a request about any other fails.
const document& find(const server& s, const json& params) {
  // at() throws when a key is missing, and handle() reports that as invalid parameters. Handlers
  // call find() first, which is why they may read the same keys afterwards with plain brackets.
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto it = s.docs.find(uri);
  if (it == s.docs.end()) throw rpcerror{invalidparams, "unknown document " + uri};
  return it->second;
}

json range(const server& s, const document& d, size_t from, size_t to) {
  // The start is asked before the end, so that on one line the end is counted on from the start.
  return {{"start", d.index.position(from, s.utf8)}, {"end", d.index.position(to, s.utf8)}};
}

// The token that holds `offset`, or the one that ends there.
const lexeme* tokenat(const document& d, size_t offset) {
  const auto& t = d.shape.tokens;
  // The search relies on the tokens being in order of their start. It finds the first token that
  // starts after the offset and steps back one. With tokens at 0 to 3 and 3 to 5, offset 3 gives
  // the second, and so does offset 5, which is its end.
  auto it = std::upper_bound(t.begin(), t.end(), offset,
                             [](size_t at, const lexeme& l) { return at < l.from; });
  if (it == t.begin()) return nullptr;
  --it;
  return offset <= it->to ? &*it : nullptr;
}

// Both ends count as inside, so that a cursor just behind the last letter still finds the name.
const namemention* mentionat(const document& d, size_t offset) {
  for (const namemention& m : d.shape.mentions)
    if (m.from <= offset && offset <= m.to) return &m;
  return nullptr;
}

json diagnosticof(const server& s, const document& d, const std::string& uri, const finding& f) {
  // The finding's own range is used when it covers something. An empty one is widened so that the
  // editor has something to underline; at the very end of the text it stays empty.
  size_t from = f.range.start.offset, to = f.range.end.offset;
  if (to <= from) {  // a place: the token there, or one character
    const lexeme* t = tokenat(d, from);
    to = t && t->from == from ? t->to : std::min(from + 1, d.text.size());
  }
  json diag = {{"range", range(s, d, from, to)},
               {"severity", f.level == severity::error     ? 1
                            : f.level == severity::warning ? 2
                                                           : 3},
               {"code", f.code},
               {"source", "mervik"},
               {"message", f.message}};
  // The notes point into the same document, hence the same uri. An empty note range grows to the
  // token that starts there, and stays empty if none does, unlike the finding's own range above.
  if (!f.notes.empty()) {
    json related = json::array();
    for (const relatednote& n : f.notes) {
      const size_t nf = n.range.start.offset;
      const lexeme* t = tokenat(d, nf);
      const size_t nt = n.range.end.offset > nf ? n.range.end.offset
                        : t && t->from == nf    ? t->to
                                                : nf;
      related.push_back(
          {{"location", {{"uri", uri}, {"range", range(s, d, nf, nt)}}}, {"message", n.message}});
    }
    diag["relatedInformation"] = related;
  }
  return diag;
}

void publish(server& s, const std::string& uri, const document& d) {
  // An explicit array, because a default json value would be sent as null. An empty list matters:
  // it clears the findings that the client still shows from the version before.
  json list = json::array();
  for (const finding& f : d.found.list) list.push_back(diagnosticof(s, d, uri, f));
  notify(s, "textDocument/publishDiagnostics",
         {{"uri", uri}, {"version", d.version}, {"diagnostics", list}});
}

// To be called after each change of a document's text. The index must be rebuilt before publish(),
// which turns the findings' offsets into positions through it.
void refresh(server& s, const std::string& uri) {
  document& d = s.docs[uri];
  d.shape = readoutline(d.text);
  d.found = finddiagnostics(d.text);
  d.index = lines(d.text);
  publish(s, uri, d);
}

void didopen(server& s, const json& p) {
  const json& td = p.at("textDocument");
  const std::string uri = td.at("uri").get<std::string>();
  document& d = s.docs[uri];
  d.text = td.at("text").get<std::string>();
  d.version = td.value("version", 0L);
  refresh(s, uri);
}

void didchange(server& s, const json& p) {
  find(s, p);  // an open one
  const std::string uri = p.at("textDocument").at("uri").get<std::string>();
  // Until refresh() runs below, this document's index, outline and findings still describe the old
  // text, so nothing in the loop may use them.
  document* d = &s.docs[uri];
  for (const json& c : p.at("contentChanges")) {
    if (c.contains("range")) {
      // Each change is stated against the text that the changes before it left, so the line starts
      // are computed anew for each one.
      const lines here(d->text);
      const size_t from = here.offset(c["range"].at("start"), s.utf8);
      // A range whose end lies before its start becomes an insertion at the start; otherwise to -
      // from would wrap round to a huge length.
      const size_t to = std::max(from, here.offset(c["range"].at("end"), s.utf8));
      d->text.replace(from, to - from, c.at("text").get<std::string>());
    } else {
      // A change without a range carries the whole new text.
      d->text = c.at("text").get<std::string>();
    }
  }
  d->version = p.at("textDocument").value("version", d->version);
  refresh(s, uri);
}

// --- Names -----------------------------------------------------------------

json location(const server& s, const document& d, const std::string& uri, size_t from, size_t to) {
  return {{"uri", uri}, {"range", range(s, d, from, to)}};
}

// Holds for "a" and "x1", but not for "", "1x" or "a_b". The test against 0x80 refuses letters
// outside ASCII even where the locale calls them letters.
bool isidentifier(const std::string& n) {
  if (n.empty() || !std::isalpha(static_cast<unsigned char>(n[0]))) return false;
  return std::all_of(n.begin(), n.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80;
  });
}

json definition(const server& s, const json& p) {
  const document& d = find(s, p);
  const std::string uri = p["textDocument"]["uri"];
  // The offset is computed from the position first, as mentions are kept in bytes. The mention
  // gives an index into names, and declarationof() the declaration's index, negative if there is
  // none; either failure answers null, which is no error to the client.
  const namemention* m = mentionat(d, d.index.offset(p.at("position"), s.utf8));
  if (!m) return nullptr;
  const long k = declarationof(d.shape, m->name);
  if (k < 0) return nullptr;
  const declaration& decl = d.shape.decls[static_cast<size_t>(k)];
  return location(s, d, uri, decl.nameat, decl.nameat + d.shape.names[m->name].size());
}

// Serves two requests: with highlight the answers carry a kind, without it a uri. Mentions are
// matched by their index into names, so no text is searched.
json references(const server& s, const json& p, bool highlight) {
  const document& d = find(s, p);
  const std::string uri = p["textDocument"]["uri"];
  const namemention* m = mentionat(d, d.index.offset(p.at("position"), s.utf8));
  if (!m) return nullptr;
  // The client may leave the declaration out of references; without that setting it is included.
  // Highlights always show it, as kind 3 (write) against 2 (read) for the other mentions.
  const bool withdecl = highlight || p.value("/context/includeDeclaration"_json_pointer, true);
  json out = json::array();
  for (const namemention& o : d.shape.mentions) {
    if (o.name != m->name || (o.declares && !withdecl)) continue;
    if (highlight)
      out.push_back({{"range", range(s, d, o.from, o.to)}, {"kind", o.declares ? 3 : 2}});
    else
      out.push_back(location(s, d, uri, o.from, o.to));
  }
  return out;
}

json preparerename(const server& s, const json& p) {
  const document& d = find(s, p);
  const namemention* m = mentionat(d, d.index.offset(p.at("position"), s.utf8));
  if (!m) return nullptr;
  return {{"range", range(s, d, m->from, m->to)}, {"placeholder", d.shape.names[m->name]}};
}

// Here a failure is an error with a message for the user, not null. Edits cover the mentions of
// the name, its declaration included, and the document itself changes only when the client sends
// them back as a change.
json rename(const server& s, const json& p) {
  const document& d = find(s, p);
  const std::string uri = p["textDocument"]["uri"];
  const namemention* m = mentionat(d, d.index.offset(p.at("position"), s.utf8));
  if (!m) throw rpcerror{requestfailed, "there is no object name here to rename"};
  const std::string to = p.at("newName").get<std::string>();
  if (!isidentifier(to))
    throw rpcerror{requestfailed,
                   "'" + to + "' is no name: a name is a letter followed by letters and digits"};
  const std::string& from = d.shape.names[m->name];
  // Taking a name already in use would merge two objects into one, and no later rename could part
  // them. The old name itself is allowed.
  if (to != from &&
      std::find(d.shape.names.begin(), d.shape.names.end(), to) != d.shape.names.end())
    throw rpcerror{requestfailed, "'" + to + "' names another object already"};
  json edits = json::array();
  for (const namemention& o : d.shape.mentions)
    if (o.name == m->name) edits.push_back({{"range", range(s, d, o.from, o.to)}, {"newText", to}});
  return {{"changes", {{uri, edits}}}};
}

// --- Hover -----------------------------------------------------------------

// Points, from thousandths, to one decimal.
std::string points(milli m) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", static_cast<double>(m) / 1000.0);
  return b;
}

milli printedwidth(const std::string& label) { return textwidth(showntext(label.c_str())); }

json hovertext(const server& s, const document& d, size_t from, size_t to, const std::string& md) {
  return {{"contents", {{"kind", "markdown"}, {"value", md}}}, {"range", range(s, d, from, to)}};
}

// Tries the places in turn: a name, then the label of a declaration, then the label of a call or
// of its return. The first that holds the position answers; elsewhere the answer is null.
json hover(const server& s, const json& p) {
  const document& d = find(s, p);
  const size_t at = d.index.offset(p.at("position"), s.utf8);
  const outline& o = d.shape;
  if (const namemention* m = mentionat(d, at)) {
    const std::string& n = o.names[m->name];
    const long k = declarationof(o, m->name);
    if (k < 0) return hovertext(s, d, m->from, m->to, "`" + n + "` is not declared");
    const declaration& decl = o.decls[static_cast<size_t>(k)];
    size_t uses = 0;
    // Each comparison adds 1 or 0, so this counts the mentions outside declarations.
    for (const namemention& other : o.mentions) uses += other.name == m->name && !other.declares;
    // A width of 0, written or left out, stands for the default. The text below tells the two
    // cases apart through haswidth.
    const int width = decl.width > 0 ? decl.width : defobjwidth;
    std::string md = "`" + n + "`: \"" + decl.label + "\" at x " + std::to_string(decl.x) +
                     ", width " + std::to_string(width) +
                     (decl.width > 0  ? ""
                      : decl.haswidth ? " (0 written: the default)"
                                      : " (the default)") +
                     "; " + std::to_string(uses) +
                     (uses == 1 ? " action mentions it" : " actions mention it");
    return hovertext(s, d, m->from, m->to, md);
  }
  for (const declaration& decl : o.decls)
    if (decl.labelfrom <= at && at < decl.labelto) {
      const int width = decl.width > 0 ? decl.width : defobjwidth;
      return hovertext(s, d, decl.labelfrom, decl.labelto,
                       "printed " + points(printedwidth(decl.label)) +
                           " pt wide; the head box is " + std::to_string(width) + " pt wide");
    }
  // An undeclared name has no column and counts as x 0.
  auto xof = [&o](size_t name) {
    const long k = declarationof(o, name);
    return k < 0 ? 0 : o.decls[static_cast<size_t>(k)].x;
  };
  for (const callspan& c : o.calls) {
    const bool call = c.labelfrom <= at && at < c.labelto, ret = c.retfrom <= at && at < c.retto;
    if (!call && !ret) continue;
    const std::string& label = call ? c.label : c.retlabel;
    // A call without a caller comes from the margin, taken to be at x 8. The distance below is
    // made positive, since a call may run either way: columns at 50 and 170 are 120 pt apart in
    // both directions.
    const int a = xof(c.name), b = c.caller == nocaller ? 8 : xof(c.caller);
    const std::string& n = o.names[c.name];
    std::string room;
    if (c.caller == c.name)
      room = "it labels a call of " + n + " by itself";
    else if (c.caller == nocaller)
      room = "from the margin to the column of " + n + " is " +
             std::to_string(a > b ? a - b : b - a) + " pt";
    else
      room = "the columns of " + o.names[c.caller] + " and " + n + " are " +
             std::to_string(a > b ? a - b : b - a) + " pt apart";
    return hovertext(s, d, call ? c.labelfrom : c.retfrom, call ? c.labelto : c.retto,
                     "printed " + points(printedwidth(label)) + " pt wide; " + room);
  }
  return nullptr;
}

// --- Completion --------------------------------------------------------------

json completion(const server& s, const json& p) {
  const document& d = find(s, p);
  const size_t at = d.index.offset(p.at("position"), s.utf8);
  // Steps back to the start of the word being typed, so that the expected tokens are those that
  // could stand in its place. With the cursor after "(ab", word is the offset of the "a".
  size_t word = at;
  while (word > 0 && std::isalnum(static_cast<unsigned char>(d.text[word - 1]))) --word;
  const std::vector<int> expected = expectedtokens(d.text, word);
  const outline& o = d.shape;
  // An action stands before the place: the declarations' lines come first.
  const bool inactions = o.lines.size() > o.decls.size() && o.lines[o.decls.size()].offset < word;
  // A name right after a parenthesis, with blanks allowed between, is the one being declared, so
  // the declared names are not offered there.
  const bool afterparen = word > 0 && [&] {
    size_t b = word;
    while (b > 0 && std::isspace(static_cast<unsigned char>(d.text[b - 1]))) --b;
    return b > 0 && d.text[b - 1] == '(';
  }();
  json items = json::array();
  auto has = [&expected](int t) {
    return std::find(expected.begin(), expected.end(), t) != expected.end();
  };
  if (has(IDENT) && !afterparen)
    for (const declaration& decl : o.decls)
      items.push_back({{"label", o.names[decl.name]}, {"kind", 6}, {"detail", decl.label}});
  const std::pair<int, const char*> punctuation[] = {{RETURNS, "<-"}, {NEW, "*"},    {GAP, "&"},
                                                     {DESTROY, "~"},  {LPAREN, "("}, {RPAREN, ")"}};
  for (const auto& [t, text] : punctuation)
    if (has(t)) items.push_back({{"label", text}, {"kind", 24}});
  if (has(LPAREN) && !inactions) {
    // Room for a default box to the right of all present ones: half a box's width from x to its
    // edge, a gap of 20, and half a default box. A box at x 50 and 100 wide asks for 120 plus half
    // the default width. The maximum is taken because declarations need not stand in order of x;
    // with none, it is 50.
    int next = 50;
    for (const declaration& decl : o.decls)
      next = std::max(
          next, decl.x + (decl.width > 0 ? decl.width : defobjwidth) / 2 + 20 + defobjwidth / 2);
    items.push_back({{"label", "(name \"label\" x)"},
                     {"kind", 15},
                     {"detail", "a declaration at the next free x, " + std::to_string(next)},
                     {"insertTextFormat", 2},
                     {"insertText", "(${1:name} \"${2:label}\" " + std::to_string(next) + ")"}});
  }
  return {{"isIncomplete", false}, {"items", items}};
}

// --- Structure ---------------------------------------------------------------

json symbols(const server& s, const json& p) {
  const document& d = find(s, p);
  const outline& o = d.shape;
  json out = json::array();
  for (const declaration& decl : o.decls) {
    const std::string& n = o.names[decl.name];
    out.push_back({{"name", n},
                   {"detail", decl.label},
                   {"kind", 19},
                   {"range", range(s, d, decl.from, decl.to)},
                   {"selectionRange", range(s, d, decl.nameat, decl.nameat + n.size())}});
  }
  // The calls as a tree: each one below the innermost open call around it.
  std::vector<std::vector<size_t>> children(o.calls.size());
  // The stack holds the calls open around the current one. Those at the same depth or deeper are
  // closed by it and leave the stack; what remains on top is its parent. Depths 0, 1, 1, 0 give
  // the roots 0 and 3, with 1 and 2 below 0.
  std::vector<size_t> roots, stack;
  for (size_t i = 0; i < o.calls.size(); ++i) {
    while (!stack.empty() && o.calls[stack.back()].depth >= o.calls[i].depth) stack.pop_back();
    (stack.empty() ? roots : children[stack.back()]).push_back(i);
    stack.push_back(i);
  }
  std::vector<json> built(o.calls.size());
  // A child comes after its parent in the list, so going backwards builds the children first and
  // lets them be moved into the parent.
  for (size_t i = o.calls.size(); i-- > 0;) {
    const callspan& c = o.calls[i];
    const std::string& n = o.names[c.name];
    json kids = json::array();
    for (size_t k : children[i]) kids.push_back(std::move(built[k]));
    built[i] = {
        {"name", (c.create ? "*" : "") + n + (c.label.empty() ? "" : " \"" + c.label + "\"")},
        {"kind", 6},
        {"range", range(s, d, c.from, std::max(c.to, c.from))},
        {"selectionRange", range(s, d, c.nameat, c.nameat + n.size())},
        {"children", kids}};
  }
  for (size_t r : roots) out.push_back(std::move(built[r]));
  return out;
}

json folding(const server& s, const json& p) {
  const document& d = find(s, p);
  json out = json::array();
  for (const callspan& c : d.shape.calls) {
    if (!c.closed) continue;
    const size_t a = d.index.lineof(c.from), b = d.index.lineof(c.replyfrom);
    if (b > a + 1) out.push_back({{"startLine", a}, {"endLine", b - 1}});
  }
  return out;
}

json inlayhints(const server& s, const json& p) {
  const document& d = find(s, p);
  const size_t from = d.index.offset(p.at("range").at("start"), s.utf8);
  const size_t to = d.index.offset(p.at("range").at("end"), s.utf8);
  json out = json::array();
  for (const callspan& c : d.shape.calls) {
    // Only hints in the range that the client shows are sent. The place tested is the end of the
    // reply, where the hint will stand.
    if (!c.closed || c.retto < from || c.retto > to) continue;
    const std::string& n = d.shape.names[c.name];
    out.push_back({{"position", d.index.position(c.retto, s.utf8)},
                   {"label", "closes " + std::string(c.create ? "*" : "") + n +
                                 (c.label.empty() ? "" : " \"" + c.label + "\"")},
                   {"paddingLeft", true}});
  }
  return out;
}

// Semantic token types, in the legend's order.
enum : int { tname, tstring, tnumber, toperator, tcomment };

json semantictokens(const server& s, const json& p) {
  const document& d = find(s, p);
  struct piece {
    size_t from, to;
    int type, mods;
  };
  std::vector<piece> pieces;
  // A byte order mark is no part of a token or a comment, so the scan starts behind it.
  size_t at = d.text.substr(0, 3) == "\xef\xbb\xbf" ? 3 : 0;
  auto comments = [&](size_t upto) {  // whole comment lines in the bytes between tokens
    for (size_t i = at; i < upto; ++i)
      if (d.text[i] == '#' && (i == 0 || d.text[i - 1] == '\n' || i == 3)) {
        const size_t nl = d.text.find('\n', i);
        if (nl == std::string::npos || nl > upto) break;
        pieces.push_back({i, nl, tcomment, 0});
        i = nl;
      }
  };
  // Moves forward together with the tokens, which works because both are in text order; no
  // declaration is looked at again once passed.
  size_t decl = 0;
  for (const lexeme& t : d.shape.tokens) {
    comments(t.from);
    int type = toperator, mods = 0;
    if (t.token == IDENT) {
      type = tname;
      for (; decl < d.shape.decls.size() && d.shape.decls[decl].nameat < t.from; ++decl) {
      }
      // The comparison gives 1 or 0, and 1 is the bit of the first modifier in the legend,
      // "declaration".
      mods = decl < d.shape.decls.size() && d.shape.decls[decl].nameat == t.from;
    } else if (t.token == STRING) {
      type = tstring;
    } else if (t.token == NUMBER) {
      type = tnumber;
    }
    pieces.push_back({t.from, t.to, type, mods});
    at = t.to;
  }
  comments(d.text.size());
  std::vector<size_t> data;
  size_t lastline = 0, lastchar = 0;
  for (const piece& pc : pieces) {
    // One entry per line: a string may run over several.
    for (size_t from = pc.from; from < pc.to;) {
      size_t to = d.text.find('\n', from);
      to = to == std::string::npos || to >= pc.to ? pc.to : to;
      const json a = d.index.position(from, s.utf8), b = d.index.position(to, s.utf8);
      const size_t line = a["line"], ch = a["character"], len = b["character"].get<size_t>() - ch;
      // An empty stretch, such as a blank line within a string, gets no entry and must not move
      // the last position either.
      if (len > 0) {
        data.push_back(line - lastline);
        data.push_back(line == lastline ? ch - lastchar : ch);
        data.push_back(len);
        data.push_back(static_cast<size_t>(pc.type));
        data.push_back(static_cast<size_t>(pc.mods));
        lastline = line;
        lastchar = ch;
      }
      from = to + 1;
    }
  }
  return {{"data", data}};
}

// --- Edits -----------------------------------------------------------------

json textedits(const server& s, const document& d, const std::vector<textedit>& edits) {
  json out = json::array();
  for (const textedit& e : edits)
    out.push_back({{"range", range(s, d, e.from, e.to)}, {"newText", e.text}});
  return out;
}

// The formatted text as edits of the bytes between tokens that change, each
// cut to the part that differs: the tokens are the same on both sides.
std::vector<textedit> formatedits(const document& d, const std::string& to) {
  const std::vector<lexeme>& a = d.shape.tokens;
  // Kept in a variable of its own because b refers into it.
  const outline after = readoutline(to);
  const std::vector<lexeme>& b = after.tokens;
  std::vector<textedit> edits;
  // Without the same number of tokens the gaps cannot be paired, so the whole text is replaced.
  if (a.size() != b.size()) return {{0, d.text.size(), to}};
  // Gap i lies before token i; the first begins at the start of the text and the last, after the
  // final token, runs to its end. For "a  b" becoming "a b" the gap is 1 to 3 against 1 to 2; the
  // shared blank is cut off in front, and the edit left deletes byte 2.
  for (size_t i = 0; i <= a.size(); ++i) {
    size_t af = i == 0 ? 0 : a[i - 1].to, at = i == a.size() ? d.text.size() : a[i].from;
    size_t bf = i == 0 ? 0 : b[i - 1].to, bt = i == b.size() ? to.size() : b[i].from;
    while (af < at && bf < bt && d.text[af] == to[bf]) ++af, ++bf;
    while (af < at && bf < bt && d.text[at - 1] == to[bt - 1]) --at, --bt;
    if (af != at || bf != bt) edits.push_back({af, at, to.substr(bf, bt - bf)});
  }
  return edits;
}

json formatting(const server& s, const json& p) {
  const document& d = find(s, p);
  const formatted f = formatdescription(d.text);
  if (!f.ok) throw rpcerror{requestfailed, "not formatted: " + f.error};
  return textedits(s, d, formatedits(d, f.text));
}

// The fixes the check's findings leave to the editor, where the finding
// says what to do: an undeclared name that means a declared one (each of its
// mentions renamed), and Windows line ends (every carriage return before a
// line feed that the scanner skips dropped; one inside a label is its own).
std::vector<fixit> editorfixes(const document& d, const finding& f, bool& crlfoffered) {
  std::vector<fixit> out;
  const size_t at = f.range.start.offset;
  if (f.code == "undeclared") {
    const std::string_view m = f.message, ask = "; did you mean ";
    const size_t k = m.find(ask);
    const namemention* n = mentionat(d, at);
    if (k == std::string_view::npos || !n || !m.ends_with("?")) return out;
    // Takes what lies between the question's wording and the closing mark. In "x; did you mean
    // Ab?" k is 1 and the wording 15 long, so 2 characters from 16 on are kept: "Ab". This depends
    // on the exact wording of the finding's message.
    const std::string meant(m.substr(k + ask.size(), m.size() - 1 - k - ask.size()));
    fixit x{"did you mean " + meant + "?", {}};
    for (const namemention& o : d.shape.mentions)
      if (o.name == n->name) x.edits.push_back({o.from, o.to, meant});
    out.push_back(std::move(x));
  } else if (f.code == "unexpected-byte" && !crlfoffered && at + 1 < d.text.size() &&
             d.text[at] == '\r' && d.text[at + 1] == '\n') {
    fixit x{"convert Windows line ends", {}};
    for (size_t i : d.shape.skipped)  // not the bytes of a label
      if (i + 1 < d.text.size() && d.text[i] == '\r' && d.text[i + 1] == '\n')
        x.edits.push_back({i, i + 1, ""});
    out.push_back(std::move(x));
    // The one fix covers the line ends of the whole document, so further findings of this kind in
    // the same request offer none.
    crlfoffered = true;
  }
  return out;
}

json codeactions(const server& s, const json& p) {
  const document& d = find(s, p);
  const std::string uri = p["textDocument"]["uri"];
  const size_t from = d.index.offset(p.at("range").at("start"), s.utf8);
  const size_t to = d.index.offset(p.at("range").at("end"), s.utf8);
  json out = json::array();
  bool crlf = false;
  for (const finding& f : d.found.list) {
    // An empty finding is treated as one byte long, and ranges that merely touch count as meeting,
    // so a cursor beside a finding still gets its fixes.
    const size_t ff = f.range.start.offset, ft = std::max(f.range.end.offset, ff + 1);
    if (ft < from || ff > to) continue;
    // Fixes that come with the finding go before those worked out here.
    const std::vector<fixit> fixes = f.fixes.empty() ? editorfixes(d, f, crlf) : f.fixes;
    for (const fixit& x : fixes)
      out.push_back({{"title", x.title},
                     {"kind", "quickfix"},
                     {"diagnostics", json::array({diagnosticof(s, d, uri, f)})},
                     {"edit", {{"changes", {{uri, textedits(s, d, x.edits)}}}}}});
  }
  // Offered for the whole document, whatever range was asked about, but only if there is something
  // to change.
  const std::vector<textedit> all = fixlayout(d.text, false);
  if (!all.empty())
    out.push_back({{"title", "fix all layout warnings"},
                   {"kind", "source.fixAll"},
                   {"edit", {{"changes", {{uri, textedits(s, d, all)}}}}}});
  return out;
}

// --- The loop --------------------------------------------------------------

json capabilities(server& s, const json& p) {
  const json encodings =
      p.value("/capabilities/general/positionEncodings"_json_pointer, json::array());
  // Byte positions are used only if the client lists "utf-8"; otherwise UTF-16, the protocol's
  // default, holds. The choice must be both stored and announced in the answer below, or the two
  // sides would count differently.
  s.utf8 = encodings.is_array() &&
           std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end();
  // These entries must keep in step with the rest: change 2 promises that didchange() takes
  // partial edits, and the token types must stand in the order of the enum that semantictokens()
  // uses.
  return {{"capabilities",
           {{"positionEncoding", s.utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
            {"hoverProvider", true},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentHighlightProvider", true},
            {"renameProvider", {{"prepareProvider", true}}},
            {"completionProvider", {{"triggerCharacters", {"(", "<", "~", "*"}}}},
            {"documentSymbolProvider", true},
            {"foldingRangeProvider", true},
            {"inlayHintProvider", true},
            {"semanticTokensProvider",
             {{"legend",
               {{"tokenTypes", {"variable", "string", "number", "operator", "comment"}},
                {"tokenModifiers", {"declaration"}}}},
              {"full", true}}},
            {"documentFormattingProvider", true},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix", "source.fixAll"}}}}}},
          {"serverInfo", {{"name", "mervik-lsp"}, {"version", "1.6"}}}};
}

// Answers a request (`id` set) or takes a notification; false after "exit".
bool handle(server& s, const json& m) {
  const bool request = m.contains("id");
  const json id = request ? m["id"] : json();
  const std::string method = m.at("method").get<std::string>();
  const json params = m.value("params", json::object());
  if (method == "exit") return false;
  // Before initialize a request is refused, while a notification is dropped without an answer.
  // "exit" is tested earlier and so works in any state.
  if (!s.initialized && method != "initialize") {
    if (request) replyerror(s, id, notinitialized, "the server is not initialized yet");
    return true;
  }
  // After shutdown requests are refused but notifications still go through.
  if (s.shutdown && request) {
    replyerror(s, id, invalidrequest, "the server is shutting down");
    return true;
  }
  try {
    if (method == "initialize") {
      if (s.initialized) throw rpcerror{invalidrequest, "the server is initialized already"};
      json result = capabilities(s, params);
      // Set only once capabilities() has succeeded, so that an initialize with bad parameters can
      // be tried again.
      s.initialized = true;
      reply(s, id, result);
    } else if (method == "initialized" || (!request && method.starts_with("$/"))) {
    } else if (method == "shutdown") {
      s.shutdown = true;
      reply(s, id, nullptr);
    } else if (method == "textDocument/didOpen") {
      didopen(s, params);
    } else if (method == "textDocument/didChange") {
      didchange(s, params);
    } else if (method == "textDocument/didClose") {
      const std::string uri = params.at("textDocument").at("uri").get<std::string>();
      s.docs.erase(uri);
      // The empty list takes the closed document's findings off the client's screen. Closing a
      // document that is not open does the same and is no error.
      notify(s, "textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    } else if (method == "textDocument/didSave") {
    } else if (!request) {
      // Other notifications ask for nothing.
    } else if (method == "textDocument/definition") {
      // From here on the message has an id, as the branch above takes the remaining notifications;
      // each handler's result therefore has someone to go to.
      reply(s, id, definition(s, params));
    } else if (method == "textDocument/references") {
      reply(s, id, references(s, params, false));
    } else if (method == "textDocument/documentHighlight") {
      reply(s, id, references(s, params, true));
    } else if (method == "textDocument/prepareRename") {
      reply(s, id, preparerename(s, params));
    } else if (method == "textDocument/rename") {
      reply(s, id, rename(s, params));
    } else if (method == "textDocument/hover") {
      reply(s, id, hover(s, params));
    } else if (method == "textDocument/completion") {
      reply(s, id, completion(s, params));
    } else if (method == "textDocument/documentSymbol") {
      reply(s, id, symbols(s, params));
    } else if (method == "textDocument/foldingRange") {
      reply(s, id, folding(s, params));
    } else if (method == "textDocument/inlayHint") {
      reply(s, id, inlayhints(s, params));
    } else if (method == "textDocument/semanticTokens/full") {
      reply(s, id, semantictokens(s, params));
    } else if (method == "textDocument/formatting") {
      reply(s, id, formatting(s, params));
    } else if (method == "textDocument/codeAction") {
      reply(s, id, codeactions(s, params));
    } else {
      replyerror(s, id, methodnotfound, "no method " + method);
    }
  } catch (const rpcerror& e) {
    // A notification must not be answered, not even with an error.
    if (request) replyerror(s, id, e.code, e.message);
  } catch (const json::exception& e) {
    if (request) replyerror(s, id, invalidparams, std::string("invalid parameters: ") + e.what());
  }
  return true;
}

}  // namespace

int serve(std::FILE* in, std::FILE* out) {
  server s{in, out, false, false, false, {}};
  std::string body;
  for (;;) {
    const frame f = readframe(s, body);
    // The input ended without "exit", which counts as a failure. The result is 0 only for an
    // "exit" that follows a shutdown.
    if (f == frame::end) return 1;
    if (f == frame::broken) {
      // The id is null because it could not be read; the same holds for a body that is not JSON.
      replyerror(s, nullptr, parseerror, "the frame has no usable Content-Length header");
      continue;
    }
    // The last argument turns exceptions off: a bad body gives a discarded value, tested next, and
    // the loop goes on.
    const json m = json::parse(body, nullptr, false);
    if (m.is_discarded()) {
      replyerror(s, nullptr, parseerror, "the message is not JSON");
      continue;
    }
    // The order matters: members may be asked for only once m is known to be an object, and
    // "method" read only once it is known to be there. handle() relies on this when it takes the
    // method as a string.
    const bool wellformed =
        m.is_object() && m.value("jsonrpc", "") == "2.0" && m.contains("method") &&
        m["method"].is_string() &&
        (!m.contains("id") || m["id"].is_number_integer() || m["id"].is_string());
    if (!wellformed) {
      // A response from the client to no request of ours needs nothing.
      if (m.is_object() && m.contains("id") && (m.contains("result") || m.contains("error")))
        continue;
      // The error carries the message's own id where that is usable, so that the client can match
      // it, and null otherwise.
      const json id =
          m.is_object() && m.contains("id") && (m["id"].is_number_integer() || m["id"].is_string())
              ? m["id"]
              : json();
      replyerror(s, id, invalidrequest, "not a JSON-RPC 2.0 request or notification");
      continue;
    }
    if (!handle(s, m)) return s.shutdown ? 0 : 1;
  }
}
