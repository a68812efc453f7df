// The grammar: an LALR(1) shift-reduce parser with an explicit stack that
// builds the diagram model as it recognises each rule.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

#include "model.h"

/// Reads the whole description and sets `diagram`; 0 on success.  Errors in
/// the description end the process through `yyerror`.
int yyparse();

/// Writes the message and a line feed to standard error and ends the process
/// with status 1.
[[noreturn]] void yyerror(const char* message);

/// Writes "out of memory" to standard error and ends the process with status
/// 2.  Every allocation that fails comes here: `yyparse` makes it the handler
/// of `new`, so each program that parses reports memory the same way.  With
/// `failhandler` set it throws std::bad_alloc instead.
[[noreturn]] void nomemory();

/// Writes the text and then `tail` to standard error, whatever the text's
/// length.
void reporttext(const char* text, const char* tail);

/// When set, every fatal error of scanning and parsing goes here
/// first, with its message (without line feed) and the exit status it stands
/// for, and the handler must not return (the check throws from it).  When
/// null, as in mervik, the error ends the process.
extern void (*failhandler)(const char* message, int status);

/// When set, called at each reduction of grammar rule `rule`, before its
/// records are made, with the values of the rule's right-hand side and the
/// byte offset where each of its symbols begins, so that a caller can learn
/// where each part of the model was written.
extern void (*rulehandler)(int rule, const yystype* values, const std::size_t* offsets);

/// The grammar and the automaton behind `yyparse`, open to the automaton test
/// (which rebuilds the states from `rules` and compares) and to tools that
/// say what a state would have taken.
namespace grammar {

/// Grammar symbols: the scanner's token codes (0 is the end of the input)
/// and the nonterminals, numbered after them.
enum nonterminal : int {
  start = 300,  // $accept, the left side of rule 0 only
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

/// One rule: lhs -> rhs[0] ... rhs[length - 1].
struct rule {
  nonterminal lhs;
  int length;
  std::array<int, 6> rhs;
  constexpr rule(nonterminal l, std::initializer_list<int> r)
      : lhs(l), length(static_cast<int>(r.size())), rhs{} {
    int i = 0;
    for (int s : r) rhs[static_cast<size_t>(i++)] = s;
  }
};

/// The rules, numbered by their index; rule 0 is $accept -> description $end.
std::span<const rule> rules();

/// The state numbers in use are below this one.
inline constexpr int nstates = 37;

/// The lookahead before it has been read.
inline constexpr int notoken = -2;

/// What the automaton does next.
struct move {
  enum kind_t : int {
    read,    // needs the lookahead first: ask again with it
    shift,   // shift the lookahead and enter state `to`
    reduce,  // reduce by rule `to`
    accept,  // the description is complete
    fail,    // the lookahead cannot continue the description
  } kind;
  int to;
};

/// The move of `state` with lookahead `token` (`notoken` when none has been
/// read).  A state that reduces without looking never asks for a token; the
/// tokens a state expects are those it shifts or accepts.  An impossible
/// state number reports itself and aborts.
move step(int state, int token);

/// The state entered after recognising `lhs` on top of state `below`.
int gotostate(int below, nonterminal lhs);

}  // namespace grammar
