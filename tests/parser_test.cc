// The parser: the model it builds, the token at which it gives up, and the
// depth its stack allows.  Errors end the process, so they are judged on the
// real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dump.h"
#include "expect.h"
#include "lexer.h"
#include "model.h"
#include "parser.h"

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

// Lists that the parser folds as it goes never fill the stack.
TEST(Parser, LongListsThatNeverFillTheStack) {
  std::string decls, texts;
  for (int i = 0; i < 20000; ++i) decls += "(o" + std::to_string(i) + " \"o\" 1)";
  for (int i = 0; i < 20000; ++i) texts += "(\"t\" 1 2)";
  expectruns({{decls, 0, ""}, {"&" + texts, 0, ""}});
}

// The automaton rebuilt from the rule table: the LR(0) item sets, walked from
// state 0 side by side with the parser's own states, so that a rule added
// without its states (or a state edited without its rule) fails here, naming
// the state.
using item = std::pair<int, int>;  // rule, position of the dot
using itemset = std::set<item>;

std::vector<grammar::rule> rulelist() {
  const auto r = grammar::rules();
  return {r.begin(), r.end()};
}

bool isnonterminal(int symbol) { return symbol >= grammar::start; }

itemset closure(itemset items, const std::vector<grammar::rule>& rules) {
  std::vector<item> todo(items.begin(), items.end());
  while (!todo.empty()) {
    const auto [r, dot] = todo.back();
    todo.pop_back();
    if (dot == rules[r].length) continue;
    const int next = rules[r].rhs[dot];
    if (!isnonterminal(next)) continue;
    for (int k = 0; k < static_cast<int>(rules.size()); ++k)
      if (rules[k].lhs == next && items.insert({k, 0}).second) todo.push_back({k, 0});
  }
  return items;
}

std::string symbolname(int symbol) {
  static const std::map<int, std::string> names = {
      {0, "$end"},
      {STRING, "STRING"},
      {IDENT, "IDENT"},
      {NUMBER, "NUMBER"},
      {RETURNS, "RETURNS"},
      {NEW, "NEW"},
      {LPAREN, "LPAREN"},
      {RPAREN, "RPAREN"},
      {GAP, "GAP"},
      {DESTROY, "DESTROY"},
      {grammar::start, "start"},
      {grammar::description, "description"},
      {grammar::objectlist, "objectlist"},
      {grammar::objectdecl, "objectdecl"},
      {grammar::actionlist, "actionlist"},
      {grammar::action_, "action_"},
      {grammar::call_, "call_"},
      {grammar::victim, "victim"},
      {grammar::callee, "callee"},
      {grammar::reply, "reply"},
      {grammar::textlist, "textlist"},
      {grammar::textdecl, "textdecl"},
  };
  auto n = names.find(symbol);
  return n != names.end() ? n->second : "symbol " + std::to_string(symbol);
}

std::string itemtext(const item& it, const std::vector<grammar::rule>& rules) {
  const grammar::rule& r = rules[it.first];
  std::string out = symbolname(r.lhs) + " ->";
  for (int i = 0; i <= r.length; ++i) {
    if (i == it.second) out += " .";
    if (i < r.length) out += " " + symbolname(r.rhs[i]);
  }
  return out;
}

std::string kerneltext(const itemset& kernel, const std::vector<grammar::rule>& rules) {
  std::string out;
  for (const item& it : kernel) out += "\n  " + itemtext(it, rules);
  return out;
}

TEST(Parser, Automaton) {
  using grammar::move;
  const std::vector<grammar::rule> rules = rulelist();
  const int tokens[] = {0, STRING, IDENT, NUMBER, RETURNS, NEW, LPAREN, RPAREN, GAP, DESTROY};
  std::map<itemset, int> number;  // kernel -> the parser's state
  std::map<int, itemset> kernelof;
  std::queue<itemset> todo;
  auto pair = [&](const itemset& kernel, int state, const std::string& how) {
    auto known = number.find(kernel);
    if (known != number.end()) {
      EXPECT_EQ(state, known->second)
          << how << " enters another state than the one of" << kerneltext(kernel, rules);
      return;
    }
    if (kernelof.count(state)) {
      ADD_FAILURE() << how << " enters state " << state << ", which belongs to"
                    << kerneltext(kernelof[state], rules) << "\nnot to"
                    << kerneltext(kernel, rules);
      return;
    }
    number[kernel] = state;
    kernelof[state] = kernel;
    todo.push(kernel);
  };
  pair({{0, 0}}, 0, "the start");
  while (!todo.empty()) {
    const itemset kernel = todo.front();
    todo.pop();
    const int state = number[kernel];
    const std::string where = "state " + std::to_string(state) + kerneltext(kernel, rules);
    const itemset items = closure(kernel, rules);
    std::map<int, itemset> moves;  // symbol after a dot -> the kernel reached over it
    std::vector<int> completed;
    for (const auto& [r, dot] : items) {
      if (dot == rules[r].length)
        completed.push_back(r);
      else
        moves[rules[r].rhs[dot]].insert({r, dot + 1});
    }
    ASSERT_LE(completed.size(), 1u) << where << "\nhas two completed items: it needs lookaheads";
    const int reduction = completed.empty() ? -1 : completed[0];
    const bool shifts = std::any_of(moves.begin(), moves.end(),
                                    [](const auto& m) { return !isnonterminal(m.first); });

    const move first = grammar::step(state, grammar::notoken);
    if (!shifts) {
      EXPECT_EQ(first.kind, move::reduce) << where << "\nshould reduce without reading";
      EXPECT_EQ(first.to, reduction) << where;
    } else {
      EXPECT_EQ(first.kind, move::read) << where << "\nshould read a token";
      for (int t : tokens) {
        const std::string with = where + "\nwith token " + symbolname(t);
        const move m = grammar::step(state, t);
        auto over = moves.find(t);
        if (over != moves.end() && over->second == itemset{{0, 2}}) {
          EXPECT_EQ(m.kind, move::accept) << with;  // accepts instead of shifting $end
        } else if (over != moves.end()) {
          ASSERT_EQ(m.kind, move::shift) << with;
          pair(over->second, m.to, with);
        } else if (reduction >= 0) {
          EXPECT_EQ(m.kind, move::reduce) << with;
          EXPECT_EQ(m.to, reduction) << with;
        } else {
          EXPECT_EQ(m.kind, move::fail) << with;
        }
      }
    }
    for (const auto& [symbol, target] : moves)
      if (isnonterminal(symbol))
        pair(target, grammar::gotostate(state, static_cast<grammar::nonterminal>(symbol)),
             where + "\nthe goto on " + symbolname(symbol));
  }
  // Every state number is one of the grammar's, but 3: the state after $end,
  // which the parser never enters since it accepts at the end instead.
  EXPECT_EQ(static_cast<int>(number.size()), grammar::nstates - 1);
  EXPECT_EQ(kernelof.count(3), 0u);
  for (const auto& [state, kernel] : kernelof) EXPECT_LT(state, grammar::nstates);
}

// A state number that the automaton does not have stops the process loudly
// instead of taking some other state's moves.
TEST(ParserDeathTest, ImpossibleStateAborts) {
  EXPECT_DEATH(grammar::step(3, grammar::notoken), "internal error: no moves in parser state 3");
  EXPECT_DEATH(grammar::step(grammar::nstates, IDENT), "parser state 37");
  EXPECT_DEATH(grammar::gotostate(4, grammar::actionlist), "no goto in parser state 4");
}

}  // namespace
