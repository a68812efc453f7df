// The layout warnings.  The detectors read the marks of the measured drawing
// as the measuring pen hands them over, each with its kind and row; the
// model checks walk the model.
#include "checklayout.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checktrace.h"
#include "draw.h"
#include "text.h"

namespace {

// The detectors read the marks of the measured drawing, each with its kind
// and row; the model checks walk the model.
class layout {
 public:
  static void onmark(const ::mark& m, void* context) { static_cast<layout*>(context)->mark(m); }

  layout(const inkbox& box, spacing* r) : headbox(box), room(r) {}

  void warn() {
    positions();
    for (const growth& g : marks) pagegrows(g, headbox);
    for (const labelpast& l : pasts) arrowlabel(l);
    for (const crossing& c : crossings) acrosslifeline(c);
    for (const auto& [text, loop] : loophits) loopcollision(text, loop);
    // Room for two diagnostics and a note of every object, what the largest
    // descriptions give here.
    st.found.reserve(st.found.size() + 2 * static_cast<size_t>(nobjects));
    st.notes.reserve(st.notes.size() + static_cast<size_t>(nobjects));
    heads();
    actions();
    texts();
  }

 private:
  // One cause of a page that grows, with the extreme ink of its marks.
  struct growth {
    markorigin from;
    const char* text;  // the label, when the extreme mark is one
    inkbox ink;
  };
  const inkbox headbox;       // the box of the head boxes and rows
  spacing* room;              // for --fix, or null
  std::vector<growth> marks;  // past `heads`, in the order their first marks come
  // Which growth a mark adds to: its row or column, free text and text.
  struct causekey {
    const void *act, *obj, *freetext, *text;
    bool operator==(const causekey&) const = default;
  };
  struct causehash {
    size_t operator()(const causekey& k) const {
      const std::hash<const void*> h;
      return h(k.act) ^ (h(k.obj) * 31) ^ (h(k.freetext) * 131) ^ (h(k.text) * 1031);
    }
  };
  std::unordered_map<causekey, size_t, causehash> causes;
  std::vector<size_t> declat;                     // each column's declared name
  std::unordered_map<const void*, size_t> where;  // record or text to offset
  int lookups = 0;                                // made without `where`

  void mark(const ::mark& m) {
    const inkbox& ink = m.ink;
    const char* text = m.text;
    if (m.from.act && m.from.act->call) {
      arrowmark(m);
      loopmark(m);
    }
    if (!passes(ink, headbox)) return;  // most marks: only page growth is left to see
    const auto [it, fresh] =
        causes.try_emplace({m.from.act, m.from.obj, m.from.text, text}, marks.size());
    if (fresh)
      marks.push_back({m.from, text, ink});
    else
      grow(marks[it->second].ink, ink);
  }

  // A label that runs past the tip of its arrow, over the target's bar.
  struct labelpast {
    const object *source, *target;  // source null: the margin
    const char* text;
    coord past;  // points beyond the tip
  };
  std::vector<labelpast> pasts;
  inkbox lasthead = noink;  // the row's last arrowhead
  const action* headof = nullptr;

  // Self-call loops, row by row: a
  // label whose ink runs into the loop of its own row or of the row above
  // by more than a point across and half a line's width up or down.  The
  // tenth of a point of descenders on the loop line below is how every
  // self-call label stands, and no fault.
  struct loopline {
    inkbox ink;
    const action* act;
  };
  std::vector<loopline> looprow, loopabove;  // this row's loop, the row above's
  coord rowtop = 0;
  std::vector<std::pair<const char*, const action*>> loophits;  // label, loop

  void loopmark(const ::mark& m) {
    const inkbox& ink = m.ink;
    const char* text = m.text;
    if (m.row != rowtop) {
      loopabove.swap(looprow);
      looprow.clear();
      rowtop = m.row;
    }
    const bool self = !m.from.act->isdelete && m.from.caller == m.from.obj;
    if (m.kind != TEXT) {
      if (self) looprow.push_back({ink, m.from.act});
      return;
    }
    constexpr milli tolerance = permille;
    for (const auto* row : {&looprow, &loopabove})
      for (const loopline& l : *row) {
        const milli w = std::min(ink.urx, l.ink.urx) - std::max(ink.llx, l.ink.llx);
        const milli h = std::min(ink.ury, l.ink.ury) - std::max(ink.lly, l.ink.lly);
        if (w > tolerance && 2 * h > tolerance) {
          loophits.emplace_back(text, l.act);
          return;
        }
      }
  }

