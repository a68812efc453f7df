// The parser: the model it builds, the token at which it gives up, and the
// depth its stack allows.  Errors end the process, so they are judged on the
// real binary.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dump.h"
#include "expect.h"
#include "model.h"

namespace {

struct modelcase {
  std::string input;
  std::string model;
};

TEST(Parser, Model) {
  const modelcase cases[] = {
      // Declarations, actions and free texts may each be absent.
      {"", "objects: | actions:  | texts:"},
      {"# nothing\n\n", "objects: | actions:  | texts:"},
      {"(p \"P\" 1)(q \"Q\" 2 30)(r \"R\" 3 0)",
       "objects: r\"R\"@3/0 q\"Q\"@2/30 p\"P\"@1/0 | actions:  | texts:"},
      {"&", "objects: | actions: & | texts:"},
      // Object and free-text lists run newest first, action lists as written.
      {"(p \"P\" 1) a1 <- a2 <- a3 <- (\"t1\" 1 2)(\"t2\" 3 4)(\"t3\" 5 6)",
       "objects: p\"P\"@1/0 | actions: a1[] a2[] a3[] | texts: \"t3\"@5,6 \"t2\"@3,4 \"t1\"@1,2"},
      {"a b <- ~c & d <- <-", "objects: | actions: a[b[] ~c & d[]] | texts:"},
      // A string after the callee labels the call, after "<-" the return,
      // after the victim the delete.
      {"A \"x\" B <- <- \"y\"", "objects: | actions: A\"x\"[B[]]\"y\" | texts:"},
      {"a \"l\" b \"m\" <- \"r1\" <- \"r2\"",
       "objects: | actions: a\"l\"[b\"m\"[]\"r1\"]\"r2\" | texts:"},
      {"~v ~v \"bye\"", "objects: | actions: ~v ~v\"bye\" | texts:"},
      // Written empty strings are texts of their own, not the absent label.
      {"a \"\" <- \"\" ~v \"\"", "objects: | actions: a\"\"[]\"\" ~v\"\" | texts:"},
      // A creating call's body starts with two spacers, in front of what is
      // written; its label goes into the same call record.
      {"*c <-", "objects: | actions: *c[& &] | texts:"},
      {"*c \"make\" d <- & <- \"done\"",
       "objects: | actions: *c\"make\"[& & d[] &]\"done\" | texts:"},
      {"a *c <- <-", "objects: | actions: a[*c[& &]] | texts:"},
      // Tokens need no separators; comments and line breaks play no part.
      {"(a\"A\"1 2)a\"x\"<-\"y\"&(\"t\"7 8)",
       "objects: a\"A\"@1/2 | actions: a\"x\"[]\"y\" & | texts: \"t\"@7,8"},
      {"(a \"A\"\n# c\n 1\n)\n~a\n", "objects: a\"A\"@1/0 | actions: ~a | texts:"},
  };
  for (const modelcase& c : cases) EXPECT_EQ(parse(c.input), c.model) << "input: " << c.input;
}

// Declaring sets an object's state; an identifier only used keeps 0, which
// the driver reports.  The object list holds the declared records themselves.
TEST(Parser, DeclarationMarksTheRecord) {
  parse("(a \"A\" 1)(b \"B\" 2) a <- c <-");
  ASSERT_NE(diagram->objects, nullptr);
  const object* b = diagram->objects;
  const object* a = b->next;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(diagram->actions->call->obj, a);
  const object* c = diagram->actions->next->call->obj;
  EXPECT_STREQ(c->name, "c");
  EXPECT_EQ(objtable, c);
  EXPECT_EQ(a->state, IDLE);
  EXPECT_EQ(b->state, IDLE);
  EXPECT_EQ(c->state, 0);
}

TEST(Parser, SyntaxErrors) {
  const std::string error = "parse error\n";
  expectruns({
      // Free texts come only after at least one action.
      {"(\"t\" 1 2)", 1, error},
      {"(a \"A\" 1)(\"t\" 1 2)", 1, error},
      {"& (\"t\" 1 2) &", 1, error},
      {"a (\"t\" 1 2) <-", 1, error},
      {"& (a \"A\" 1)", 1, error},
      // Calls and returns must pair up.
      {"a", 1, error},
      {"a b <-", 1, error},
      {"<-", 1, error},
      {"a <- <-", 1, error},
      // Declarations.
      {"(a \"A\" 1 2 3)", 1, error},
      {"(a \"A\")", 1, error},
      {"(a 1 \"A\")", 1, error},
      {"(\"A\" a 1)", 1, error},
      {"(a \"A\" 1", 1, error},
      // Actions.
      {"* * a <-", 1, error},
      {"* <-", 1, error},
      {"~ *a", 1, error},
      {"~ <-", 1, error},
      {"~a \"x\" \"y\"", 1, error},
      {"a \"x\" \"y\" <-", 1, error},
      {"a <- \"x\" \"y\"", 1, error},
      {"\"x\"", 1, error},
      {"1", 1, error},
      {")", 1, error},
      {"& )", 1, error},
      {"& (\"t\" 1 2) )", 1, error},
  });
}

// The parser stops at the first token that cannot continue, without asking
// for another: reports for bytes before it appear, none for bytes after it,
// nor the scanner's own failures further on.
TEST(Parser, StopsAtTheFailingToken) {
  expectruns({
      {"; a <- ) ;", 1, "unexpected: 3b ';'\nparse error\n"},
      {"a <- ) \"open", 1, "parse error\n"},
      {"a <- ) 99999999999", 1, "parse error\n"},
      {"(\"t\" ; 1 2)", 1, "parse error\n"},
      {"(a \"A\" 1)(\"t\" ;", 1, "parse error\n"},
      {"a ; ", 1, "unexpected: 3b ';'\nparse error\n"},
      {"(a \"A\" 1)(a \"B\" 2) ;", 1, "a defined twice\n"},
      {"(a \"A\" 1)(b \"B\" 2)(a \"C\" 3 4) \"open", 1, "a defined twice\n"},
      {"(a \"A\" 1 2)(a \"A\" 1 2)", 1, "a defined twice\n"},
  });
}

// The stack holds 9999 entries at most.  Each case is accepted at its limit
// and refused with one more action (or one more level).
struct depthcase {
  const char* what;
  std::function<std::string(int)> make;
  int limit;
  std::string accepted;  // standard error of the accepted run
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Parser, StackLimits) {
  const std::string decl = "(a \"A\" 10)(b \"B\" 100 40)\n";
  const depthcase cases[] = {
      {"spacers", [](int n) { return repeat("&\n", n); }, 9996, ""},
      {"spacers between declarations and free texts",
       [&](int n) { return decl + repeat("&\n", n) + "(\"t\" 1 2)(\"u\" 3 4)"; }, 9996, ""},
      {"flat calls", [&](int n) { return decl + repeat("b <-\n", n); }, 9995, ""},
      {"deletes in one body", [&](int n) { return decl + "a\n" + repeat("~b\n", n) + "<-"; }, 9995,
       ""},
      // Drawing this many nested bars would take gigabytes, so the object is
      // left undeclared: its report shows that the parse itself succeeded.
      {"labelled nested calls",
       [](int n) { return repeat("u \"in\"\n", n) + repeat("<- \"out\"\n", n); }, 9994,
       "u used but not defined\n"},
  };
  for (const depthcase& c : cases) {
    runresult ok = runtool(c.make(c.limit));
    EXPECT_EQ(ok.err, c.accepted) << c.what << " at " << c.limit;
    EXPECT_EQ(ok.status, c.accepted.empty() ? 0 : 1) << c.what << " at " << c.limit;
    runresult over = runtool(c.make(c.limit + 1));
    EXPECT_EQ(over.err, "parser stack overflow\n") << c.what << " at " << c.limit + 1;
    EXPECT_EQ(over.status, 1) << c.what << " at " << c.limit + 1;
    EXPECT_EQ(over.out, "") << c.what << " at " << c.limit + 1;
  }
}

// Lists that the parser folds as it goes never fill the stack.
TEST(Parser, LongListsThatNeverFillTheStack) {
  std::string decls, texts;
  for (int i = 0; i < 20000; ++i) decls += "(o" + std::to_string(i) + " \"o\" 1)";
  for (int i = 0; i < 20000; ++i) texts += "(\"t\" 1 2)";
  expectruns({{decls, 0, ""}, {"&" + texts, 0, ""}});
}

}  // namespace
