// The extension's manifest: the language and grammar it contributes, and
// the problem matchers, tried on lines in mervik-check's format (and on the
// real program's output when MERVIK_CHECK names it).
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
const matchers = Object.fromEntries(
  manifest.contributes.problemMatchers.map((m) => [m.name, m]));

// What VS Code takes from a line: the first matcher whose pattern matches.
function problem(line) {
  for (const m of Object.values(matchers)) {
    const p = m.pattern;
    const g = new RegExp(p.regexp).exec(line);
    if (!g) continue;
    return {
      matcher: m.name,
      file: g[p.file],
      line: p.line ? Number(g[p.line]) : undefined,
      column: p.column ? Number(g[p.column]) : undefined,
      severity: g[p.severity],
      message: g[p.message],
    };
  }
  return null;
}

test('the language, its file extension and its grammar belong together', () => {
  const [lang] = manifest.contributes.languages;
  const [grammar] = manifest.contributes.grammars;
  assert.strictEqual(lang.id, 'mervik');
  assert.deepStrictEqual(lang.extensions, ['.mervik']);
  assert.strictEqual(grammar.language, 'mervik');
  const tm = JSON.parse(fs.readFileSync(path.join(root, grammar.path), 'utf8'));
  assert.strictEqual(tm.scopeName, grammar.scopeName);
  const config = JSON.parse(fs.readFileSync(path.join(root, lang.configuration), 'utf8'));
  assert.deepStrictEqual(config.brackets, [['(', ')']]);
  // A comment is only a comment in column 1; VS Code would indent it.
  assert.strictEqual(config.comments, undefined);
  assert.strictEqual(manifest.license, 'MIT');
});

test('the problem matchers read every kind of line', () => {
  const cases = [
    ['a.mervik:3:7: error: parse error; expected <-', 'mervik-check', 'a.mervik', 3, 7, 'error', 'parse error; expected <-'],
    ["dir/b c.mervik:12:1: warning: unexpected: 3b ';'", 'mervik-check', 'dir/b c.mervik', 12, 1, 'warning', "unexpected: 3b ';'"],
    ['C:/x.mervik:2:4: note: first declared here', 'mervik-check', 'C:/x.mervik', 2, 4, 'note', 'first declared here'],
    ['gone.mervik: error: fopen: No such file or directory', 'mervik-check-file', 'gone.mervik', undefined, undefined, 'error', 'fopen: No such file or directory'],
  ];
  for (const [line, matcher, file, l, c, severity, message] of cases) {
    assert.deepStrictEqual(problem(line), { matcher, file, line: l, column: c, severity, message }, line);
  }
  assert.strictEqual(problem('3 errors'), null);
});

test('the real mervik-check output is read', { skip: !process.env.MERVIK_CHECK }, () => {
  const broken = path.join(root, '..', 'test', 'broken.mervik');
  let out;
  try {
    out = execFileSync(process.env.MERVIK_CHECK, [broken], { encoding: 'utf8' });
    assert.fail('mervik-check accepted the broken fixture');
  } catch (e) {
    assert.strictEqual(e.status, 1);
    out = e.stdout;
  }
  const found = out.split('\n').filter((l) => l).map(problem);
  assert.ok(found.every((p) => p && p.file === broken), out);
  const located = found.filter((p) => p.severity !== 'note')
    .map((p) => [p.line, p.column, p.severity, p.message.split('; ')[0]]);
  assert.deepStrictEqual(located, [
    [4, 7, 'warning', "unexpected: 3b ';'"],
    [5, 3, 'error', 'srv used but not defined'],
    [7, 3, 'error', 'Srv used but not defined'],
  ]);
});

test('the indentation rules: a call opens a level, <- closes it', () => {
  const config = JSON.parse(fs.readFileSync(path.join(root, 'language-configuration.json'), 'utf8'));
  const opens = new RegExp(config.indentationRules.increaseIndentPattern);
  const closes = new RegExp(config.indentationRules.decreaseIndentPattern);
  const cases = [
    // line, opens a level, closes one
    ['s "request"', true, false],
    ['  *w "new(job)"', true, false],
    ['c', true, false],
    ['  sh "type \\"copy a.txt\\""', true, false],
    ['  <- "reply"', false, true],
    ['<-', false, true],
    ['~w "dispose"', false, false],
    ['s "a" <- "b"', false, false],
    ['(c "c:Client" 50)', false, false],
    ['&', false, false],
    ['# c', false, false],
  ];
  for (const [line, open, close] of cases) {
    assert.deepStrictEqual([opens.test(line), closes.test(line)], [open, close], line);
  }
});
