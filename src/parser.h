// The grammar: an LALR(1) shift-reduce parser with an explicit stack that
// builds the diagram model as it recognises each rule.
#pragma once

/// Reads the whole description and sets `diagram`; 0 on success.  Errors in
/// the description end the process through `yyerror`.
int yyparse();

/// Writes the message and a line feed to standard error and ends the process
/// with status 1.
[[noreturn]] void yyerror(const char* message);

/// Writes "out of memory" to standard error and ends the process with status
/// 2.  Every allocation that fails comes here: `yyparse` makes it the handler
/// of `new`, so each program that parses reports memory the same way.
[[noreturn]] void nomemory();

/// Writes the name and then `what` to standard error, whatever the name's
/// length.
void reportname(const char* name, const char* what);
