// From the command line to a model ready to draw.
#include "driver.h"

#include <cstdio>

#include "draw.h"
#include "lexer.h"
#include "parser.h"

int readdiagram(int argc, char** argv) {
  if (argc > 1) {  // further arguments are ignored
    yyin = std::fopen(argv[1], "r");
    if (!yyin) {
      std::perror("fopen");
      return 2;
    }
  } else {
    yyin = stdin;
  }
  if (yyparse() != 0) return 1;

  bool undeclared = false;
  for (object* o = objtable; o; o = o->symnext) {  // newest identifier first
    if (o->state == 0) {
      reporttext(o->name, " used but not defined\n");
      undeclared = true;
    }
    o->state = undecided;
  }
  if (undeclared) return 1;

  setinitialstates(diagram->actions);
  for (object* o = objtable; o; o = o->symnext)
    if (o->state == undecided) o->state = IDLE;  // mentioned by no action
  return 0;
}
