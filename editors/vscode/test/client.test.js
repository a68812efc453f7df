// The language client: VS Code itself cannot run here, so the extension is
// packaged as a .vsix, as it would be published, and the package is read:
// its manifest, the client library and everything it needs inside it, the
// bundled library loading, and activate() starting mervik-lsp for .mervik
// documents with the command the user's settings give.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Module = require('node:module');
const { execFileSync } = require('node:child_process');

const root = path.join(__dirname, '..');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mervik-vsix-'));
test.after(() => fs.rmSync(work, { recursive: true, force: true }));

// Packs the extension and unpacks the .vsix into `work`.
function unpacked() {
  fs.copyFileSync(path.join(root, '..', '..', 'LICENSE'), path.join(root, 'LICENSE'));
  const vsix = path.join(work, 'mervik.vsix');
  execFileSync(path.join(root, 'node_modules', '.bin', 'vsce'),
    ['package', '--allow-missing-repository', '-o', vsix], { cwd: root, stdio: 'pipe' });
  execFileSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])',
    vsix, work]);
  return path.join(work, 'extension');
}
const ext = unpacked();
const manifest = JSON.parse(fs.readFileSync(path.join(ext, 'package.json'), 'utf8'));

// Loads `file` with `stubs` in place of the modules they name.
function load(file, stubs) {
  const original = Module._load;
  Module._load = function (request, ...rest) {
    if (request in stubs) return stubs[request];
    return original.call(this, request, ...rest);
  };
  try {
    delete require.cache[require.resolve(file)];
    return require(file);
  } finally {
    Module._load = original;
  }
}

// A stand-in for the vscode module that answers every property, so that
// code that only looks things up at load time loads.
function anything() {
  const f = function () { return anything(); };
  return new Proxy(f, { get: (t, k) => (k === 'then' ? undefined : anything()), construct: () => anything() });
}

test('the package holds the client and what it needs, pinned as the lock file says', () => {
  assert.strictEqual(manifest.main, './extension.js');
  assert.ok(fs.existsSync(path.join(ext, manifest.main)));
  assert.ok(fs.existsSync(path.join(ext, 'client.js')));
  assert.deepStrictEqual(manifest.activationEvents, ['onLanguage:mervik']);
  const lock = JSON.parse(fs.readFileSync(path.join(root, 'package-lock.json'), 'utf8'));
  const pinned = lock.packages['node_modules/vscode-languageclient'].version;
  assert.strictEqual(manifest.dependencies['vscode-languageclient'], pinned);
  const client = JSON.parse(fs.readFileSync(
    path.join(ext, 'node_modules', 'vscode-languageclient', 'package.json'), 'utf8'));
  assert.strictEqual(client.version, pinned);
  // Every package the client needs, down the tree, is inside, where Node
  // looks for it: in the node_modules of the package that needs it or of a
  // folder above, up to the extension's.
  const seen = new Set();
  const walk = (name, from) => {
    for (let dir = from; ; dir = path.dirname(path.dirname(dir))) {
      const p = path.join(dir, 'node_modules', name);
      if (fs.existsSync(path.join(p, 'package.json'))) {
        if (seen.has(p)) return;
        seen.add(p);
        const deps = JSON.parse(fs.readFileSync(path.join(p, 'package.json'), 'utf8')).dependencies || {};
        Object.keys(deps).forEach((d) => walk(d, p));
        return;
      }
      assert.notStrictEqual(dir, ext, `${name}, needed by ${from}, is not in the package`);
    }
  };
  walk('vscode-languageclient', ext);
  const names = [...seen].map((p) => path.relative(ext, p));
  assert.ok(names.includes('node_modules/vscode-jsonrpc'), names.join(' '));
  // No tool of the build or the tests is shipped.
  assert.ok(!fs.existsSync(path.join(ext, 'node_modules', '@vscode', 'vsce')));
  assert.ok(!fs.existsSync(path.join(ext, 'test')));
});

test('the problem matchers for tasks stay beside the client', () => {
  const names = manifest.contributes.problemMatchers.map((m) => m.name);
  assert.deepStrictEqual(names, ['mervik-check', 'mervik-check-file']);
});

test('the server command is a setting of the user, never of a workspace', () => {
  const props = manifest.contributes.configuration.properties;
  assert.strictEqual(props['mervik.server.path'].scope, 'machine');
  assert.strictEqual(props['mervik.server.enabled'].scope, 'machine');
  assert.strictEqual(props['mervik.server.path'].default, 'mervik-lsp');
});

test('the bundled client library loads from the package', () => {
  const lib = load(path.join(ext, 'node_modules', 'vscode-languageclient', 'node.js'), { vscode: anything() });
  assert.strictEqual(typeof lib.LanguageClient, 'function');
});

test('activate starts mervik-lsp for mervik documents', async () => {
  const started = [];
  class LanguageClient {
    constructor(id, name, server, client) { Object.assign(this, { id, name, server, client }); }
    async start() { started.push(this); }
    stop() {}
    dispose() {}
  }
  for (const [settings, command] of [[{}, 'mervik-lsp'], [{ 'server.path': '/opt/bin/mervik-lsp' }, '/opt/bin/mervik-lsp']]) {
    const vscode = { workspace: { getConfiguration: (s) => ({ get: (k, d) => (s === 'mervik' && k in settings ? settings[k] : d) }) } };
    const extension = load(path.join(ext, 'client.js'), { vscode, 'vscode-languageclient/node': { LanguageClient } });
    const context = { subscriptions: [] };
    await extension.activate(context);
    const c = started.pop();
    assert.deepStrictEqual(c.server.run, { command, args: [] });
    assert.deepStrictEqual(c.client.documentSelector.map((s) => s.language), ['mervik', 'mervik']);
    assert.deepStrictEqual(context.subscriptions, [c]);
  }
  const off = { workspace: { getConfiguration: () => ({ get: (k, d) => (k === 'server.enabled' ? false : d) }) } };
  await load(path.join(ext, 'client.js'), { vscode: off, 'vscode-languageclient/node': { LanguageClient } })
    .activate({ subscriptions: [] });
  assert.strictEqual(started.length, 0);
});

test('the extension activates the client beside the preview, and stops it', async () => {
  const calls = [];
  const part = (name) => ({
    activate: (context) => calls.push([name, 'activate', context.id]),
    deactivate: () => calls.push([name, 'deactivate']),
  });
  const extension = load(path.join(ext, manifest.main), { './preview': part('preview'), './client': part('client') });
  await extension.activate({ id: 7 });
  await extension.deactivate();
  assert.deepStrictEqual(calls, [['preview', 'activate', 7], ['client', 'activate', 7], ['client', 'deactivate']]);
});
