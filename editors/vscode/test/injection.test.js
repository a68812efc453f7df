// The injection grammar, run by vscode-textmate (the engine VS Code uses)
// on Markdown: ```mervik and pandoc's ```{.mervik} fences are coloured by
// the mervik grammar up to their own closing fence, and nothing else is.
// VS Code's Markdown grammar is not available here; a stand-in with the
// scope text.html.markdown and a rule of its own for every fence takes its
// place, so that the injection must win over it, as over the real one.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const root = path.join(__dirname, '..');
const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));

const markdown = {
  scopeName: 'text.html.markdown',
  patterns: [{
    name: 'markup.fenced_code.block.markdown',
    begin: '^(`{3,}|~{3,}).*$',
    end: '^\\1\\s*$',
  }],
};

async function tokenizer() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
  await oniguruma.loadWASM(wasm);
  const grammars = Object.fromEntries(manifest.contributes.grammars.map((g) => [g.scopeName, g]));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (s) => new oniguruma.OnigScanner(s),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scope) => {
      if (scope === markdown.scopeName) return markdown;
      const g = grammars[scope];
      if (!g) return null;
      const file = path.join(root, g.path);
      return vsctm.parseRawGrammar(fs.readFileSync(file, 'utf8'), file);
    },
    getInjections: (scope) => manifest.contributes.grammars
      .filter((g) => (g.injectTo || []).includes(scope)).map((g) => g.scopeName),
  });
  const grammar = await registry.loadGrammar(markdown.scopeName);
  // Each line's tokens as [text, innermost scope, in mervik].
  return (text) => {
    let state = vsctm.INITIAL;
    return text.split('\n').map((line) => {
      const r = grammar.tokenizeLine(line, state);
      state = r.ruleStack;
      return r.tokens.map((t) => [line.slice(t.startIndex, t.endIndex), t.scopes[t.scopes.length - 1],
        t.scopes.includes('meta.embedded.block.mervik')]);
    });
  };
}

// The scope of the first token on LINE whose text is WORD.
function scopeOf(lines, line, word) {
  const t = lines[line].find(([text]) => text.trim() === word);
  assert.ok(t, `no token ${word} on line ${line}: ${JSON.stringify(lines[line])}`);
  return t;
}

test('the grammar is injected into Markdown and embeds the language mervik', () => {
  const g = manifest.contributes.grammars.find((x) => x.scopeName === 'markdown.mervik.codeblock');
  assert.deepStrictEqual(g.injectTo, ['text.html.markdown']);
  assert.deepStrictEqual(g.embeddedLanguages, { 'meta.embedded.block.mervik': 'mervik' });
});

test('fences of mervik are coloured as mervik, up to their own end', async () => {
  const tokenize = await tokenizer();
  const cases = [
    ['```mervik', '```'],
    ['~~~ mervik', '~~~'],
    ['```{#fig:a .mervik caption="A (b)" width=50%}', '```'],
    ['````mervik', '````'],
  ];
  for (const [open, close] of cases) {
    const lines = tokenize([open, '(c "c:Client" 50)', 'c "go"', '<- "ok"', close, '(not mervik)'].join('\n'));
    assert.deepStrictEqual(scopeOf(lines, 0, open.replace(/[^`~]/g, '').trim()).slice(1),
      ['punctuation.definition.markdown', false], open);
    assert.deepStrictEqual(scopeOf(lines, 1, 'c:Client').slice(1), ['string.quoted.double.mervik', true], open);
    assert.deepStrictEqual(scopeOf(lines, 1, 'c').slice(1), ['entity.name.type.mervik', true], open);
    assert.deepStrictEqual(scopeOf(lines, 3, '<-').slice(1), ['keyword.operator.return.mervik', true], open);
    assert.strictEqual(scopeOf(lines, 4, close)[2], false, `${open}: the closing fence is mervik`);
    assert.ok(lines[5].every(([, , inMervik]) => !inMervik), `${open}: text after the fence is mervik`);
  }
});

test('other fences and a shorter closing fence', async () => {
  const tokenize = await tokenizer();
  for (const open of ['```python', '```mervikish', '```{.mervik-not}', 'text ```mervik']) {
    const lines = tokenize([open, '<- "ok"', '```'].join('\n'));
    assert.ok(lines.flat().every(([, , inMervik]) => !inMervik), open);
  }
  // ```` is not closed by ```: the line stays inside the block.
  const lines = tokenize(['````mervik', 'c "go"', '```', '<- "ok"', '````'].join('\n'));
  assert.deepStrictEqual(scopeOf(lines, 3, '<-').slice(1), ['keyword.operator.return.mervik', true]);
});
