// mervik-svg's driver: mervik's own run, from the same input rules to the
// same messages and statuses, with the SVG pen in place of the EPS writer
// and the text alternative of the drawing as the document's description.
#include <cstdio>

#include "describe.h"
#include "draw.h"
#include "lexer.h"
#include "parser.h"
#include "svg.h"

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

  const pagebox box = measurepage();
  svgtexts(describetitle(*diagram), describe(*diagram, box.stopped ? box.stoppedat : nullptr));
  drawwith<svg>(box);
  svgclose();
  return 0;
}
