// Diagram rendering.  The page is drawn in one pass from the top down; every
// row asks each column, in column order, for its piece of lifeline, then draws
// the row's arrow and label, then lowers `curry`.
//
// The pass is written once, over a pen `P` chosen when it is compiled: its
// static functions are the primitives, and `P::measures` tells the measuring
// pen from a printing one.  Each way in which the measuring run differs is
// one `if constexpr (P::measures)` below; HACKING.md lists them.
#include "draw.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "eps.h"
#include "ink.h"
#include "rows.h"
#include "svg.h"

object** objarray;
int nobjects;
coord curry;

namespace {

// A call whose return row is still to come, with the caller around it.
struct opencall {
  const action* call;
  object* caller;
};
// The drawing's stack of open calls; `drawwith` gives it its largest size
// before the document begins.
std::vector<opencall> opencalls;  // not `open`: that is POSIX open() where <fcntl.h> is seen

// Halves and quarters truncate, and are taken of whole products.
constexpr coord halfbar = barwidth / 2;
constexpr coord halfrow = eventheight / 2;

// True once a measuring run has come to the row where the drawing stops; a
// printing run ends the process there instead.
template <class P>
inline bool stopped() {
  if constexpr (P::measures)
    return measuring->stopped;
  else
    return false;
}

// What the marks drawn next belong to, which only the measuring pen tells.
template <class P>
inline void origin(const action* a, const object* o, const object* caller) {
  if constexpr (P::measures) markfrom = {a, o, caller, nullptr};
}

// Right edge of the innermost of n nested bars, or any multiple of a half bar.
inline coord halfbars(coord x, coord n) { return x + (n * barwidth) / 2; }

// The outline of n nested bars from y1 down to y2: the left side of every bar
// and the right side of the innermost one; the others fall inside the next.
template <class P>
void barsides(coord x, coord n, coord y1, coord y2) {
  if constexpr (requires { P::d_barsides(x, n, y1, y2); })
    if (P::d_barsides(x, n, y1, y2)) return;  // a pen that keeps the outline's lines itself
  P::d_solid(x - halfbar, y1, x - halfbar, y2);
  if constexpr (!P::measures)  // the inner sides lie between the outer two
    for (coord i = 1; i <= n - 1; ++i) P::d_solid(halfbars(x, i - 1), y1, halfbars(x, i - 1), y2);
  P::d_solid(halfbars(x, n), y1, halfbars(x, n), y2);
}

// The ink of the four sides of the head box of `o` with its top at t, half a
// point to either side of them; a box of no width has no top and bottom
// lines, and its sides end at their ends.
inkbox headboxink(const object* o, coord t) {
  const coord hw = o->width / 2, l = o->x - hw, r = o->x + hw, b = t - objheight;
  const milli across = permille / 2, ends = l < r ? across : 0;
  return {l * permille - across, b * permille - ends, r * permille + across, t * permille + ends};
}

// Where the head label of a head box with its bottom at b stands.
inline coord headlabely(coord b) { return b + textspacing + 3; }

// While measuring: true when the head box of `o` in the top row and its
// label surely lie inside the box known already; they are then measured.
bool headsurelyinside(const object* o) {
  return !passes(headboxink(o, curry), measuring->inside) &&
         textsurelyinside(o->label, o->x, headlabely(curry - objheight), HEADLABEL);
}

}  // namespace

