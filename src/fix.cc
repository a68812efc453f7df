// The layout solver of --fix, and the edits and diffs it is written as.
#include "fix.h"

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>

#include "check.h"
#include "checklayout.h"
#include "draw.h"
#include "records.h"

namespace {

constexpr coord unbounded = LLONG_MIN / 4;

// One declared object across the rounds of the solve, known by its name.
struct column {
  std::string name;          // kept, as each parse makes new records
  declplace place;           // in the original description
  coord x0, width0;          // as written (width0: the default when none is)
  coord x, width;            // as the solve has them now
  coord lowest = unbounded;  // bounds found so far on x, from marks that stand left of the page
};

// The columns' values for the objects of the description traced now.
struct solve {
  std::vector<column>& cols;
  std::unordered_map<const object*, size_t> of;  // this parse's records to columns

  explicit solve(std::vector<column>& c) : cols(c) {
    std::unordered_map<std::string_view, size_t> byname;
    for (size_t i = 0; i < cols.size(); ++i) byname.emplace(cols[i].name, i);
    for (const object* o = diagram->objects; o; o = o->next) of.emplace(o, byname.at(o->name));
  }
  size_t at(const object* o) const { return of.at(o); }
};

struct edge {
  size_t from, to;
  coord least;  // x of `to` less x of `from`, at least
};

// One round: the columns' new x and width from the spacing and the mends of
// this parse.  False when the constraints contradict each other.
bool solveround(std::vector<column>& cols, const spacing& room, bool compact, bool& changed) {
  const solve s(cols);
  const size_t n = cols.size();
  std::vector<coord> x(n), w(n), lb(n, unbounded);
  for (const object* o = diagram->objects; o; o = o->next) {
    x[s.at(o)] = o->x;
    w[s.at(o)] = o->width;
  }
  for (const auto& [o, least] : room.widths) w[s.at(o)] = std::max(w[s.at(o)], coord{least});
  for (const keptfix& f : st.fixes)  // marks left of the page move with their column
    if (f.obj && !f.width && std::string_view(formof(st.found[f.of]).code) == "page-grows")
      cols[s.at(f.obj)].lowest = std::max(cols[s.at(f.obj)].lowest, f.value);
  for (size_t i = 0; i < n; ++i) lb[i] = cols[i].lowest;
  // The columns in their order, as the head boxes are sorted: by x, ties in
  // list order.
  std::vector<const object*> order;
  for (const object* o = diagram->objects; o; o = o->next) order.push_back(o);
  std::stable_sort(order.begin(), order.end(),
                   [](const object* a, const object* b) { return a->x < b->x; });
  std::vector<edge> edges;
  const object* lasttop = nullptr;
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t b = s.at(order[k]);
    if (compact) lb[b] = std::max(lb[b], w[b] / 2);  // the head box right of the page's edge
    if (k > 0) {                                     // never out of order, nor two apart at one x
      const size_t a = s.at(order[k - 1]);
      coord least = order[k - 1]->x < order[k]->x ? 1 : 0;
      if (compact) least = std::max(least, w[a] / 2 + w[b] / 2);
      edges.push_back({a, b, least});
    }
    if (order[k]->state != ABSENT) {  // head boxes along the top apart
      if (lasttop) edges.push_back({s.at(lasttop), b, w[s.at(lasttop)] / 2 + w[b] / 2});
      lasttop = order[k];
    }
  }
  std::vector<size_t> rank(n);
  for (size_t k = 0; k < order.size(); ++k) rank[s.at(order[k])] = k;
  for (const spacing::gap& g : room.gaps) {
    if (!g.left) {
      lb[s.at(g.right)] = std::max(lb[s.at(g.right)], g.least);
    } else if (g.left->x == g.right->x) {
      // Between two columns at one x the drawing's arrows run one way;
      // once they stand apart, in the columns' order, the next round
      // measures the arrow as it then runs.
      const size_t a = s.at(g.left), b = s.at(g.right);
      edges.push_back(rank[a] < rank[b] ? edge{a, b, 1} : edge{b, a, 1});
    } else {
      edges.push_back({s.at(g.left), s.at(g.right), g.least});
    }
  }
  // Longest paths: the edges run left to right in the columns' order, so
  // that one pass in that order settles them.
  std::stable_sort(edges.begin(), edges.end(),
                   [&](const edge& a, const edge& b) { return rank[a.from] < rank[b.from]; });
  std::vector<coord> nx(n);
  for (size_t i = 0; i < n; ++i)
    nx[i] = compact ? std::max(lb[i], coord{0}) : std::max(x[i], lb[i]);
  bool moved = true;
  for (size_t pass = 0; moved; ++pass) {
    if (pass > n + 1) return false;  // a cycle that only grows
    moved = false;
    for (const edge& e : edges)
      if (nx[e.to] < nx[e.from] + e.least) {
        nx[e.to] = nx[e.from] + e.least;
        moved = true;
      }
  }
  changed = false;
  for (size_t i = 0; i < n; ++i) {
    if (nx[i] > INT_MAX || w[i] > INT_MAX) return false;
    changed |= nx[i] != cols[i].x || w[i] != cols[i].width;
    cols[i].x = nx[i];
    cols[i].width = w[i];
  }
  return true;
}

// A free text across the rounds, known by its place among the free texts.
struct placed {
  freetextplace place;  // in the original description
  coord x0, y0, x, y;
};