  void loopcollision(const char* text, const action* loop) {
    diagnostic d{at(text),
                 "warning",
                 "label-into-loop",
                 "the label " + quoted(text) + " runs into the self-call loop of " +
                     named(loop->call->obj) + "; a spacer '&' before its call makes room",
                 {}};
    d.notes.push_back({at(loop->call), "the self-call whose loop it is"});
    keep(d);
  }

  // A row draws its arrow, then its label.
  void arrowmark(const ::mark& m) {
    const inkbox& ink = m.ink;
    const char* text = m.text;
    if (m.kind == ARROWHEAD) {
      lasthead = ink;
      headof = m.from.act;
      return;
    }
    if (m.kind != TEXT) return;
    if (m.from.caller == m.from.obj) return loopacross(m);
    if (headof != m.from.act) return;  // no arrow
    headof = nullptr;
    // The label stands beside its arrow's source: the caller in a call or
    // delete row, the callee in a return row.
    const action* a = m.from.act;
    const bool back = !a->isdelete && text == a->retlabel && text != a->call->label;
    const object* source = back ? m.from.obj : m.from.caller;
    const object* target = back ? m.from.caller : m.from.obj;
    if (!target) return;  // the margin has no lifeline to cross
    const coord from = source ? source->x : 0;
    const bool rightward = from < target->x;
    const milli past = rightward ? ink.urx - lasthead.urx : lasthead.llx - ink.llx;
    if (past > 0) pasts.push_back({source, target, text, pointsup(past)});
    // The label runs from its source, the arrowhead stands at the target:
    // the gap between them must grow by `past` (or may shrink by as much).
    if (room && (rightward ? true : source != nullptr)) {
      const coord gap = rightward ? target->x - from : from - target->x;
      room->gaps.push_back(
          {rightward ? source : target, rightward ? target : source, gap + pointsup(past)});
    }
  }

  // A self-call's label beside its loop, across the lifeline or bar of an
  // object to the right, as the drawing has it in this row: the nearest
  // such object that exists here.
  struct crossing {
    const char* text;
    const object* over;
    coord past;  // how far the label reaches beyond that column's left edge
  };
  std::vector<crossing> crossings;

  void loopacross(const ::mark& m) {
    const inkbox& ink = m.ink;
    const object* self = m.from.obj;
    const object *nearest = nullptr, *next = nullptr;  // crossed; to the right at all
    for (int i = 0; i < nobjects; ++i) {
      const object* u = objarray[i];
      if (u == self || u->x <= self->x || u->state == ABSENT) continue;
      if (!next || u->x < next->x) next = u;
      if (milli{u->x - barwidth / 2} * permille >= ink.urx) continue;
      if (!nearest || u->x < nearest->x) nearest = u;
    }
    if (nearest)
      crossings.push_back(
          {m.text, nearest, pointsup(ink.urx - milli{nearest->x - barwidth / 2} * permille)});
    // Clear of the next lifeline: its bar's left edge at or past the ink.
    if (room && next)
      room->gaps.push_back({self, next, pointsup(ink.urx) + barwidth / 2 - self->x});
  }

  void acrosslifeline(const crossing& c) {
    add(at(c.text), "self-call-crosses",
        "the label " + quoted(c.text) + " runs " + std::to_string(c.past) +
            " points across the lifeline of " + named(c.over) + "; move " + nameof(c.over) +
            " to x " + std::to_string(c.over->x + c.past) + " or more");
    fixlast(c.over, false, c.over->x + c.past);
  }

  // The fix moves the object on the right further right.
  void arrowlabel(const labelpast& l) {
    const object *source = l.source, *target = l.target;
    const coord past = l.past;
    const bool rightward = (source ? source->x : 0) < target->x;
    const object* moved = rightward ? target : source;
    const coord from = source ? source->x : 0,
                gap = rightward ? target->x - from : from - target->x;
    std::string fix;
    if (moved)
      fix = "; a gap of " + std::to_string(gap + past) + " points between " +
            (source ? named(source) : std::string("the margin")) + " and " + named(target) +
            " fits it (now " + std::to_string(gap) + "): move " + nameof(moved) + " to x " +
            std::to_string(moved->x + past) + " or more";
    add(at(l.text), "label-past-arrow",
        "the label " + quoted(l.text) + " runs " + std::to_string(past) +
            " points past the end of its arrow, across the lifeline of " + named(target) + fix);
    if (moved) fixlast(moved, false, moved->x + past);
  }