// The pass itself, one template for every pen; the functions that draw.h
// names are its printing instances, defined after it.
namespace pass {

template <class P>
void drawobjhead(object* o, coord offset) {
  const coord t = curry + offset, hw = o->width / 2;
  const coord l = o->x - hw, r = o->x + hw, b = t - objheight;
  if constexpr (P::measures) {  // the four sides as one mark: a page has many heads
    P::d_headbox(headboxink(o, t));
  } else {
    P::d_solid(l, t, r, t);
    P::d_solid(r, t, r, b);
    P::d_solid(r, b, l, b);
    P::d_solid(l, b, l, t);
  }
  P::d_textcul(o->x, headlabely(b), o->label);
}

template <class P>
void drawobjstate(object* o, coord h) {
  const coord x = o->x, y = curry;
  switch (o->state) {
    case IDLE: P::d_dotted(x, y, x, y - h); return;
    case ACTIVE: barsides<P>(x, o->depth, y, y - h); return;
    case ABSENT: return;
    case CREATED:  // the new head box covers this row
      o->state = BARPENDING;
      return;
    case BARPENDING:  // the bar starts at the bottom edge of the head box
      o->state = ACTIVE;
      P::d_solid(x - halfbar, y - objheight + eventheight, x - halfbar, y - h);
      P::d_solid(x + halfbar, y - objheight + eventheight, x + halfbar, y - h);
      return;
  }
  std::fputs("unimplemented state\n", stderr);
}

template <class P>
void drawgetcalled(object* o) {
  const coord x = o->x, y = curry;
  switch (o->state) {
    case IDLE:
      o->state = ACTIVE;
      o->depth = 1;
      P::d_dotted(x, y, x, y - halfrow);
      P::d_solid(x - halfbar, y - halfrow, x + halfbar, y - halfrow);
      P::d_solid(x - halfbar, y - halfrow, x - halfbar, y - eventheight);
      P::d_solid(x + halfbar, y - halfrow, x + halfbar, y - eventheight);
      return;
    case ACTIVE: {
      barsides<P>(x, o->depth, y, y - halfrow);
      const coord n = ++o->depth;
      barsides<P>(x, n, y - halfrow, y - eventheight);
      P::d_solid(halfbars(x, n) - barwidth, y - halfrow, halfbars(x, n), y - halfrow);
      return;
    }
    case ABSENT:  // the creation: a head box from the middle of the row down
      o->state = CREATED;
      o->depth = 1;
      o->justcreated = 1;
      drawobjhead<P>(o, (-eventheight) / 2);
      return;
  }
  if constexpr (P::measures) {  // the drawing stops here; so does its measurement
    measuring->stopped = true;
    measuring->stoppedat = markfrom.act;
  } else {
    std::fprintf(stderr, "unimplemented state change\n%d\n", o->state);
    P::outflush();  // the document so far stays, without its trailer
    std::exit(3);
  }
}

template <class P>
void drawreturnage(object* o) {
  const coord x = o->x, y = curry;
  const coord d = o->depth--;
  if (d == 1) {  // the last activation ends
    o->state = IDLE;
    P::d_solid(x - halfbar, y, x - halfbar, y - halfrow);
    P::d_solid(x + halfbar, y, x + halfbar, y - halfrow);
    P::d_solid(x - halfbar, y - halfrow, x + halfbar, y - halfrow);
    P::d_dotted(x, y - halfrow, x, y - eventheight);
    return;
  }
  barsides<P>(x, d, y, y - halfrow);
  barsides<P>(x, d - 1, y - halfrow, y - eventheight);
  P::d_solid(halfbars(x, d) - barwidth, y - halfrow, halfbars(x, d), y - halfrow);
}

template <class P>
void drawgetdeleted(object* o) {
  const coord x = o->x, y = curry;
  P::d_dotted(x, y, x, y - halfrow);
  P::d_extinction(x, y - halfrow);
  o->state = ABSENT;
}

template <class P>
void drawarrow(object* from, object* to, arrowkind kind, modeltext label) {
  object margin{};  // stands in for the missing caller of a top-level action
  margin.x = 0;
  margin.depth = 1;
  if (!from) from = &margin;
  if (!to) to = &margin;
  coord h = halfbar;  // a call's tip stops at the bar, or at a new head box
  if (to->justcreated) {
    to->justcreated = 0;
    h = to->width / 2;
  }
  const coord y = curry - halfrow;
  const bool rightward = from->x < to->x;
  const coord start = rightward ? halfbars(from->x, from->depth) : from->x - halfbar;
  if (kind == CALLARROW) {
    const coord tip = rightward ? to->x - h : to->x + h * to->depth;
    P::d_solidarrow(start, y, tip, y);
  } else {
    const coord tip = rightward ? to->x - halfbar : halfbars(to->x, to->depth);
    P::d_dottedarrow(start, y, tip, y);
  }
  if (rightward)
    P::d_textlj(halfbars(from->x, from->depth + 1), y + textspacing, label);
  else
    P::d_textrj(from->x - barwidth, y + textspacing, label);
}

// A self-call's call row: out of the enclosing bar, down, and back into the
// new inner one; D is the depth of the new activation.
template <class P>
void callloop(object* o, modeltext label) {
  const coord x = o->x, d = o->depth, top = curry;
  const coord y1 = top - eventheight / 4, y2 = top - halfrow, out = halfbars(x, d + 3);
  P::d_solid(halfbars(x, d - 1), y1, out, y1);
  P::d_solid(out, y1, out, y2);
  P::d_solidarrow(out, y2, halfbars(x, d), y2);
  P::d_textlj(halfbars(x, d), y1 + textspacing, label);
}

// A self-call's return row: dotted, out of the ended bar and back into the
// enclosing one; d is the depth after the return.
template <class P>
void returnloop(object* o, modeltext label) {
  const coord x = o->x, d = o->depth, top = curry;
  const coord y1 = top - halfrow, y2 = top - (3 * eventheight) / 4, out = halfbars(x, d + 4);
  P::d_dotted(halfbars(x, d + 1), y1, out, y1);
  P::d_dotted(out, y1, out, y2);
  P::d_dottedarrow(out, y2, halfbars(x, d), y2);
  P::d_textlj(halfbars(x, d + 2), y1 + textspacing, label);
}

// Objects whose column changes by itself from row to row: those whose head
// box a creation has just drawn (CREATED, then BARPENDING).  Kept only while
// measuring.
std::vector<object*> pending;

// A measuring run visits, in each row, only the object the row concerns and
// the pending ones.  Every other column draws what an earlier row drew in
// that column across the same x, and all rows lie inside the box already,
// so its marks cannot grow the box.  The pending ones come in column order
// around the target, since the drawing may stop at the target.
template <class P>
void measuredlifelines(object* target, void (*transition)(object*), coord h) {
  const int at = target ? target->index : nobjects;
  for (object* o : pending)
    if (o != target && o->index < at)
      origin<P>(markfrom.act, o, markfrom.caller), drawobjstate<P>(o, h);
  if (target) {
    origin<P>(markfrom.act, target, markfrom.caller);
    transition(target);
    if (measuring->stopped) return;
  }
  for (object* o : pending)
    if (o != target && o->index > at)
      origin<P>(markfrom.act, o, markfrom.caller), drawobjstate<P>(o, h);
  std::erase_if(pending,
                [](const object* o) { return o->state != CREATED && o->state != BARPENDING; });
  if (target && target->state == CREATED) pending.push_back(target);
  origin<P>(markfrom.act, target, markfrom.caller);
}

// The columns from `from` to `to` in a row that does not concern them, for a
// pen that prints runs of them itself: it prints up to a column it cannot,
// which is drawn here.
template <class P>
void passingcolumns(int from, int to, coord h) {
  if (!P::templated(from, to)) {
    for (; from < to; ++from) drawobjstate<P>(objarray[from], h);
    return;
  }
  while (from < to) {
    from = P::d_passing(from, to, h);
    if (from < to) drawobjstate<P>(objarray[from++], h);
  }
}

// One row's lifelines: the transition for the object the row concerns, at
// its own place in column order, and a passing row for every other object.
template <class P>
void lifelines(object* target, void (*transition)(object*), coord h) {
  if constexpr (P::measures) {
    measuredlifelines<P>(target, transition, h);
  } else if constexpr (requires { P::d_passing(0, 0, h); }) {
    const int at = target ? target->index : nobjects;
    passingcolumns<P>(0, at, h);
    if (target) transition(target);
    passingcolumns<P>(at + 1, nobjects, h);
  } else {
    for (int i = 0; i < nobjects; ++i) {
      object* o = objarray[i];
      if (o == target)
        transition(o);
      else
        drawobjstate<P>(o, h);
    }
  }
}

template <class P>
void drawreturnrow(const action* a, object* caller) {
  object* callee = a->call->obj;
  origin<P>(a, callee, caller);
  lifelines<P>(callee, drawreturnage<P>, eventheight);
  if (!caller) {
    if (*a->retlabel) drawarrow<P>(callee, nullptr, RETURNARROW, a->retlabel);
  } else if (caller == callee) {
    returnloop<P>(callee, a->retlabel);
  } else {
    drawarrow<P>(callee, caller, RETURNARROW, a->retlabel);
  }
  curry -= eventheight;
}

// The rows an action draws before any body: a spacer row, a delete row, or
// a call's call row.  True for a call, whose body and return row follow.
template <class P>
bool drawaction(const action* a, object* caller) {
  if (!a->call) {  // spacer
    origin<P>(a, nullptr, caller);
    lifelines<P>(nullptr, nullptr, halfrow);
    curry -= halfrow;
    return false;
  }
  object* target = a->call->obj;
  const modeltext label = a->call->label;
  origin<P>(a, target, caller);
  if (a->isdelete) {
    lifelines<P>(target, drawgetdeleted<P>, eventheight);
    if (*label) drawarrow<P>(caller, target, CALLARROW, label);
    curry -= eventheight;
    return false;
  }
  lifelines<P>(target, drawgetcalled<P>, eventheight);
  if (stopped<P>()) [[unlikely]]
    return false;
  if (!caller) {
    if (*label) drawarrow<P>(nullptr, target, CALLARROW, label);
  } else if (caller == target) {
    callloop<P>(target, label);
  } else {
    drawarrow<P>(caller, target, CALLARROW, label);
  }
  curry -= eventheight;
  return true;
}

// Walks the calls with a stack of its own rather than by recursion, so that
// nesting as deep as the parser accepts cannot exhaust the machine stack.
template <class P>
void drawactions(action* list, object* caller) {
  opencalls.clear();
  const action* a = list;
  for (;;) {
    while (a) {
      if (drawaction<P>(a, caller)) {
        opencalls.push_back({a, caller});
        caller = a->call->obj;  // the callee calls what its body holds
        a = a->body;
      } else {
        if (stopped<P>()) [[unlikely]]
          return;
        a = a->next;
      }
    }
    if (opencalls.empty()) return;
    const opencall c = opencalls.back();
    opencalls.pop_back();
    caller = c.caller;
    drawreturnrow<P>(c.call, caller);
    a = c.call->next;
  }
}

// Everything below the prologue but the trailer, from the top of a page of
// height h.
template <class P>
void drawpage(coord h) {
  static std::vector<object*> columns;  // the column table, for every run
  curry = h;
  nobjects = 0;
  for (object* o = diagram->objects; o; o = o->next) {
    ++nobjects;
    if (o->state == ABSENT) continue;
    if constexpr (P::measures)
      if (headsurelyinside(o)) continue;  // most heads of a wide page
    origin<P>(nullptr, o, nullptr);
    drawobjhead<P>(o, 0);
  }
  curry -= objheight;
  columns.assign(static_cast<size_t>(nobjects), nullptr);
  objarray = columns.data();
  int i = 0;
  for (object* o = diagram->objects; o; o = o->next, ++i) {
    o->index = i;
    objarray[i] = o;
    // A lifeline that starts here lies within its head box's x; measuring
    // passes over it.
    if constexpr (!P::measures) drawobjstate<P>(o, halfrow);
  }
  curry -= halfrow;
  drawactions<P>(diagram->actions, nullptr);
  if (stopped<P>()) return;  // the drawing ends in that row
  for (const freetext* t = diagram->texts; t; t = t->next) {
    if constexpr (P::measures) markfrom = {nullptr, nullptr, nullptr, t};
    P::d_textlj(t->x, t->y, t->text);
  }
}

}  // namespace pass