// Free texts outside the page move in, once the page's box stays as it is:
// each axis to the nearest value that keeps its ink in.
bool freetexts(std::vector<placed>& texts) {
  bool changed = false;
  for (const keptfix& f : st.fixes) {
    if (!f.text) continue;
    for (size_t i = 0; i < tr.textplaces.size() && i < texts.size(); ++i)
      if (tr.textplaces[i].text == f.text) {
        coord& v = f.width ? texts[i].y : texts[i].x;
        changed |= v != f.value;
        v = f.value;
      }
  }
  return changed;
}

// The widths that the marks past the right edge ask of the rightmost head
// box, once every column stands where it stays.
bool rightedge(std::vector<column>& cols) {
  const solve s(cols);
  bool changed = false;
  for (const keptfix& f : st.fixes)
    if (f.obj && f.width && std::string_view(formof(st.found[f.of]).code) == "page-grows") {
      column& c = cols[s.at(f.obj)];
      if (f.value > c.width) {
        c.width = f.value;
        changed = true;
      }
    }
  return changed;
}

std::vector<textedit> editsfor(std::string_view bytes, const std::vector<column>& cols,
                               const std::vector<placed>& texts) {
  std::vector<textedit> edits;
  for (const column& c : cols) {
    if (c.x != c.x0) edits.push_back(setnumber(bytes, c.place, false, c.x));
    if (c.width != c.width0) edits.push_back(setnumber(bytes, c.place, true, c.width));
  }
  for (const placed& t : texts) {
    if (t.x != t.x0) edits.push_back(setnumber(bytes, t.place, false, t.x));
    if (t.y != t.y0) edits.push_back(setnumber(bytes, t.place, true, t.y));
  }
  std::sort(edits.begin(), edits.end(),
            [](const textedit& a, const textedit& b) { return a.from < b.from; });
  return edits;
}

}  // namespace

std::string applyedits(std::string_view bytes, const std::vector<textedit>& edits) {
  std::string out;
  size_t at = 0;
  for (const textedit& e : edits) {
    out.append(bytes.substr(at, e.from - at));
    out += e.text;
    at = e.to;
  }
  out.append(bytes.substr(at));
  return out;
}

std::vector<textedit> fixlayout(std::string_view bytes, bool compact) {
  recordsrelease();  // the models of earlier calls; those of the rounds below stay until the end
  std::vector<column> cols;
  std::vector<placed> texts;
  std::string text(bytes);
  constexpr int rounds = 12;
  bool settled = false;
  for (int round = 0; round < rounds && !settled; ++round) {
    spacing room;
    if (tracecheck(text, false, &room) != 0) {
      untrace();
      if (round == 0) return {};
      break;  // cannot happen for a change of numbers alone; keep the last good one
    }
    if (round == 0) {
      for (const declplace& p : tr.numbers)
        cols.push_back({p.obj->name, p, p.obj->x, p.obj->width, p.obj->x, p.obj->width});
      // The free texts, last written first in the model, in written order.
      std::vector<const freetext*> written;
      for (const freetext* t = diagram->texts; t; t = t->next) written.insert(written.begin(), t);
      for (size_t i = 0; i < tr.textplaces.size() && i < written.size(); ++i)
        texts.push_back(
            {tr.textplaces[i], written[i]->x, written[i]->y, written[i]->x, written[i]->y});
    }
    bool changed = false;
    const bool solved = solveround(cols, room, compact, changed);
    if (solved && !changed) {
      changed = rightedge(cols) || freetexts(texts);
      settled = !changed;
    }
    untrace();
    if (!solved) return {};
    text = applyedits(bytes, editsfor(bytes, cols, texts));
  }
  return editsfor(bytes, cols, texts);
}

namespace {

std::vector<std::string_view> linesof(std::string_view s) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < s.size();) {
    const size_t nl = s.find('\n', at);
    const size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    lines.push_back(s.substr(at, end - at));
    at = end;
  }
  return lines;
}

void putline(std::string& out, char sign, std::string_view line) {
  out += sign;
  out.append(line);
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

std::string span(size_t start, size_t count) {
  return count == 1 ? std::to_string(start) : std::to_string(start) + "," + std::to_string(count);
}

}  // namespace

std::string unifieddiff(std::string_view before, std::string_view after, std::string_view name) {
  const auto a = linesof(before), b = linesof(after);
  const size_t n = std::min(a.size(), b.size());
  constexpr size_t context = 3;
  std::string out;
  for (size_t i = 0; i < n;) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    // A hunk: from `context` lines before this change to `context` after
    // the last change that lies within twice that of the one before.
    const size_t from = i > context ? i - context : 0;
    size_t last = i;
    for (size_t j = i + 1; j < n && j <= last + 2 * context; ++j)
      if (a[j] != b[j]) last = j;
    const size_t to = std::min(n, last + context + 1);
    if (out.empty()) out = "--- " + std::string(name) + "\n+++ " + std::string(name) + "\n";
    out += "@@ -" + span(from + 1, to - from) + " +" + span(from + 1, to - from) + " @@\n";
    for (size_t k = from; k < to;) {
      if (a[k] == b[k]) {
        putline(out, ' ', a[k++]);
        continue;
      }
      size_t e = k;
      while (e < to && a[e] != b[e]) ++e;
      for (size_t m = k; m < e; ++m) putline(out, '-', a[m]);
      for (size_t m = k; m < e; ++m) putline(out, '+', b[m]);
      k = e;
    }
    i = to;
  }
  return out;
}

coord drawingwidth(std::string_view bytes) {
  recordsrelease();  // the models of earlier calls
  coord width = -1;
  if (tracecheck(bytes, false, nullptr) == 0) {
    const pagebox page = measurepage();
    coord llx, lly, urx, ury;
    wholepoints(page.drawing, llx, lly, urx, ury);
    width = urx - llx;
  }
  untrace();
  return width;
}
