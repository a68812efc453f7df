// The text alternative.  It is made from the model rather than the marks of
// the drawing: a reader needs to know who calls whom and with what, which
// the model says directly, in the order the rows draw it.
#include "describe.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "check.h"
#include "draw.h"
#include "lexer.h"
#include "parser.h"
#include "text.h"

using namespace std::literals;

namespace {

// Above this many steps (calls and returns, deletes) the text is a list.
constexpr size_t shortsteps = 8;
// Nesting deeper than this is indented no further, but numbered.
constexpr size_t deepest = 16;

void label(std::string& out, modeltext text) {
  if (!*text) return;
  out += ": ";
  appendshown(out, text, false);
}

// "c calls s", "s calls itself", "s is called" (from outside the drawing),
// and the same for creations.
void callwords(std::string& out, const action* a, const object* caller) {
  const object* o = a->call->obj;
  if (!caller) {
    out += o->name;
    out += a->call->create ? " is created" : " is called";
  } else if (caller == o) {
    out += o->name;
    out += a->call->create ? " creates itself" : " calls itself";
  } else {
    out += caller->name;
    out += a->call->create ? " creates " : " calls ";
    out += o->name;
  }
  label(out, a->call->label);
}

void returnwords(std::string& out, const action* a, const object* caller) {
  const object* o = a->call->obj;
  out += o->name;
  if (!caller)
    out += " returns";
  else if (caller == o)
    out += " returns to itself";
  else
    out += " returns to ", out += caller->name;
  label(out, a->retlabel);
}

void deletewords(std::string& out, const action* a, const object* caller) {
  const object* o = a->call->obj;
  if (!caller) {
    out += o->name;
    out += " is deleted";
  } else if (caller == o) {
    out += o->name;
    out += " deletes itself";
  } else {
    out += caller->name;
    out += " deletes ";
    out += o->name;
  }
  label(out, a->call->label);
}

// A description as long as all the labels together is written into memory
// it has just taken: asked for in huge pages, one fault maps 2 MB of it
// instead of 4 KB (mervik-svg on 26 MB of labels took 6,400 faults more than
// mervik).  Only the 2 MB pages that lie wholly inside the room can be
// huge; a kernel that declines changes nothing.
void askhugepages(std::string& out) {
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  if (out.capacity() < 2 * huge) return;
  const auto from = reinterpret_cast<std::uintptr_t>(out.data());
  const std::uintptr_t first = (from + huge - 1) & ~(huge - 1);
  const std::uintptr_t end = (from + out.capacity()) & ~(huge - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// One step, with the depth of the calls around it.
struct step {
  enum kind_t { CALLED, RETURNED, DELETED, STOPPED } kind;
  const action* act;
  const object* caller;
  size_t depth;
};

// The steps in the order the rows draw them, up to the call where the
// drawing stops.  Walked with a stack of its own, as deep as the parser nests.
std::vector<step> stepsof(const action* list, const action* stoppedat) {
  std::vector<step> out;
  struct opened {
    const action* call;
    const object* caller;
  };
  std::vector<opened> open;
  const object* caller = nullptr;
  const action* a = list;
  for (;;) {
    while (a) {
      if (!a->call) {  // a spacer only makes room
        a = a->next;
      } else if (a == stoppedat) {
        out.push_back({step::STOPPED, a, caller, open.size()});
        return out;
      } else if (a->isdelete) {
        out.push_back({step::DELETED, a, caller, open.size()});
        a = a->next;
      } else {
        out.push_back({step::CALLED, a, caller, open.size()});
        open.push_back({a, caller});
        caller = a->call->obj;
        a = a->body;
      }
    }
    if (open.empty()) return out;
    const opened c = open.back();
    open.pop_back();
    caller = c.caller;
    out.push_back({step::RETURNED, c.call, caller, open.size()});
    a = c.call->next;
  }
}

void stepwords(std::string& out, const step& s) {
  switch (s.kind) {
    case step::CALLED: callwords(out, s.act, s.caller); return;
    case step::RETURNED: returnwords(out, s.act, s.caller); return;
    case step::DELETED: deletewords(out, s.act, s.caller); return;
    case step::STOPPED:
      out += "the drawing stops unfinished at the next call, which ";
      out += s.act->call->obj->name;
      out += " cannot take so soon after its head box is drawn (";
      callwords(out, s.act, s.caller);
      out += ')';
      return;
  }
}

}  // namespace

std::vector<const object*> lefttoright(const diagraminfo& d) {
  std::vector<const object*> objs;
  if (nobjects > 0) objs.reserve(static_cast<size_t>(nobjects));  // a hint: the pass counted them
  for (const object* o = d.objects; o; o = o->next) objs.push_back(o);
  std::reverse(objs.begin(), objs.end());  // the list holds the last declared first
  const auto left = [](const object* p, const object* q) { return p->x < q->x; };
  if (!std::is_sorted(objs.begin(), objs.end(), left))  // mostly declared left to right
    std::stable_sort(objs.begin(), objs.end(), left);
  return objs;
}

namespace {

// Objects whose first mention is a creating call have no head box at the top.
std::vector<const object*> createdlater(const diagraminfo& d) {
  std::unordered_set<const object*> seen;
  std::vector<const object*> later;
  walkactions(d.actions, [&](const action* a) {
    if (!a->call || !seen.insert(a->call->obj).second) return;
    if (a->call->create) later.push_back(a->call->obj);
  });
  return later;
}

void objectwords(std::string& out, const object* o, bool later) {
  const size_t n = std::strlen(o->name);
  out.append(o->name, n);
  const bool named =
      *o->label && (o->label.length() != n || std::memcmp(o->label, o->name, n) != 0);
  if (named || later) {
    out += " ("sv;
    if (named) appendshown(out, o->label, false);
    if (named && later) out += ", ";
    if (later) out += "created later";
    out += ')';
  }
}

}  // namespace

std::string describe(const diagraminfo& d, const action* stoppedat) {
  textsink whole;
  describeinto(whole, d, lefttoright(d), stoppedat);
  return std::move(whole.text);
}

void describeinto(textsink& sink, const diagraminfo& d, const std::vector<const object*>& objs,
                  const action* stoppedat) {
  std::string& out = sink.text;
  out += "A sequence diagram";
  std::vector<const object*> later = createdlater(d);
  std::sort(later.begin(), later.end());  // to be looked up for every object
  const std::vector<step> steps = stepsof(d.actions, stoppedat);
  std::vector<const freetext*> texts;  // in written order; the list holds the last first
  if (!stoppedat)
    for (const freetext* t = d.texts; t; t = t->next)
      if (*t->text) texts.push_back(t);
  std::reverse(texts.begin(), texts.end());
  // Room for all of it, taken from the names' and labels' lengths: a long
  // text is then written once, rather than copied again at every doubling.
  // A sink that drains holds a piece at a time.
  if (!sink.drain) {
    size_t room = out.size() + 64;
    for (const object* o : objs) room += 24 + 2 * o->label.length();  // names mostly in labels
    for (const step& s : steps)
      room += 64 + 2 * s.depth +
              (s.kind == step::RETURNED ? s.act->retlabel : s.act->call->label).length();
    for (const freetext* t : texts) room += 4 + t->text.length();
    out.reserve(room);
    askhugepages(out);
  }
  if (objs.empty()) {
    out += " with no objects.";
  } else {
    out += " of " + std::to_string(objs.size()) + (objs.size() == 1 ? " object" : " objects");
    out += objs.size() == 1 ? ": " : ", from left to right: ";
    for (size_t i = 0; i < objs.size(); ++i) {
      if (i > 0) out += i + 1 == objs.size() ? " and "sv : ", "sv;
      objectwords(out, objs[i], std::binary_search(later.begin(), later.end(), objs[i]));
      sink.piece();
    }
    out += '.';
  }
  const bool small = steps.size() <= shortsteps && texts.size() <= 2;
  if (steps.empty()) {
    if (!objs.empty()) out += " No calls are drawn.";
  } else if (small) {
    out += " Steps: ";
    for (size_t i = 0; i < steps.size(); ++i) {
      if (i > 0) out += "; ";
      stepwords(out, steps[i]);
      sink.piece();
    }
    out += '.';
  } else {
    out += "\nSteps in order, each call's own steps indented below it:";
    for (const step& s : steps) {
      out += '\n';
      out.append(2 * std::min(s.depth, deepest), ' ');
      out += "- ";
      if (s.depth > deepest) out += "(depth " + std::to_string(s.depth) + ") ";
      stepwords(out, s);
      sink.piece();
    }
  }
  if (!texts.empty()) {
    out += small ? " Texts on the page: " : "\nTexts on the page:";
    for (size_t i = 0; i < texts.size(); ++i) {
      if (small) {
        if (i > 0) out += "; ";
      } else {
        out += "\n- ";
      }
      appendshown(out, texts[i]->text, false);
      sink.piece();
    }
    if (small) out += '.';
  }
  out += '\n';
  sink.flush();
}

void describetitleinto(textsink& sink, const std::vector<const object*>& objs) {
  std::string& out = sink.text;
  out += "Sequence diagram";
  for (size_t i = 0; i < objs.size(); ++i) {
    out += i == 0 ? ": "sv : ", "sv;
    if (*objs[i]->label)
      appendshown(out, objs[i]->label, false);
    else
      out += objs[i]->name;
    sink.piece();
  }
  sink.flush();
}

namespace {

struct failure {
  int status;
};
[[noreturn]] void throwfailure(const char*, int status) { throw failure{status}; }
void ignorebyte(unsigned char, size_t) {}

}  // namespace

int describemain(const char* path) {
  const std::string name = path ? path : "<stdin>";
  std::string bytes;
  checkresult unread;
  if (!readdescription(path, bytes, unread)) {
    std::fwrite(unread.lines.data(), 1, unread.lines.size(), stderr);
    return unread.status;
  }
  const checkresult r = checkdescription(bytes, name);
  if (r.status != 0) std::fwrite(r.lines.data(), 1, r.lines.size(), stderr);
  // Parsed once more with mervik's own rules: an error there has been
  // explained by the check already.
  lexreset();
  lexfrommemory(bytes.data(), bytes.size());
  failhandler = throwfailure;
  unexpectedhandler = ignorebyte;
  try {
    yyparse();
  } catch (const failure&) {
    return r.status;
  }
  failhandler = nullptr;
  unexpectedhandler = nullptr;
  for (object* o = objtable; o; o = o->symnext) {
    if (o->state == 0) return r.status;  // used but not defined
    o->state = undecided;
  }
  setinitialstates(diagram->actions);
  for (object* o = objtable; o; o = o->symnext)
    if (o->state == undecided) o->state = IDLE;
  const pagebox box = measurepage();
  const std::string text = describe(*diagram, box.stopped ? box.stoppedat : nullptr);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return r.status;
}
