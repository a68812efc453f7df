#include "dump.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "lexer.h"
#include "parser.h"

namespace {

void release(action* a) {
  while (a) {
    action* next = a->next;
    release(a->body);
    if (a->call) {
      if (a->call->label != emptytext) delete[] a->call->label;
      delete a->call;
    }
    if (a->retlabel != emptytext) delete[] a->retlabel;
    delete a;
    a = next;
  }
}

// The tool builds one model per process and never frees it; a test process
// builds many, so each new input first releases what the last one built.
// Everything stays reachable until then, as it does in the tool.
void releasemodel() {
  if (diagram) {
    release(diagram->actions);
    for (freetext* t = diagram->texts; t;) {
      freetext* next = t->next;
      delete[] t->text;
      delete t;
      t = next;
    }
    delete diagram;
    diagram = nullptr;
  }
  for (object* o = objtable; o;) {
    object* next = o->symnext;
    delete[] o->name;
    delete[] o->label;
    delete o;
    o = next;
  }
  objtable = nullptr;
  delete[] objarray;
  objarray = nullptr;
  nobjects = 0;
}

// Opens `input` as the scanner's stream; bytes, NULs included, stay as given.
FILE* open(std::string_view input) {
  FILE* f = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), f);
  std::rewind(f);
  releasemodel();
  lexreset();
  yyin = f;
  return f;
}

std::string quoted(const char* text) {
  std::string s = "\"";
  for (const char* t = text; *t; ++t) {
    if (*t == '\n')
      s += "\\n";
    else
      s += *t;
  }
  return s + "\"";
}

std::string word(int token) {
  switch (token) {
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
  return "?" + std::to_string(token);
}

void actions(std::string& s, const action* a) {
  for (; a; a = a->next) {
    if (!s.empty() && s.back() != '[' && s.back() != ' ') s += ' ';
    if (!a->call) {
      s += "&";
    } else if (a->isdelete) {
      s += "~" + std::string(a->call->obj->name);
      if (*a->call->label) s += quoted(a->call->label);
    } else {
      s += (a->call->create ? "*" : "") + std::string(a->call->obj->name);
      if (*a->call->label) s += quoted(a->call->label);
      s += "[";
      actions(s, a->body);
      s += "]";
      if (*a->retlabel) s += quoted(a->retlabel);
    }
  }
}

}  // namespace

std::string scan(std::string_view input) {
  FILE* f = open(input);
  std::string s;
  for (;;) {
    testing::internal::CaptureStderr();
    int t = yylex();
    std::string err = testing::internal::GetCapturedStderr();
    for (size_t at = 0; at < err.size();) {  // one <report> per line
      size_t lf = err.find('\n', at);
      if (!s.empty()) s += ' ';
      s += "<" + err.substr(at, lf - at) + ">";
      at = lf == std::string::npos ? err.size() : lf + 1;
    }
    if (t == 0) break;
    if (!s.empty()) s += ' ';
    s += word(t);
    if (t == STRING) delete[] yylval.text;  // the parser would own it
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
