// The parser: a shift-reduce automaton for the description grammar, coded by
// hand as one switch over its states, with an explicit stack of states and
// values.  Each reduction builds its records at once, so the model is complete
// when the start symbol is recognised.
//
// The grammar, with the rule numbers used below:
//    1 description -> objectlist actionlist textlist
//    2 objectlist  -> objectlist objectdecl
//    3 objectlist  -> (empty)
//    4 objectdecl  -> LPAREN IDENT STRING NUMBER NUMBER RPAREN
//    5 objectdecl  -> LPAREN IDENT STRING NUMBER RPAREN
//    6 actionlist  -> action actionlist
//    7 actionlist  -> (empty)
//    8 action      -> call actionlist reply
//    9 action      -> DESTROY victim
//   10 action      -> GAP
//   11 call        -> callee STRING
//   12 call        -> callee
//   13 victim      -> IDENT STRING
//   14 victim      -> IDENT
//   15 callee      -> IDENT
//   16 callee      -> NEW IDENT
//   17 reply       -> RETURNS STRING
//   18 reply       -> RETURNS
//   19 textlist    -> (empty)
//   20 textlist    -> textlist textdecl
//   21 textdecl    -> LPAREN STRING NUMBER NUMBER RPAREN
//
// A state whose only move is one reduction reduces without asking for a
// token; any other state reads a lookahead, shifts the tokens it expects and
// otherwise takes its reduction, or fails when it has none.  The one conflict,
// "(" right after the declarations, is settled toward another declaration.
#include "parser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lexer.h"

const char emptytext[] = "";
object* objtable;
diagraminfo* diagram;

void yyerror(const char* message) {
  reportflush();  // the scanner's reports of skipped bytes come first
  std::fprintf(stderr, "%s\n", message);
  std::exit(1);
}

void nomemory() {
  reportflush();
  std::fputs("out of memory\n", stderr);
  std::exit(2);
}

void reportname(const char* name, const char* what) {
  // With an explicit length, since printf fails on a text longer than INT_MAX.
  std::fwrite(name, 1, std::strlen(name), stderr);
  std::fputs(what, stderr);
}