  // Declarations by column, which the measured drawing has numbered.  The
  // trace's list of them is not needed again: its room goes to the findings.
  void positions() {
    declat.assign(static_cast<size_t>(nobjects), 0);
    for (const auto& d : tr.decls) declat[static_cast<size_t>(d.first->index)] = d.second;
    std::vector<std::pair<const object*, size_t>>().swap(tr.decls);
  }

  // The objects in the order they are declared, the order of their
  // findings' places: the column table holds them last declared first.
  template <typename fn>
  static void indeclared(fn visit) {
    for (int i = nobjects; i-- > 0;) visit(objarray[i]);
  }

  size_t at(const object* o) { return declat[static_cast<size_t>(o->index)]; }

  // A call record or a text: looked up only for a diagnostic about it.  The
  // first few are searched for in the lists; a table of all of them pays
  // only for many.
  size_t at(const void* p) {
    if (where.empty() && lookups < 16) {
      ++lookups;
      for (const auto& c : tr.calls)
        if (c.first == p) return c.second;
      for (const auto& t : tr.strings)
        if (t.first == p) return t.second;
      return 0;
    }
    if (where.empty()) {
      where.reserve(tr.calls.size() + tr.strings.size());
      for (const auto& c : tr.calls) where.emplace(c.first, c.second);
      for (const auto& t : tr.strings) where.emplace(t.first, t.second);
    }
    const auto it = where.find(p);
    return it == where.end() ? 0 : it->second;
  }

  void add(size_t offset, const char* code, std::string_view text) {
    addfound(offset, "warning", code, text);
  }

  // The object with the largest x: the one to widen when a mark passes the
  // right edge, since it needs the least.
  static const object* rightmost() {
    const object* r = nullptr;
    for (const object* o = diagram->objects; o; o = o->next)
      if (!r || o->x > r->x || (o->x == r->x && o->width > r->width)) r = o;
    return r;
  }

  void pagegrows(const growth& g, const inkbox& box) {
    {
      const inkbox& ink = g.ink;
      auto points = [](milli m) {
        const coord n = pointsup(m);
        return std::to_string(n) + (n == 1 ? " point" : " points");
      };
      std::string what;
      size_t offset = 0;
      if (g.from.text) {
        what = "the free text " + quoted(g.from.text->text);
        offset = at(g.from.text->text);
      } else if (!g.from.act) {
        what = (g.text ? "the head label of " : "the head box of ") + named(g.from.obj);
        offset = at(g.from.obj);
      } else if (g.text) {
        what = "the label " + quoted(g.text);
        offset = at(g.text);
      } else if (g.from.act->call && !g.from.act->isdelete && g.from.caller == g.from.obj) {
        what = "the self-call loop of " + named(g.from.obj);
        offset = at(g.from.act->call);
      } else {
        what = "the row of " + named(g.from.obj);
        offset = at(g.from.act->call);
      }
      std::string side, fix;
      const object* mend = nullptr;               // the number that mends it
      std::vector<std::pair<bool, coord>> moves;  // or those of a free text: y?, value
      bool width = false;
      coord value = 0;
      if (g.from.text) {
        freetextfix(*g.from.text, ink, box, side, fix, moves);
      } else if (ink.llx < box.llx) {
        side = points(box.llx - ink.llx) + " left of the page";
        // The mark moves right with the object it stands beside.
        const object* o = g.from.obj;
        if (g.text && g.from.act && g.text == g.from.act->call->label && g.from.caller)
          o = g.from.caller;  // a call's label stands beside its caller
        if (o) {
          mend = o;
          value = o->x + pointsup(box.llx - ink.llx);
          fix = "; move " + nameof(o) + " to x " + std::to_string(value) + " or more";
        }
      } else if (ink.urx > box.urx) {
        side = points(ink.urx - box.urx) + " past the right edge of the head boxes";
        const object* r = rightmost();
        if (r) {
          mend = r;
          width = true;
          value = 2 * (pointsup(ink.urx) - 1 - r->x);
          fix = "; give " + nameof(r) + " a width of at least " + std::to_string(value);
        }
      } else if (ink.lly < box.lly) {
        side = points(box.lly - ink.lly) + " below the page";
      } else {
        side = points(ink.ury - box.ury) + " above the page";
      }
      add(offset, "page-grows",
          "page grows: " + what + (g.from.text ? " lies " : " reaches ") + side + fix);
      if (mend) fixlast(mend, width, value);
      for (const auto& [y, v] : moves) fixtextlast(g.from.text->text, y, v);
    }
  }

