// The driver: reads one description, checks that every object it names was
// declared, gives each object its first lifeline state and draws the page.
#include <cstdio>

#include "draw.h"
#include "eps.h"
#include "lexer.h"
#include "parser.h"
#include "rows.h"

int main(int argc, char** argv) {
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

  drawwith<rowpen>(measurepage());  // the EPS document, its passing lifelines from templates
  outclose();
  return 0;
}