namespace {

constexpr int initdepth = 200;   // stack room at the start
constexpr int maxdepth = 10000;  // stack room at the most
constexpr int empty = -2;        // no lookahead token read yet

// The stack lives in globals so that everything it refers to stays reachable
// when an error ends the process mid-parse.
int* yyss;        // states
yystype* yyvs;    // the value of the symbol that led to each state
int yystacksize;  // room in both
int yydepth;      // entries in use
int yychar;       // the lookahead token, or `empty`

// Nonterminals, for the goto step.
enum symbol {
  description,
  objectlist,
  objectdecl,
  actionlist,
  action_,
  call_,
  victim,
  callee,
  reply,
  textlist,
  textdecl,
};

struct ruleinfo {
  symbol lhs;
  int length;  // symbols popped
};

constexpr ruleinfo rules[] = {
    {description, 0},                                    // (unused)
    {description, 3}, {objectlist, 2}, {objectlist, 0},  // 1-3
    {objectdecl, 6},  {objectdecl, 5},                   // 4-5
    {actionlist, 2},  {actionlist, 0},                   // 6-7
    {action_, 3},     {action_, 2},    {action_, 1},     // 8-10
    {call_, 2},       {call_, 1},                        // 11-12
    {victim, 2},      {victim, 1},                       // 13-14
    {callee, 1},      {callee, 2},                       // 15-16
    {reply, 2},       {reply, 1},                        // 17-18
    {textlist, 0},    {textlist, 2},                     // 19-20
    {textdecl, 5},                                       // 21
};

int lookahead() {
  if (yychar == empty) yychar = yylex();
  return yychar;
}

// Pushes a state; a full stack doubles, up to its maximum.
void push(int state, yystype value) {
  yyss[yydepth] = state;
  yyvs[yydepth] = value;
  if (++yydepth < yystacksize) return;
  if (yystacksize >= maxdepth) yyerror("parser stack overflow");
  yystacksize = std::min(2 * yystacksize, maxdepth);
  yyss = static_cast<int*>(std::realloc(yyss, yystacksize * sizeof *yyss));
  yyvs = static_cast<yystype*>(std::realloc(yyvs, yystacksize * sizeof *yyvs));
  if (!yyss || !yyvs) nomemory();  // the description is fine; the machine is not
}

void shift(int state) {
  yystype value = yylval;  // meaningful only for STRING, IDENT and NUMBER
  yychar = empty;
  push(state, value);
}

// Shifts the one token that the state takes, or fails at any other.
void expect(int token, int state) {
  if (lookahead() != token) yyerror("parse error");
  shift(state);
}

// Shifts `token` when it is next; otherwise the caller reduces.
bool accept(int token, int state) {
  if (lookahead() != token) return false;
  shift(state);
  return true;
}

// The state entered after recognising `lhs` on top of `below`.
int gotostate(int below, symbol lhs) {
  switch (lhs) {
    case description: return 1;
    case objectlist: return 2;
    case objectdecl: return 6;
    case actionlist: return below == 2 ? 5 : below == 7 ? 16 : 17;
    case action_: return 7;
    case call_: return 8;
    case callee: return 9;
    case victim: return 20;
    case reply: return 26;
    case textlist: return 15;
    case textdecl: return 24;
  }
  return 0;
}

action* newspacer(action* next) { return new action{next, nullptr, nullptr, nullptr, 0}; }

call* newcall(object* obj, const char* label, int create) { return new call{obj, label, create}; }

object* declare(object* obj, const char* label, int x, int width) {
  if (obj->state != 0) {
    reportflush();
    reportname(obj->name, " defined twice\n");
    std::exit(1);
  }
  obj->label = label;
  obj->x = x;
  obj->width = width;
  obj->state = IDLE;  // declared
  return obj;
}

// The value of rule `r`, given the values of its right-hand side.
yystype semantic(int r, const yystype* v) {
  yystype out{};
  switch (r) {
    case 1:  // description -> objectlist actionlist textlist
      out.diag = new diagraminfo{v[0].obj, v[1].act, v[2].ft};
      diagram = out.diag;
      break;
    case 2:  // objectlist -> objectlist objectdecl: newest declaration first
      v[1].obj->next = v[0].obj;
      out.obj = v[1].obj;
      break;
    case 4:  // objectdecl -> LPAREN IDENT STRING NUMBER NUMBER RPAREN
      out.obj = declare(v[1].obj, v[2].text, v[3].num, v[4].num);
      break;
    case 5:  // objectdecl -> LPAREN IDENT STRING NUMBER RPAREN
      out.obj = declare(v[1].obj, v[2].text, v[3].num, 0);
      break;
    case 6:  // actionlist -> action actionlist: written order
      v[0].act->next = v[1].act;
      out.act = v[0].act;
      break;
    case 8: {  // action -> call actionlist reply
      action* body = v[1].act;
      if (v[0].cl->create) body = newspacer(newspacer(body));  // room for the new head
      out.act = new action{nullptr, v[0].cl, body, v[2].text, 0};
      break;
    }
    case 9:  // action -> DESTROY victim
      out.act = new action{nullptr, v[1].cl, nullptr, nullptr, 1};
      break;
    case 10:  // action -> GAP
      out.act = newspacer(nullptr);
      break;
    case 11:  // call -> callee STRING
      v[0].cl->label = v[1].text;
      out.cl = v[0].cl;
      break;
    case 12:  // call -> callee: the label stays the empty text
      out.cl = v[0].cl;
      break;
    case 13:  // victim -> IDENT STRING
      out.cl = newcall(v[0].obj, v[1].text, 0);
      break;
    case 14:  // victim -> IDENT
    case 15:  // callee -> IDENT
      out.cl = newcall(v[0].obj, emptytext, 0);
      break;
    case 16:  // callee -> NEW IDENT
      out.cl = newcall(v[1].obj, emptytext, 1);
      break;
    case 17:  // reply -> RETURNS STRING
      out.text = v[1].text;
      break;
    case 18:  // reply -> RETURNS
      out.text = emptytext;
      break;
    case 20:  // textlist -> textlist textdecl: newest text first
      v[1].ft->next = v[0].ft;
      out.ft = v[1].ft;
      break;
    case 21:  // textdecl -> LPAREN STRING NUMBER NUMBER RPAREN
      out.ft = new freetext{nullptr, v[1].text, v[2].num, v[3].num};
      break;
    default:  // 3, 7, 19: an empty list
      break;
  }
  return out;
}

// Pops the right-hand side of rule `r` and pushes the state after its
// left-hand side, with the rule's value.
void reduce(int r) {
  yydepth -= rules[r].length;
  yystype value = semantic(r, yyvs + yydepth);
  push(gotostate(yyss[yydepth - 1], rules[r].lhs), value);
}

}  // namespace