  // Where a free text fits: the range of x and of y that keeps its ink in.
  static void freetextfix(const freetext& t, const inkbox& ink, const inkbox& box,
                          std::string& side, std::string& fix,
                          std::vector<std::pair<bool, coord>>& moves) {
    const coord xlo = t.x + pointsup(box.llx - ink.llx), xhi = t.x - pointsup(ink.urx - box.urx);
    const coord ylo = t.y + pointsup(box.lly - ink.lly), yhi = t.y - pointsup(ink.ury - box.ury);
    side = "outside the page";
    auto range = [&moves](const char* axis, coord v, coord lo, coord hi) -> std::string {
      if (lo > hi)
        return std::string("it is too ") + (*axis == 'x' ? "wide" : "tall") + " for the page";
      if (v < lo || v > hi) moves.emplace_back(*axis == 'y', v < lo ? lo : hi);
      if (v < lo) return "move it to " + std::string(axis) + " " + std::to_string(lo) + " or more";
      if (v > hi) return "move it to " + std::string(axis) + " " + std::to_string(hi) + " or less";
      return "";
    };
    std::string fx = range("x", t.x, xlo, xhi), fy = range("y", t.y, ylo, yhi);
    fix = fx.empty() ? fy : fy.empty() ? fx : fx + ", and " + fy;
    if (!fix.empty()) fix = "; " + fix;
  }

  // The texts of the findings kept as numbers, each from one number.
  // A label `k.from` points wide fits a width two more, a point of air on
  // either side.
  static void labelwide(lineblock& out, const kept& k) {
    out.write("the label of '", cutname{k.obj->name}, "' is ", static_cast<long long>(k.from),
              " points wide, wider than its head box; give ", cutname{k.obj->name},
              " a width of at least ", static_cast<long long>(k.from) + 2);
  }
  // Moved by the overlap `k.from`, the box's left edge meets the other's
  // right one.
  static void overlap(lineblock& out, const kept& k) {
    out.write("the head boxes of '", cutname{st.notes[k.firstnote].obj->name}, "' and '",
              cutname{k.obj->name}, "' overlap by ", static_cast<long long>(k.from),
              " points; move ", cutname{k.obj->name}, " to x ",
              static_cast<long long>(k.obj->x + static_cast<coord>(k.from)), " or more");
  }
  static void headdeclared(lineblock& out, const keptnote& n) {
    out.write("the head box of '", cutname{n.obj->name}, "' is declared here");
  }
  static void unmentioned(lineblock& out, const kept& k) {
    out.write('\'', cutname{k.obj->name}, "' is declared but no action mentions it");
  }

  // Head boxes along the top that overlap, and head labels wider than their
  // boxes.
  void heads() {
    std::vector<const object*> top;
    top.reserve(static_cast<size_t>(nobjects));
    indeclared([&](const object* o) {
      if (o->state != ABSENT) top.push_back(o);
      const milli w = textwidth(showntext(o->label));  // never below 0
      constexpr milli air = 2 * permille;              // a point of air on either side
      const coord fits = pointsup(w + air);
      if (room) room->widths.emplace_back(o, fits);
      if (w + air > milli{o->width} * permille) {
        keepnumbers(at(o), "warning", "head-label-wide", labelwide, o,
                    static_cast<size_t>(pointsup(w)));
        fixlast(o, true, fits);
      }
    });
    // By x, and of two at one x the one declared later first (the order of
    // the object list), so that the one declared later is the one to move.
    const auto byx = [](const object* a, const object* b) {
      return a->x != b->x ? a->x < b->x : a->index < b->index;
    };
    if (!std::is_sorted(top.begin(), top.end(), byx)) std::sort(top.begin(), top.end(), byx);
    for (size_t i = 1; i < top.size(); ++i) {
      const object *a = top[i - 1], *b = top[i];
      const coord right = coord{a->x} + a->width / 2, left = coord{b->x} - b->width / 2;
      if (right <= left) continue;
      keepnumbers(at(b), "warning", "heads-overlap", overlap, b, static_cast<size_t>(right - left),
                  headdeclared);
      addnote(at(a), a);
      fixlast(b, false, right + b->width / 2);
    }
  }

