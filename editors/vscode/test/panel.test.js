// The preview panel's wiring, with a stand-in for the part of VS Code's API
// it uses (VS Code itself cannot run here): the command opens one panel per
// document, a burst of changes gives one redraw with the last text, a text
// that does not draw keeps the last picture dimmed, and a closed panel stops.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const Module = require('node:module');
const render = require('../render');

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// mervik alone in a folder, so that the preview draws PNGs with Ghostscript
// even where mervik-svg is built beside it.
const real = process.env.MERVIK && path.resolve(process.env.MERVIK);
const alone = fs.mkdtempSync(path.join(os.tmpdir(), 'mervik-alone-'));
const mervik = real && path.join(alone, 'mervik');
if (real) fs.symlinkSync(real, mervik);
test.after(() => fs.rmSync(alone, { recursive: true }));
const skip = mervik && render.which('gs') ? false : 'needs MERVIK and gs';

function fakeVscode() {
  const listeners = new Set();
  const api = {
    commands: new Map(),
    panels: [],
    messages: [],
    ViewColumn: { Beside: -2 },
    window: {
      activeTextEditor: undefined,
      showInformationMessage: (m) => api.messages.push(m),
      createWebviewPanel: (type, title, column, options) => {
        const panel = { type, title, options, htmls: [], revealed: 0, onDispose: null,
          webview: { set html(h) { panel.htmls.push(h); }, get html() { return panel.htmls.at(-1); } },
          reveal: () => { panel.revealed += 1; },
          onDidDispose: (f) => { panel.onDispose = f; },
          dispose: () => panel.onDispose() };
        api.panels.push(panel);
        return panel;
      },
    },
    workspace: {
      getConfiguration: () => ({ get: (k) => ({ mervikPath: mervik, ghostscriptPath: 'gs', resolution: 72 })[k] }),
      onDidChangeTextDocument: (f) => { listeners.add(f); return { dispose: () => listeners.delete(f) }; },
    },
    commandsApi: null,
    change: (document) => { for (const f of listeners) f({ document }); },
    listeners,
  };
  api.commandsApi = { registerCommand: (name, f) => { api.commands.set(name, f); return { dispose() {} }; } };
  return api;
}

function load(api) {
  const original = Module._load;
  Module._load = function (request, ...rest) {
    if (request === 'vscode') return { ...api, commands: api.commandsApi };
    return original.call(this, request, ...rest);
  };
  try {
    delete require.cache[require.resolve('../preview')];
    return require('../preview');
  } finally {
    Module._load = original;
  }
}

function documentOf(text) {
  const doc = { text, languageId: 'mervik', fileName: '/w/a.mervik',
    uri: { toString: () => 'file:///w/a.mervik' }, getText: () => doc.text };
  return doc;
}

const until = async (f) => { for (let i = 0; i < 400 && !f(); i++) await new Promise((r) => setTimeout(r, 10)); };

test('the command, redraws on change, a broken text, closing', { skip }, async () => {
  const api = fakeVscode();
  const preview = load(api);
  const subscriptions = [];
  preview.activate({ subscriptions });
  const command = api.commands.get('mervik.showPreview');
  assert.ok(command && subscriptions.length === 1);
  // What the manifest offers is what the code registers, from its main file.
  const manifest = require('../package.json');
  assert.deepStrictEqual(manifest.contributes.commands.map((c) => c.command), [...api.commands.keys()]);
  assert.strictEqual(require.resolve(`../${manifest.main}`), require.resolve('../extension.js'));

  command(); // no editor
  assert.deepStrictEqual(api.messages, ['Open a mervik description to preview it.']);

  const doc = documentOf('(c "c:Client" 50)\nc "go"\n<-\n');
  api.window.activeTextEditor = { document: doc };
  const panel = command();
  assert.strictEqual(command(), panel, 'a second panel for the same document');
  assert.deepStrictEqual([panel.title, panel.options.enableScripts, panel.revealed], ['Preview a.mervik', false, 1]);
  await until(() => panel.htmls.length === 1);
  assert.match(panel.htmls[0], /<img class="" alt="a.mervik" src="data:image\/png;base64,/);

  // Three changes within the delay: one redraw, of the last text.
  for (const call of ['c "one"', 'c "two"', 'c "three";']) {
    doc.text = `(c "c:Client" 50)\n${call}\n<-\n`;
    api.change(doc);
  }
  await until(() => panel.htmls.length === 2);
  await new Promise((r) => setTimeout(r, 400));
  assert.strictEqual(panel.htmls.length, 2);
  assert.match(panel.htmls[1], /<pre>unexpected: 3b &#39;;&#39;<\/pre>/);

  doc.text = '(c "c:Client" 50)\nx "go"\n<-\n';
  api.change(doc);
  await until(() => panel.htmls.length === 3);
  assert.match(panel.htmls[2], /<img class="stale"/);
  assert.match(panel.htmls[2], /x used but not defined/);

  panel.dispose();
  assert.strictEqual(api.listeners.size, 0);
  api.change(doc);
  await new Promise((r) => setTimeout(r, 400));
  assert.strictEqual(panel.htmls.length, 3);
});
