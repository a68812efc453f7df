// The scanner: cuts the description into tokens and resolves every identifier
// to its object record at first sight, so the parser never handles names.
#pragma once

#include <cstddef>
#include <cstdio>

#include "model.h"

/// Token codes returned by `yylex`; 0 is the end of the input.
enum token : int {
  STRING = 257,  // "..."; yylval.text is a fresh copy of its value, with its `textfacts`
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

/// Byte offset in the input of the first byte of the token being scanned or
/// last returned (a string's opening quote, a number's first digit); at the
/// end of the input, the number of bytes read.  mervik never reads it; it
/// lets a caller say where an error is.
extern std::size_t yytokpos;

/// When set, receives each byte that `yylex` skips, with its offset, in
/// place of the "unexpected" report on standard error.
extern void (*unexpectedhandler)(unsigned char byte, std::size_t offset);

/// When set, receives every byte of the input once, in order, as it is read
/// (a file read again from a comment passes on only the bytes not yet seen).
/// mervik-svg names its drawing by a hash of them.
extern void (*inputhook)(const char* bytes, std::size_t n);

/// Scans and returns the next token, 0 at the end of the input.
int yylex();

/// Asked once the input is exhausted whether another follows: never.
int yywrap();

/// Writes the reports of skipped bytes that are still held back.  The
/// scanner does so before it waits for input and at the end of the input;
/// every other message on standard error calls it first, to keep the order.
void reportflush();

/// Reads up to `room` bytes of `in` into `to` and sets `n` to how many came,
/// 0 at the end of the input.  An input left non-blocking by another process
/// is waited for rather than taken as failed.  False when the read failed.
bool readwaiting(FILE* in, char* to, std::size_t room, std::size_t& n);

/// Makes the next `yylex` scan a copy of these bytes in place of `yyin`,
/// from the start of the input; call `lexreset` before.
void lexfrommemory(const char* bytes, std::size_t n);
/// The same for bytes followed by two zero bytes, which are scanned where
/// they are, without a copy; they must stay until the next `lexreset`.
void lexfromheld(const char* bytes, std::size_t n);

/// Forgets all scanner state and the object table, so that a test can scan
/// a new input from the start.
void lexreset();

/// Gives back the name table once a whole input has been scanned: the
/// objects stay, in `objtable`, and only the scanner looks names up.  The
/// check holds the model of a large description long after its parse.
void lexdropnames();

/// Gives back the copy of a string constant that `yylex` handed out and no
/// model took: nothing to do, since its room is the records' (records.h).
void droptext(modeltext text);
