// The diagram model: the records one parsed description is made of, the
// lifeline states, and the global roots every module works on.
// Records are plain and linked by pointers; they are made once, in the region
// of records.h, and mervik never frees them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

/// A position or length on the page, in PostScript points.  Wide enough that
/// no accepted description can overflow it (x up to 2^31, pages over 2^31 tall).
using coord = std::int64_t;

/// A length on the page in thousandths of a point, the unit in which marks
/// are measured: every glyph metric times the font size is a whole number of
/// them.
using milli = std::int64_t;
inline constexpr milli permille = 1000;  // thousandths in a point

// The drawing's sizes, in points, which every pen draws with.
inline constexpr int barwidth = 16;     // activation bar; nested bars shift by half
inline constexpr int eventheight = 20;  // call, return and delete rows; spacers take half
inline constexpr int textspacing = 3;   // label baseline above its arrow
inline constexpr int defobjwidth = 80;  // head box of an object declared without width
inline constexpr int objheight = 24;    // head box
inline constexpr int dotdelta = 10;     // period of a dotted line; dashes are half as long
inline constexpr int arrowwidth = 6;    // length of an arrowhead along its line
inline constexpr int arrowheight = 3;   // half the width of an arrowhead
inline constexpr int extinctionw = 18;  // width of the deletion cross
inline constexpr int extinctionh = 14;  // height of the deletion cross

/// Lifeline states, kept in `object::state` while drawing.  While parsing the
/// same field holds 0 (seen, not declared) or 1 (declared).
enum : int {
  IDLE = 1,        // exists, executes nothing: dotted lifeline
  ACTIVE = 2,      // executes `depth` nested calls: activation bars
  ABSENT = 3,      // not created yet, or deleted: empty column
  CREATED = 4,     // head box drawn by a creation in the row just drawn
  BARPENDING = 5,  // one row later; the bar starts in the next row
};

/// What the scanner learnt of a string constant while copying it, stored
/// just before the copy's first byte, so that the drawing need not read
/// the text again to know its length or whether it needs the upper half.
struct textfacts {
  std::int64_t width;    // advance widths in thousandths of a point; -1 when not taken
  std::uint32_t length;  // bytes before the NUL
  std::uint32_t high;    // 1 when some byte is above 0x7F
};

/// A text of the model: NUL-terminated bytes with their `textfacts` just
/// before the first one.  Every text of a model carries them, the empty one
/// too, and a plain `const char*` does not turn into one by itself: texts
/// are made by `maketext` (the scanner's copy of a string constant) and
/// nowhere else, so that reading the facts of a text that has none cannot
/// be written.  It reads as the `const char*` of its bytes.
class modeltext {
 public:
  modeltext() = default;  // trivial, for the parser's semantic values
  constexpr modeltext(std::nullptr_t) : bytes(nullptr) {}  // no text at all
  constexpr operator const char*() const { return bytes; }
  constexpr const char* c_str() const { return bytes; }
  textfacts facts() const {
    textfacts f;
    std::memcpy(&f, bytes - sizeof f, sizeof f);
    return f;
  }
  std::uint32_t length() const { return facts().length; }
  /// The text whose bytes start at `p`, which the caller has put right after
  /// their facts: for `maketext` alone.
  static constexpr modeltext afterfacts(const char* p) {
    modeltext t;
    t.bytes = p;
    return t;
  }

 private:
  const char* bytes;
};

/// A copy of the n bytes at `p` (which hold no NUL), with their facts.
/// Defined by the scanner, which makes every text of a parsed model.
modeltext maketext(const char* p, size_t n);
/// The same for a NUL-terminated text.
inline modeltext maketext(const char* text) { return maketext(text, std::strlen(text)); }

/// One participant: one distinct identifier of the description.
struct object {
  object* next;      // following object of the object list (declared only)
  object* symnext;   // following record of the object table
  modeltext label;   // text of the head box
  const char* name;  // the identifier
  int x;             // centre of the column, points from the left edge
  int width;         // head-box width; 0 until the diagram pass defaults it
  int index;         // column number, position in the object list
  int justcreated;   // 1 from its creation row until an arrow reaches it
  int state;         // declaration status, then lifeline state
  int depth;         // number of nested activations it executes
};

/// The target of a call or a delete.
struct call {
  object* obj;      // callee, or the victim of a delete
  modeltext label;  // arrow label; `emptytext` when none is written
  int create;       // 1 for a creating call ("*")
};

/// One entry of an action list: a spacer when `call` is null, otherwise a
/// delete when `isdelete` is set, otherwise a call.  Readers test in that order.
struct action {
  action* next;        // following action of the same list
  struct call* call;   // callee or victim; null for a spacer
  action* body;        // a call's nested actions; null otherwise
  modeltext retlabel;  // a call's return label; `emptytext` when none
  int isdelete;        // 1 for a delete
};

/// A text placed at an absolute page position.
struct freetext {
  freetext* next;  // following free text
  modeltext text;  // printed left-justified
  int x;           // left end of the baseline
  int y;           // height of the baseline
};

/// A whole parsed description.
struct diagraminfo {
  object* objects;  // object list, last declared first
  action* actions;  // top-level actions, in written order
  freetext* texts;  // free texts, last written first
};

/// The semantic value of a token or a grammar symbol.
union yystype {
  modeltext text;     // STRING, reply
  object* obj;        // IDENT, objectlist, objectdecl
  int num;            // NUMBER
  action* act;        // actionlist, action
  struct call* cl;    // call, callee, victim
  freetext* ft;       // textlist, textdecl
  diagraminfo* diag;  // description
};

extern const modeltext emptytext;  // the one text of every absent label
extern object* objtable;           // object table head, newest record first
extern diagraminfo* diagram;       // the parsed description
extern object** objarray;          // column table: objarray[i]->index == i
extern int nobjects;               // entries of the column table
extern coord curry;                // y of the top of the row being drawn

/// Calls visit(a) for every action of `list` and of the bodies below it, in
/// written order, each call before its body.  The walk keeps its own stack of
/// open calls, so that no nesting can exhaust the machine stack.  Returns the
/// most calls that were open at once, which is what the drawing's own stack
/// of open calls will hold at its largest.
template <class Visit>
size_t walkactions(const action* list, Visit visit) {
  std::vector<const action*> open;  // calls whose body is being walked
  size_t most = 0;
  const action* a = list;
  for (;;) {
    while (a) {
      visit(a);
      if (a->call && !a->isdelete) {  // a call: its body first, then what follows it
        open.push_back(a);
        most = std::max(most, open.size());
        a = a->body;
      } else {
        a = a->next;
      }
    }
    if (open.empty()) return most;
    a = open.back()->next;
    open.pop_back();
  }
}
