// The driver: reads one description, checks that every object it names was
// declared, gives each object its first lifeline state and draws the page.
#include <cstdio>

#include "draw.h"
#include "lexer.h"
#include "parser.h"
#include "primitives.h"

namespace {

// Between the declaration check and the end of `setinitialstates`, CREATED
// marks an object whose first lifeline state is not decided yet.
constexpr int undecided = CREATED;

// Each object's first mention, in written order, decides: a creating call
// leaves it absent until then, anything else makes it exist from the top.
void setinitialstates(const action* list) {
  walkactions(list, [](const action* a) {
    if (a->call && a->call->obj->state == undecided)
      a->call->obj->state = a->call->create ? ABSENT : IDLE;
  });
}

}  // namespace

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
      reportname(o->name, " used but not defined\n");
      undeclared = true;
    }
    o->state = undecided;
  }
  if (undeclared) return 1;

  setinitialstates(diagram->actions);
  for (object* o = objtable; o; o = o->symnext)
    if (o->state == undecided) o->state = IDLE;  // mentioned by no action

  draw();
  outclose();
  return 0;
}
