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
// A rule's match at a given index does not depend on where the search began,
// so a match found earlier on the line that still lies at or after `pos` is
// the rule's earliest one there: each rule searches a line's stretch once,
// which keeps a line of any length linear instead of quadratic.
function firstMatch(rules, line, pos, found) {
  let best = null;
  for (const rule of rules) {
    let m = found.get(rule);
    if (m === undefined || (m !== null && m.index < pos)) {
      rule.re.lastIndex = pos;
      m = rule.re.exec(line);
      while (m && m[0] === "") {  // an empty match colours nothing: look further
        rule.re.lastIndex = m.index + 1;
        m = m.index < line.length ? rule.re.exec(line) : null;
      }
      found.set(rule, m);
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
 * The tokens of one line, each `{ text, scopes }`, given the begin/end rule
 * whose region is open at its start (or null); returns them with the rule
 * left open at its end, for the next line.
 */
export function tokenizeLine(grammar, line, open = null) {
  const out = [];
  const found = new Map();  // each rule's last match on this line
  let pos = 0;
  while (pos < line.length) {
    if (open) {
      const scopes = open.name ? [open.name] : [];
      let end = found.get(open.end);
      if (end === undefined || (end !== null && end.index < pos)) {
        open.end.lastIndex = pos;
        end = open.end.exec(line);
        found.set(open.end, end);
      }
      const inner = firstMatch(open.inner, line, pos, found);
      if (inner && (!end || inner.m.index < end.index)) {
        if (inner.m.index > pos) out.push({ text: line.slice(pos, inner.m.index), scopes });
        matchTokens(inner.m, inner.rule, scopes, out);
        pos = inner.m.index + inner.m[0].length;
        continue;
      }
      if (!end) {
        out.push({ text: line.slice(pos), scopes });
        break;
      }
      out.push({ text: line.slice(pos, end.index + end[0].length), scopes });
      pos = end.index + end[0].length;
      open = null;
      continue;
    }
    const hit = firstMatch(grammar.rules, line, pos, found);
    if (!hit) {
      out.push({ text: line.slice(pos), scopes: [] });
      break;
    }
    if (hit.m.index > pos) out.push({ text: line.slice(pos, hit.m.index), scopes: [] });
    if (hit.rule.end) {
      out.push({ text: hit.m[0], scopes: hit.rule.name ? [hit.rule.name] : [] });
      open = hit.rule;
    } else {
      matchTokens(hit.m, hit.rule, [], out);
    }
    pos = hit.m.index + hit.m[0].length;
  }
  return { tokens: out, open };
}

/**
 * Splits `text` into lines of tokens, each `{ text, scopes }`.  A region
 * left open at a line's end (a string running on) carries over to the next.
 */
export function tokenize(grammar, text) {
  const lines = [];
  let open = null;
  for (const line of text.split("\n")) {
    const r = tokenizeLine(grammar, line, open);
    lines.push(r.tokens);
    open = r.open;
  }
  return lines;
}

/** The CSS classes of a token: each scope's first two parts, as "tm-string-quoted". */
export function classes(scopes) {
  return scopes.map((s) => "tm-" + s.split(".").slice(0, 2).join("-"));
}
