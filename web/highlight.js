// Highlighting from the editors' TextMate grammar, so that the page colours
// a description exactly as VS Code does.  It runs the part of TextMate that
// the grammar uses: `match` rules with `captures`, `begin`/`end` regions with
// their own patterns (open across lines), and `include` of the repository.
// Lines are matched one at a time, as TextMate does, so `^` is a line start.

function compileRules(patterns, repository, seen = new Set()) {
  const rules = [];
  for (const p of patterns || []) {
    if (p.include) {
      const key = p.include.replace(/^#/, "");
      if (seen.has(key) || !repository[key]) continue;
      rules.push(...compileRules([repository[key]], repository, new Set([...seen, key])));
    } else if (p.match) {
      rules.push({ re: new RegExp(p.match, "g"), name: p.name, captures: p.captures });
    } else if (p.begin) {
      rules.push({
        re: new RegExp(p.begin, "g"),
        name: p.name,
        captures: p.beginCaptures || p.captures,
        end: new RegExp(p.end, "g"),
        inner: compileRules(p.patterns, repository, seen),
      });
    } else if (p.patterns) {
      rules.push(...compileRules(p.patterns, repository, seen));
    }
  }
  return rules;
}

/** A grammar ready to tokenize: its top-level rules. */
export function loadGrammar(json) {
  return { rules: compileRules(json.patterns, json.repository || {}) };
}

// The earliest match of any rule at or after `pos`; the first rule wins a tie.
function firstMatch(rules, line, pos) {
  let best = null;
  for (const rule of rules) {
    rule.re.lastIndex = pos;
    let m = rule.re.exec(line);
    while (m && m[0] === "") {  // an empty match colours nothing: look further
      rule.re.lastIndex = m.index + 1;
      m = m.index < line.length ? rule.re.exec(line) : null;
    }
    if (m && (!best || m.index < best.m.index)) best = { rule, m };
  }
  return best;
}

// The pieces of a match: the captured groups get their own scope.  Only
// groups that follow each other without overlap are split out, which is all
// that the grammar's declarations need.
function matchTokens(m, rule, scopes, out) {
  const base = rule.name ? [...scopes, rule.name] : scopes;
  if (!rule.captures) {
    out.push({ text: m[0], scopes: base });
    return;
  }
  let at = 0;
  const text = m[0];
  for (let g = 1; g < m.length; g++) {
    if (m[g] === undefined || !rule.captures[g]) continue;
    const start = text.indexOf(m[g], at);
    if (start < 0) continue;
    if (start > at) out.push({ text: text.slice(at, start), scopes: base });
    out.push({ text: m[g], scopes: [...base, rule.captures[g].name] });
    at = start + m[g].length;
  }
  if (at < text.length) out.push({ text: text.slice(at), scopes: base });
}

/**
 * Splits `text` into lines of tokens, each `{ text, scopes }`.  A region
 * left open at a line's end (a string running on) carries over to the next.
 */
export function tokenize(grammar, text) {
  const lines = [];
  let open = null;  // the begin/end rule whose region is open
  for (const line of text.split("\n")) {
    const out = [];
    let pos = 0;
    while (pos < line.length) {
      if (open) {
        const scopes = open.name ? [open.name] : [];
        open.end.lastIndex = pos;
        const end = open.end.exec(line);
        const inner = firstMatch(open.inner, line, pos);
        if (inner && (!end || inner.m.index < end.index)) {
          if (inner.m.index > pos) out.push({ text: line.slice(pos, inner.m.index), scopes });
          matchTokens(inner.m, inner.rule, scopes, out);
          pos = inner.m.index + inner.m[0].length;
          continue;
        }
        if (!end) {
          out.push({ text: line.slice(pos), scopes });
          pos = line.length;
          break;
        }
        out.push({ text: line.slice(pos, end.index + end[0].length), scopes });
        pos = end.index + end[0].length;
        open = null;
        continue;
      }
      const found = firstMatch(grammar.rules, line, pos);
      if (!found) {
        out.push({ text: line.slice(pos), scopes: [] });
        break;
      }
      if (found.m.index > pos) out.push({ text: line.slice(pos, found.m.index), scopes: [] });
      if (found.rule.end) {
        out.push({ text: found.m[0], scopes: found.rule.name ? [found.rule.name] : [] });
        open = found.rule;
        pos = found.m.index + found.m[0].length;
      } else {
        matchTokens(found.m, found.rule, [], out);
        pos = found.m.index + found.m[0].length;
      }
    }
    lines.push(out);
  }
  return lines;
}

/** The CSS classes of a token: each scope's first two parts, as "tm-string-quoted". */
export function classes(scopes) {
  return scopes.map((s) => "tm-" + s.split(".").slice(0, 2).join("-"));
}
