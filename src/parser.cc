// The parser: a shift-reduce automaton for the description grammar, coded by
// hand as one switch over its states (`grammar::step`), with an explicit
// stack of states and values.  Each reduction builds its records at once, so
// the model is complete when the start symbol is recognised.
//
// The grammar is `ruletable` below, one row per rule; a rule's number is its
// row.  The states are its LR(0) item sets.  An item is a rule with a dot
// where the parser stands in it, written
//     objectdecl -> LPAREN IDENT . STRING NUMBER RPAREN
// and each case of `step` names the kernel items of its state, the ones the
// state was entered with (the closure, every rule of a nonterminal right
// after a dot, with the dot at its start, is left implied).  State 0 is the
// closure of "start -> . description $end"; moving the dot over one symbol X
// in every item of a state that has it gives the state entered on X, a shift
// when X is a token and a goto (`gotostate`) when it is a nonterminal.
//
// Every state reduces by its one completed item ("rule ." at the end) on any
// token it does not shift, without looking at lookaheads: a wrong token is
// then caught by the next state that has nothing to reduce.  A state with a
// completed item and nothing to shift reduces without reading a token, so a
// rule's effect (a "defined twice", say) comes before any report about the
// token after it.  The one conflict, "(" right after the declarations, is
// settled toward another declaration; the grammar has no other.
//
// State 3 would be "start -> description $end .": the parser accepts at the
// end of the input in state 1 instead of shifting it, so the number is
// unused.
//
// To add a rule:
//  1. append its row to `ruletable` (rules are never renumbered: `semantic`
//     and mervik-check's `onrule` name them by number; a right side of more
//     than six symbols needs a larger `rule::rhs`) and its case to
//     `semantic`, and to `onrule` in check.cc when the check should say
//     where the new construct was written;
//  2. for every state whose closure now holds the new rule, follow the dot
//     through it: the item sets that already exist keep their numbers, every
//     new one is appended as state 37, 38, ... (raise `grammar::nstates`);
//  3. update the cases of the states that gain a shift, a goto or a
//     reduction, and write the new states' cases with their kernel items;
//  4. run the Parser.Automaton test: it derives the states from `ruletable`
//     and names the first state whose shifts, gotos or reduction differ from
//     `step` and `gotostate`, or a state the switch lacks.
#include "parser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "lexer.h"
#include "records.h"

namespace {
// The empty text's facts and its NUL, laid out as `maketext` lays out a
// text, but made by the compiler: the empty text exists before any memory
// can run short.
// Its facts are a width of -1 (not taken), every byte 0xFF in either byte
// order, then a length and a flag of 0.
static_assert(offsetof(textfacts, width) == 0 && sizeof(textfacts::width) == 8);
constexpr std::array<char, sizeof(textfacts) + 1> emptyblock = [] {
  std::array<char, sizeof(textfacts) + 1> b{};
  for (size_t i = 0; i < sizeof(textfacts::width); ++i) b[i] = static_cast<char>(0xFF);
  return b;
}();
}  // namespace
constinit const modeltext emptytext = modeltext::afterfacts(emptyblock.data() + sizeof(textfacts));
object* objtable;
diagraminfo* diagram;

void (*failhandler)(const char* message, int status);
void (*rulehandler)(int rule, const yystype* values, const std::size_t* offsets);

void yyerror(const char* message) {
  if (failhandler) failhandler(message, 1);
  reportflush();  // the scanner's reports of skipped bytes come first
  reporttext(message, "\n");
  std::exit(1);
}

void nomemory() {
  // A caller that takes the errors itself (the check) learns of this one
  // as the exception that `new` would throw, and says so of its input.
  if (failhandler) throw std::bad_alloc();
  reportflush();
  std::fputs("out of memory\n", stderr);
  std::exit(2);
}

void reporttext(const char* text, const char* tail) {
  // With an explicit length: printf fails on a text longer than INT_MAX,
  // and a message may hold a name of any length.
  std::fwrite(text, 1, std::strlen(text), stderr);
  std::fputs(tail, stderr);
}