void drawobjhead(object* o, coord offset) { pass::drawobjhead<eps>(o, offset); }
void drawobjstate(object* o, coord h) { pass::drawobjstate<eps>(o, h); }
void drawgetcalled(object* o) { pass::drawgetcalled<eps>(o); }
void drawreturnage(object* o) { pass::drawreturnage<eps>(o); }
void drawgetdeleted(object* o) { pass::drawgetdeleted<eps>(o); }
void drawarrow(object* from, object* to, arrowkind kind, modeltext label) {
  pass::drawarrow<eps>(from, to, kind, label);
}
void drawactions(action* list, object* caller) { pass::drawactions<eps>(list, caller); }

void setinitialstates(const action* list) {
  walkactions(list, [](const action* a) {
    if (a->call && a->call->obj->state == undecided)
      a->call->obj->state = a->call->create ? ABSENT : IDLE;
  });
}

void recincheight(coord& total, const action* list) {
  walkactions(list, [&total](const action* a) {
    if (!a->call)
      total += halfrow;
    else if (a->isdelete)
      total += eventheight;
    else
      total += 2 * eventheight;  // its call row and its return row
  });
}

namespace {

// Fills in the default widths; the largest x + width / 2, at least 0.
coord pagewidth() {
  coord w = 0;
  for (object* o = diagram->objects; o; o = o->next) {
    if (o->width == 0) o->width = defobjwidth;
    w = std::max(w, o->x + coord{o->width / 2});
  }
  return w;
}

coord pageheight() {
  coord h = halfrow + objheight;
  recincheight(h, diagram->actions);
  return h;
}

// Calls f for every text of the description.
template <class F>
void eachtext(F f) {
  for (const object* o = diagram->objects; o; o = o->next) f(o->label);
  for (const freetext* t = diagram->texts; t; t = t->next) f(t->text);
  walkactions(diagram->actions, [&f](const action* a) {
    if (!a->call) return;
    f(a->call->label);
    if (!a->isdelete) f(a->retlabel);
  });
}

// True when any text of the description holds a byte above 0x7F: a walk of
// its own, for a measurement that stopped before it saw every text.
bool anyhighbyte() {
  bool high = false;
  eachtext([&high](modeltext text) { high = high || text.facts().high; });
  return high;
}

// From (0, 0) to one point beyond the rightmost head box and the top.
inkbox headsof(coord w, coord h) { return {0, 0, (w + 1) * permille, (h + 1) * permille}; }

}  // namespace

