// The grammar: an LALR(1) shift-reduce parser with an explicit stack that
// builds the diagram model as it recognises each rule.
#pragma once

#include <cstddef>

#include "model.h"

/// Reads the whole description and sets `diagram`; 0 on success.  Errors in
/// the description end the process through `yyerror`.
int yyparse();

/// Writes the message and a line feed to standard error and ends the process
/// with status 1.
[[noreturn]] void yyerror(const char* message);

/// The token that the parser shifted last (0 before the first), which tells
/// a caller what stood before the token that a parse error stopped at.
int lastshifted();

/// When set, every fatal error of scanning, parsing and drawing goes here
/// first, with its message (without line feed) and the exit status it stands
/// for, and the handler must not return (the check throws from it).  When
/// null, as in mervik, the error ends the process.
extern void (*failhandler)(const char* message, int status);

/// When set, called at each reduction of grammar rule `rule`, before its
/// records are made, with the values of the rule's right-hand side and the
/// byte offset where each of its symbols begins, so that a caller can learn
/// where each part of the model was written.
extern void (*rulehandler)(int rule, const yystype* values, const std::size_t* offsets);
