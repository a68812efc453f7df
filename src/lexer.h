// The scanner: cuts the description into tokens and resolves every identifier
// to its object record at first sight, so the parser never handles names.
#pragma once

#include <cstdio>

#include "model.h"

/// Token codes returned by `yylex`; 0 is the end of the input.
enum token : int {
  STRING = 257,  // "..."; yylval.text is a fresh copy of its value
  IDENT,         // identifier; yylval.obj is its object record
  NUMBER,        // decimal digits; yylval.num is their value
  RETURNS,       // "<-"
  NEW,           // "*"
  LPAREN,        // "("
  RPAREN,        // ")"
  GAP,           // "&"
  DESTROY,       // "~"
};

extern FILE* yyin;      // the description; standard input when left null
extern yystype yylval;  // value of the last token that carries one

/// Scans and returns the next token, 0 at the end of the input.
int yylex();

/// Asked once the input is exhausted whether another follows: never.
int yywrap();

/// Writes the reports of skipped bytes that are still held back.  The
/// scanner does so before it waits for input and at the end of the input;
/// every other message on standard error calls it first, to keep the order.
void reportflush();

/// Forgets all scanner state and the object table, so that a test can scan
/// a new input from the start.
void lexreset();