namespace grammar {

namespace {

// Reports a state that the automaton cannot be in; it means that the switch
// and the rule table disagree, so going on would build a wrong model.
[[noreturn]] void impossible(const char* what, int state) {
  std::fprintf(stderr, "mervik: internal error: %s in parser state %d\n", what, state);
  std::abort();
}

constexpr rule ruletable[] = {
    {start, {description, 0}},  // 0: start -> description $end; 0 is the end of the input
    {description, {objectlist, actionlist, textlist}},              // 1
    {objectlist, {objectlist, objectdecl}},                         // 2
    {objectlist, {}},                                               // 3
    {objectdecl, {LPAREN, IDENT, STRING, NUMBER, NUMBER, RPAREN}},  // 4
    {objectdecl, {LPAREN, IDENT, STRING, NUMBER, RPAREN}},          // 5
    {actionlist, {action_, actionlist}},                            // 6
    {actionlist, {}},                                               // 7
    {action_, {call_, actionlist, reply}},                          // 8
    {action_, {DESTROY, victim}},                                   // 9
    {action_, {GAP}},                                               // 10
    {call_, {callee, STRING}},                                      // 11
    {call_, {callee}},                                              // 12
    {victim, {IDENT, STRING}},                                      // 13
    {victim, {IDENT}},                                              // 14
    {callee, {IDENT}},                                              // 15
    {callee, {NEW, IDENT}},                                         // 16
    {reply, {RETURNS, STRING}},                                     // 17
    {reply, {RETURNS}},                                             // 18
    {textlist, {}},                                                 // 19
    {textlist, {textlist, textdecl}},                               // 20
    {textdecl, {LPAREN, STRING, NUMBER, NUMBER, RPAREN}},           // 21
};

constexpr move want{move::read, 0};
constexpr move refuse{move::fail, 0};
constexpr move shiftto(int state) { return {move::shift, state}; }
constexpr move reduceby(int rule) { return {move::reduce, rule}; }

// A state that takes one token and nothing else.
constexpr move only(int token, int expected, int state) {
  if (token == notoken) return want;
  return token == expected ? shiftto(state) : refuse;
}

// A state that takes one token, or else reduces.
constexpr move orreduce(int token, int expected, int state, int rule) {
  if (token == notoken) return want;
  return token == expected ? shiftto(state) : reduceby(rule);
}

// The start of an action, or else the empty action list.
constexpr move actionstart(int token) {
  switch (token) {
    case notoken: return want;
    case DESTROY: return shiftto(10);
    case GAP: return shiftto(11);
    case IDENT: return shiftto(12);
    case NEW: return shiftto(13);
  }
  return reduceby(7);
}

}  // namespace

std::span<const rule> rules() { return ruletable; }

// Inlined into the parser's loop, where it is the whole of the work per token.
[[gnu::always_inline]] inline move stepin(int state, int token) {
  switch (state) {
    case 0:  // start -> . description $end
      return reduceby(3);
    case 1:  // start -> description . $end
      if (token == notoken) return want;
      return token == 0 ? move{move::accept, 0} : refuse;
    case 2:                                    // description -> objectlist . actionlist textlist
                                               // objectlist -> objectlist . objectdecl
      if (token == LPAREN) return shiftto(4);  // a declaration, never a free text
      return actionstart(token);
    case 4:  // objectdecl -> LPAREN . IDENT STRING NUMBER NUMBER RPAREN
             // objectdecl -> LPAREN . IDENT STRING NUMBER RPAREN
      return only(token, IDENT, 14);
    case 5:  // description -> objectlist actionlist . textlist
      return reduceby(19);
    case 6:  // objectlist -> objectlist objectdecl .
      return reduceby(2);
    case 7:  // actionlist -> action_ . actionlist
    case 8:  // action_ -> call_ . actionlist reply
      return actionstart(token);
    case 9:  // call_ -> callee . STRING
             // call_ -> callee .
      return orreduce(token, STRING, 18, 12);
    case 10:  // action_ -> DESTROY . victim
      return only(token, IDENT, 19);
    case 11:  // action_ -> GAP .
      return reduceby(10);
    case 12:  // callee -> IDENT .
      return reduceby(15);
    case 13:  // callee -> NEW . IDENT
      return only(token, IDENT, 21);
    case 14:  // objectdecl -> LPAREN IDENT . STRING NUMBER NUMBER RPAREN
              // objectdecl -> LPAREN IDENT . STRING NUMBER RPAREN
      return only(token, STRING, 22);
    case 15:  // description -> objectlist actionlist textlist .
              // textlist -> textlist . textdecl
      return orreduce(token, LPAREN, 23, 1);
    case 16:  // actionlist -> action_ actionlist .
      return reduceby(6);
    case 17:  // action_ -> call_ actionlist . reply
      return only(token, RETURNS, 25);
    case 18:  // call_ -> callee STRING .
      return reduceby(11);
    case 19:  // victim -> IDENT . STRING
              // victim -> IDENT .
      return orreduce(token, STRING, 27, 14);
    case 20:  // action_ -> DESTROY victim .
      return reduceby(9);
    case 21:  // callee -> NEW IDENT .
      return reduceby(16);
    case 22:  // objectdecl -> LPAREN IDENT STRING . NUMBER NUMBER RPAREN
              // objectdecl -> LPAREN IDENT STRING . NUMBER RPAREN
      return only(token, NUMBER, 28);
    case 23:  // textdecl -> LPAREN . STRING NUMBER NUMBER RPAREN
      return only(token, STRING, 29);
    case 24:  // textlist -> textlist textdecl .
      return reduceby(20);
    case 25:  // reply -> RETURNS . STRING
              // reply -> RETURNS .
      return orreduce(token, STRING, 30, 18);
    case 26:  // action_ -> call_ actionlist reply .
      return reduceby(8);
    case 27:  // victim -> IDENT STRING .
      return reduceby(13);
    case 28:  // objectdecl -> LPAREN IDENT STRING NUMBER . NUMBER RPAREN
              // objectdecl -> LPAREN IDENT STRING NUMBER . RPAREN
      if (token == NUMBER) return shiftto(31);
      return only(token, RPAREN, 32);
    case 29:  // textdecl -> LPAREN STRING . NUMBER NUMBER RPAREN
      return only(token, NUMBER, 33);
    case 30:  // reply -> RETURNS STRING .
      return reduceby(17);
    case 31:  // objectdecl -> LPAREN IDENT STRING NUMBER NUMBER . RPAREN
      return only(token, RPAREN, 34);
    case 32:  // objectdecl -> LPAREN IDENT STRING NUMBER RPAREN .
      return reduceby(5);
    case 33:  // textdecl -> LPAREN STRING NUMBER . NUMBER RPAREN
      return only(token, NUMBER, 35);
    case 34:  // objectdecl -> LPAREN IDENT STRING NUMBER NUMBER RPAREN .
      return reduceby(4);
    case 35:  // textdecl -> LPAREN STRING NUMBER NUMBER . RPAREN
      return only(token, RPAREN, 36);
    case 36:  // textdecl -> LPAREN STRING NUMBER NUMBER RPAREN .
      return reduceby(21);
    default: impossible("no moves", state);
  }
}

move step(int state, int token) { return stepin(state, token); }

int gotostate(int below, nonterminal lhs) {
  switch (lhs) {
    case description: return 1;
    case objectlist: return 2;
    case objectdecl: return 6;
    case actionlist:
      if (below == 2) return 5;
      if (below == 7) return 16;
      if (below == 8) return 17;
      break;
    case action_: return 7;
    case call_: return 8;
    case callee: return 9;
    case victim: return 20;
    case reply: return 26;
    case textlist: return 15;
    case textdecl: return 24;
    case start: break;
  }
  impossible("no goto", below);
}

}  // namespace grammar