  void labeltext(const char* text) {
    if (!text || !*text) return;
    const size_t n = std::strlen(text);
    if (std::memchr(text, '\n', n))
      add(at(text), "label-line-feed",
          "the label holds a line feed, which prints as a gap, not as a new line; "
          "keep labels to one line");
    if (!hashighbyte(text, n)) return;  // plain ASCII shows as written
    const std::string_view shown = showntext(text, n, true);
    const auto asked = std::count(text, text + n, '?');
    const auto printed = std::count(shown.begin(), shown.end(), '?');
    if (printed > asked)
      add(at(text), "unshowable-letters",
          std::to_string(printed - asked) + (printed - asked == 1 ? " character" : " characters") +
              " of the label cannot be shown in the drawing's font and will print as "
              "'?'");
  }

  void texts() {
    indeclared([&](const object* o) { labeltext(o->label); });
    for (const freetext* t = diagram->texts; t; t = t->next) labeltext(t->text);
  }

  // The actions in written order: deletes of objects that are executing a
  // call, plain calls of deleted objects, labels, and objects never named.
  void actions() {
    std::unordered_map<const object*, const action*> deleted;  // by the delete
    std::vector<bool> mentioned(static_cast<size_t>(nobjects));
    std::vector<const action*> open;  // calls whose bodies are being walked
    const action* a = diagram->actions;
    for (;;) {
      for (; a; a = a->next) {
        if (!a->call) continue;
        const object* o = a->call->obj;
        mentioned[static_cast<size_t>(o->index)] = true;
        labeltext(a->call->label);
        if (a->isdelete) {
          deletedwhilecalled(a, open);
          deleted[o] = a;
          continue;
        }
        labeltext(a->retlabel);
        const auto gone = deleted.find(o);
        if (gone != deleted.end()) {
          if (!a->call->create) callofdeleted(a, gone->second);
          deleted.erase(gone);
        }
        open.push_back(a);
        break;
      }
      if (a) {
        a = a->body;
        continue;
      }
      if (open.empty()) break;
      a = open.back()->next;
      open.pop_back();
    }
    indeclared([&](const object* o) {
      if (!mentioned[static_cast<size_t>(o->index)])
        keepnumbers(at(o), "note", "unmentioned", unmentioned, o, 0);
    });
  }

  void deletedwhilecalled(const action* del, const std::vector<const action*>& open) {
    const object* o = del->call->obj;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if ((*it)->call->obj == o) {
        diagnostic d{at(del->call),
                     "warning",
                     "deleted-while-executing",
                     named(o) +
                         " is deleted while it executes a call; its lifeline comes "
                         "back when that call returns",
                     {}};
        d.notes.push_back({at((*it)->call), "the call that " + named(o) + " executes"});
        keep(d);
        return;
      }
  }

  void callofdeleted(const action* a, const action* del) {
    const object* o = a->call->obj;
    diagnostic d{at(a->call),
                 "warning",
                 "call-of-deleted",
                 named(o) +
                     " was deleted, so this plain call draws it as a new creation; write '*" +
                     nameof(o) + "' to create it again",
                 {}};
    d.notes.push_back({at(del->call), named(o) + " is deleted here"});
    keep(d);
  }
};

}  // namespace

coord pointsup(milli m) { return m <= 0 ? -((-m) / permille) : (m + permille - 1) / permille; }

const action* checklayout(spacing* room, bool& stopped) {
  layout lay(headsbox(), room);
  const pagebox page = measurepage(layout::onmark, &lay, true);
  stopped = page.stopped;
  if (page.stopped) return page.stoppedat;
  lay.warn();
  return nullptr;
}
