// The page colours a description with the editors' own TextMate grammar: its
// small TextMate runner must give every scope that the grammar's fixture
// asserts, the same file VS Code's grammar test reads.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { loadGrammar, tokenize } from "../highlight.js";
import { root } from "./harness.mjs";

const grammar = loadGrammar(JSON.parse(readFileSync(
  path.join(root, "editors/vscode/syntaxes/mervik.tmLanguage.json"), "utf8")));

// The scopes at each column of each line.
function scopemap(text) {
  return tokenize(grammar, text).map((tokens) => tokens.flatMap((t) => [...t.text].map(() => t.scopes)));
}

// vscode-tmgrammar-test's assertions: "# <- s" or "# <-- s" for the first
// characters of the line above that is not an assertion, "#  ^^ s" for the
// columns of the carets.
function assertions(lines) {
  const out = [];
  let source = -1;
  lines.forEach((line, i) => {
    const arrow = /^#\s*<(-+)\s+(\S.*)$/.exec(line);
    const carets = /^#(\s*)(\^+)\s+(\S.*)$/.exec(line);
    if (i > 0 && (arrow || carets) && source >= 0) {
      const [from, n, scopes] = arrow ? [0, arrow[1].length, arrow[2]]
        : [1 + carets[1].length, carets[2].length, carets[3]];
      for (let c = from; c < from + n; c++) out.push({ line: source, column: c, scopes: scopes.split(/\s+/), at: i + 1 });
    } else if (i > 0) {
      source = i;
    }
  });
  return out;
}

test("every scope the editors' fixture asserts", () => {
  const text = readFileSync(path.join(root, "editors/test/tokens.mervik"), "utf8");
  const lines = text.split("\n");
  const map = scopemap(text);
  const checks = assertions(lines);
  assert.ok(checks.length > 50, "the fixture's assertions were read");
  for (const a of checks) {
    const got = map[a.line][a.column] || [];
    for (const s of a.scopes)
      assert.ok(got.includes(s), `line ${a.line + 1}, column ${a.column + 1} (asserted on line ${a.at}): ` +
        `${s} not in [${got.join(", ")}]`);
  }
});

test("the highlighted text is the text: nothing lost, nothing doubled", () => {
  for (const text of ['(a "x\\"y\nz" 1)\n  a "\\n" <- ! ~ &', "", "\n\n", '"open\nstill open']) {
    const back = tokenize(grammar, text).map((l) => l.map((t) => t.text).join("")).join("\n");
    assert.equal(back, text);
  }
});