namespace {

using namespace grammar;

constexpr int initdepth = 200;   // stack room at the start
constexpr int maxdepth = 10000;  // stack room at the most

// The stack lives in globals so that everything it refers to stays reachable
// when an error ends the process mid-parse.
int* yyss;        // states
yystype* yyvs;    // the value of the symbol that led to each state
size_t* yyps;     // where that symbol begins in the input
int yystacksize;  // room in both
int yydepth;      // entries in use
int yychar;       // the lookahead token, or `notoken`

// Gives the stacks room for `size` entries, keeping what they hold.
void resizestack(int size) {
  yystacksize = size;
  yyss = static_cast<int*>(std::realloc(yyss, static_cast<size_t>(size) * sizeof *yyss));
  yyvs = static_cast<yystype*>(std::realloc(yyvs, static_cast<size_t>(size) * sizeof *yyvs));
  yyps = static_cast<size_t*>(std::realloc(yyps, static_cast<size_t>(size) * sizeof *yyps));
  if (!yyss || !yyvs || !yyps) nomemory();  // the description is fine; the machine is not
}

// Pushes a state; a full stack doubles, up to its maximum.  Offsets are
// kept only when `traced`, that is when a rule handler wants them, so that
// mervik's own parse does no work for them.
template <bool traced>
void push(int state, yystype value, size_t offset) {
  yyss[yydepth] = state;
  yyvs[yydepth] = value;
  if constexpr (traced) yyps[yydepth] = offset;
  if (++yydepth < yystacksize) return;
  if (yystacksize >= maxdepth) yyerror("parser stack overflow");
  resizestack(std::min(2 * yystacksize, maxdepth));
}

template <bool traced>
void shift(int state) {
  yystype value = yylval;  // meaningful only for STRING, IDENT and NUMBER
  yychar = notoken;
  push<traced>(state, value, traced ? yytokpos : 0);
}

action* newspacer(action* next) { return makerecord<action>(next, nullptr, nullptr, nullptr, 0); }

call* newcall(object* obj, modeltext label, int create) {
  return makerecord<call>(obj, label, create);
}

object* declare(object* obj, modeltext label, int x, int width) {
  if (obj->state != 0) {
    std::string message = std::string(obj->name) + " defined twice";
    yyerror(message.c_str());
  }
  obj->label = label;
  obj->x = x;
  obj->width = width;
  obj->state = IDLE;  // declared
  return obj;
}

// The value of rule `r`, given the values of its right-hand side.
[[gnu::always_inline]] inline yystype semantic(int r, const yystype* v) {
  yystype out{};
  switch (r) {
    case 1:  // description -> objectlist actionlist textlist
      out.diag = makerecord<diagraminfo>(v[0].obj, v[1].act, v[2].ft);
      diagram = out.diag;
      break;
    case 2:  // objectlist -> objectlist objectdecl: newest declaration first
      v[1].obj->next = v[0].obj;
      out.obj = v[1].obj;
      break;
    case 3:   // objectlist -> (empty)
    case 7:   // actionlist -> (empty)
    case 19:  // textlist -> (empty)
      break;
    case 4:  // objectdecl -> LPAREN IDENT STRING NUMBER NUMBER RPAREN
      out.obj = declare(v[1].obj, v[2].text, v[3].num, v[4].num);
      break;
    case 5:  // objectdecl -> LPAREN IDENT STRING NUMBER RPAREN
      out.obj = declare(v[1].obj, v[2].text, v[3].num, 0);
      break;
    case 6:  // actionlist -> action_ actionlist: written order
      v[0].act->next = v[1].act;
      out.act = v[0].act;
      break;
    case 8: {  // action_ -> call_ actionlist reply
      action* body = v[1].act;
      if (v[0].cl->create) body = newspacer(newspacer(body));  // room for the new head
      out.act = makerecord<action>(nullptr, v[0].cl, body, v[2].text, 0);
      break;
    }
    case 9:  // action_ -> DESTROY victim
      out.act = makerecord<action>(nullptr, v[1].cl, nullptr, nullptr, 1);
      break;
    case 10:  // action_ -> GAP
      out.act = newspacer(nullptr);
      break;
    case 11:  // call_ -> callee STRING
      v[0].cl->label = v[1].text;
      out.cl = v[0].cl;
      break;
    case 12:  // call_ -> callee: the label stays the empty text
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
      out.ft = makerecord<freetext>(nullptr, v[1].text, v[2].num, v[3].num);
      break;
    default: impossible("a rule without a value", r);
  }
  return out;
}

// Pops the right-hand side of rule `r` and pushes the state after its
// left-hand side, with the rule's value.
template <bool traced>
void reduce(int r) {
  yydepth -= ruletable[r].length;
  size_t offset = 0;
  if constexpr (traced) {
    // An empty right-hand side begins where the next token does.
    offset = ruletable[r].length > 0 ? yyps[yydepth] : yytokpos;
    rulehandler(r, yyvs + yydepth, yyps + yydepth);
  }
  yystype value = semantic(r, yyvs + yydepth);
  push<traced>(gotostate(yyss[yydepth - 1], ruletable[r].lhs), value, offset);
}

template <bool traced>
int parse() {
  push<traced>(0, yystype{}, 0);
  for (;;) {
    const int state = yyss[yydepth - 1];
    move m = stepin(state, yychar);
    if (m.kind == move::read) {  // asked again at once: a state never asks twice
      yychar = yylex();
      m = stepin(state, yychar);
    }
    switch (m.kind) {
      case move::read: break;  // asked twice: see below
      case move::shift: shift<traced>(m.to); continue;
      case move::reduce: reduce<traced>(m.to); continue;
      case move::accept: return 0;
      case move::fail: yyerror("parse error");
    }
    impossible("a move it cannot make", state);
  }
}

}  // namespace

int yyparse() {
  // Every record of the model comes from `new`; a failed one ends the run
  // with a message instead of an uncaught exception and a core file.
  std::set_new_handler(nomemory);
  resizestack(initdepth);  // a test process parses again: reuse the old stack
  yydepth = 0;
  yychar = notoken;
  return rulehandler ? parse<true>() : parse<false>();
}
