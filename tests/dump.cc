#include "dump.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "lexer.h"
#include "parser.h"

// The tool keeps every record until it exits, by design; the tests parse
// many descriptions in one process and drop each model for the next, which a
// leak checker would report.  Sanitizers still check everything else.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

// Opens `input` as the scanner's stream; bytes, NULs included, stay as given.
FILE* open(std::string_view input) {
  FILE* f = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), f);
  std::rewind(f);
  lexreset();
  yyin = f;
  return f;
}

// A text in double quotes with backslash, double quote, line feed and every
// byte outside printable ASCII escaped, so that "\\n" and a line feed differ.
std::string quoted(const char* text) {
  std::string s = "\"";
  for (const char* t = text; *t; ++t) {
    unsigned char b = static_cast<unsigned char>(*t);
    if (b == '\\' || b == '"') {
      s += '\\';
      s += *t;
    } else if (b == '\n') {
      s += "\\n";
    } else if (b < 0x20 || b >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      s += hex;
    } else {
      s += *t;
    }
  }
  return s + "\"";
}

// A label as written, nothing for the shared empty text, and a visible mark
// for a null one, which no record may hold.
std::string label(const char* text) {
  if (text == emptytext) return "";
  return text ? quoted(text) : "<null>";
}

// A switch over the token type, so that the compiler names a token left out.
std::string word(token t) {
  switch (t) {
    case STRING: return "STRING(" + quoted(yylval.text) + ")";
    case IDENT: return std::string("IDENT(") + yylval.obj->name + ")";
    case NUMBER: return "NUMBER(" + std::to_string(yylval.num) + ")";
    case RETURNS: return "RETURNS";
    case NEW: return "NEW";
    case LPAREN: return "LPAREN";
    case RPAREN: return "RPAREN";
    case GAP: return "GAP";
    case DESTROY: return "DESTROY";
  }
  return "?" + std::to_string(t);
}

// Spacer "&", delete "~v", call "c[body]" with "*" for a creation; labels
// follow their identifier and the body.  Anything a kind must not hold (a
// spacer's or delete's body, a delete's return label) is shown as well.
void actions(std::string& s, const action* a) {
  for (; a; a = a->next) {
    if (!s.empty() && s.back() != '[' && s.back() != ' ') s += ' ';
    if (!a->call) {
      s += "&";
    } else if (a->isdelete) {
      s += "~" + std::string(a->call->obj->name) + label(a->call->label);
      if (a->call->create) s += "<create>";
      if (a->retlabel) s += "<retlabel>";
    } else {
      s += (a->call->create ? "*" : "") + std::string(a->call->obj->name) + label(a->call->label);
    }
    if (a->body || (a->call && !a->isdelete)) {
      s += "[";
      actions(s, a->body);
      s += "]";
    }
    if (a->call && !a->isdelete) s += label(a->retlabel);
  }
}

}  // namespace

std::string scan(std::string_view input) {
  FILE* f = open(input);
  std::string s;
  for (;;) {
    testing::internal::CaptureStderr();
    int t = yylex();
    reportflush();  // held back by the scanner; written here to show where they arose
    std::string err = testing::internal::GetCapturedStderr();
    for (size_t at = 0; at < err.size();) {  // one <report> per line
      size_t lf = err.find('\n', at);
      if (!s.empty()) s += ' ';
      s += "<" + err.substr(at, lf - at) + ">";
      at = lf == std::string::npos ? err.size() : lf + 1;
    }
    if (t == 0) break;
    if (!s.empty()) s += ' ';
    s += word(static_cast<token>(t));
    if (t == STRING) droptext(yylval.text);  // the parser would own it
  }
  std::fclose(f);
  return s;
}

std::string parse(std::string_view input) {
  FILE* f = open(input);
  int rc = yyparse();
  std::fclose(f);
  if (rc != 0) return "yyparse failed";
  std::string s = "objects:";
  for (const object* o = diagram->objects; o; o = o->next)
    s += " " + std::string(o->name) + quoted(o->label) + "@" + std::to_string(o->x) + "/" +
         std::to_string(o->width);
  s += " | actions: ";
  actions(s, diagram->actions);
  s += " | texts:";
  for (const freetext* t = diagram->texts; t; t = t->next)
    s += " " + quoted(t->text) + "@" + std::to_string(t->x) + "," + std::to_string(t->y);
  return s;
}