inkbox headsbox() { return headsof(pagewidth(), pageheight()); }

pagebox measurepage(void (*hook)(const mark&, void*), void* context, bool everymark) {
  const coord w = pagewidth(), h = pageheight();
  const inkbox heads = headsof(w, h);
  measurement m{
      everymark ? noink : heads, heads, false, false, nullptr, 0, hook, context, 0, 0, 0, 0};
  measurefrom(m);
  std::vector<int> states;  // each object's first state, in list order
  for (const object* o = diagram->objects; o; o = o->next) states.push_back(o->state);
  measuring = &m;
  pass::pending.clear();
  pass::drawpage<inkpen>(h);
  measuring = nullptr;
  markfrom = {};
  size_t k = 0;
  for (object* o = diagram->objects; o; o = o->next) {
    o->state = states[k++];
    o->depth = 0;
    o->justcreated = 0;
  }
  if (m.stopped && !m.highbytes) m.highbytes = anyhighbyte();
  return {heads, m.drawing, m.highbytes, m.stopped, m.stoppedat, m.longest, h};
}

// Takes what the drawing will allocate beyond the column table, which the
// measuring run has made: the stack of open calls at its largest and the
// pen's room for the longest text, which the measuring run has seen.  Then a
// run short of memory stops before the document begins instead of in its
// middle.
template <class P>
void drawwith(const pagebox& box) {
  opencalls.reserve(walkactions(diagram->actions, [](const action*) {}));
  P::textroom(box.longest);
  coord llx, lly, urx, ury;
  wholepoints(box.drawing, llx, lly, urx, ury);
  P::d_header(llx, lly, urx, ury, box.highbytes);
  pass::drawpage<P>(box.height);
  P::d_footer();
}

// The printing pens.
template void drawwith<eps>(const pagebox& box);
template void drawwith<rowpen>(const pagebox& box);
template void drawwith<svg>(const pagebox& box);

void draw() { drawwith<eps>(measurepage()); }