int yyparse() {
  // Every record of the model comes from `new`; a failed one ends the run
  // with a message instead of an uncaught exception and a core file.
  std::set_new_handler(nomemory);
  yystacksize = initdepth;  // a test process parses again: reuse the old stack
  yyss = static_cast<int*>(std::realloc(yyss, yystacksize * sizeof *yyss));
  yyvs = static_cast<yystype*>(std::realloc(yyvs, yystacksize * sizeof *yyvs));
  if (!yyss || !yyvs) nomemory();
  yydepth = 0;
  yychar = empty;
  push(0, yystype{});
  for (;;) {
    int rule = 0;
    switch (yyss[yydepth - 1]) {
      case 0:  // $accept -> . description $end
        rule = 3;
        break;
      case 1:  // $accept -> description . $end
        if (lookahead() == 0) return 0;
        yyerror("parse error");
      case 2:  // description -> objectlist . actionlist textlist
               // objectlist -> objectlist . objectdecl
        switch (lookahead()) {
          case LPAREN: shift(4); continue;  // a declaration, never a free text
          case DESTROY: shift(10); continue;
          case GAP: shift(11); continue;
          case IDENT: shift(12); continue;
          case NEW: shift(13); continue;
        }
        rule = 7;
        break;
      case 4:  // objectdecl -> LPAREN . IDENT STRING NUMBER [NUMBER] RPAREN
        expect(IDENT, 14);
        continue;
      case 5:  // description -> objectlist actionlist . textlist
        rule = 19;
        break;
      case 6:  // objectlist -> objectlist objectdecl .
        rule = 2;
        break;
      case 7:  // actionlist -> action . actionlist
      case 8:  // action -> call . actionlist reply
        switch (lookahead()) {
          case DESTROY: shift(10); continue;
          case GAP: shift(11); continue;
          case IDENT: shift(12); continue;
          case NEW: shift(13); continue;
        }
        rule = 7;
        break;
      case 9:  // call -> callee . STRING | callee .
        if (accept(STRING, 18)) continue;
        rule = 12;
        break;
      case 10:  // action -> DESTROY . victim
        expect(IDENT, 19);
        continue;
      case 11:  // action -> GAP .
        rule = 10;
        break;
      case 12:  // callee -> IDENT .
        rule = 15;
        break;
      case 13:  // callee -> NEW . IDENT
        expect(IDENT, 21);
        continue;
      case 14:  // objectdecl -> LPAREN IDENT . STRING ...
        expect(STRING, 22);
        continue;
      case 15:  // description -> objectlist actionlist textlist .
                // textlist -> textlist . textdecl
        if (accept(LPAREN, 23)) continue;
        rule = 1;
        break;
      case 16:  // actionlist -> action actionlist .
        rule = 6;
        break;
      case 17:  // action -> call actionlist . reply
        expect(RETURNS, 25);
        continue;
      case 18:  // call -> callee STRING .
        rule = 11;
        break;
      case 19:  // victim -> IDENT . STRING | IDENT .
        if (accept(STRING, 27)) continue;
        rule = 14;
        break;
      case 20:  // action -> DESTROY victim .
        rule = 9;
        break;
      case 21:  // callee -> NEW IDENT .
        rule = 16;
        break;
      case 22:  // objectdecl -> LPAREN IDENT STRING . NUMBER ...
        expect(NUMBER, 28);
        continue;
      case 23:  // textdecl -> LPAREN . STRING NUMBER NUMBER RPAREN
        expect(STRING, 29);
        continue;
      case 24:  // textlist -> textlist textdecl .
        rule = 20;
        break;
      case 25:  // reply -> RETURNS . STRING | RETURNS .
        if (accept(STRING, 30)) continue;
        rule = 18;
        break;
      case 26:  // action -> call actionlist reply .
        rule = 8;
        break;
      case 27:  // victim -> IDENT STRING .
        rule = 13;
        break;
      case 28:  // objectdecl -> LPAREN IDENT STRING NUMBER . NUMBER RPAREN
                // objectdecl -> LPAREN IDENT STRING NUMBER . RPAREN
        if (accept(NUMBER, 31)) continue;
        expect(RPAREN, 32);
        continue;
      case 29:  // textdecl -> LPAREN STRING . NUMBER NUMBER RPAREN
        expect(NUMBER, 33);
        continue;
      case 30:  // reply -> RETURNS STRING .
        rule = 17;
        break;
      case 31:  // objectdecl -> LPAREN IDENT STRING NUMBER NUMBER . RPAREN
        expect(RPAREN, 34);
        continue;
      case 32:  // objectdecl -> LPAREN IDENT STRING NUMBER RPAREN .
        rule = 5;
        break;
      case 33:  // textdecl -> LPAREN STRING NUMBER . NUMBER RPAREN
        expect(NUMBER, 35);
        continue;
      case 34:  // objectdecl -> LPAREN IDENT STRING NUMBER NUMBER RPAREN .
        rule = 4;
        break;
      case 35:  // textdecl -> LPAREN STRING NUMBER NUMBER . RPAREN
        expect(RPAREN, 36);
        continue;
      case 36:  // textdecl -> LPAREN STRING NUMBER NUMBER RPAREN .
        rule = 21;
        break;
    }
    reduce(rule);
  }
}
