// The preview's drawing, made by the real programs (MERVIK names the
// mervik binary, Ghostscript comes from PATH), its page, and the snippets,
// whose expansions must make a description mervik draws.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const render = require('../render');

const root = path.join(__dirname, '..');
// mervik alone in a folder of its own, so that the Ghostscript route is
// taken even where mervik-svg is built beside the real one.
const real = process.env.MERVIK && path.resolve(process.env.MERVIK);
const alone = fs.mkdtempSync(path.join(os.tmpdir(), 'mervik-alone-'));
const mervik = real && path.join(alone, 'mervik');
if (real) fs.symlinkSync(real, mervik);
test.after(() => fs.rmSync(alone, { recursive: true }));
const example = fs.readFileSync(path.join(root, '..', '..', 'examples', 'client-server.mervik'), 'utf8');
const hosts = mervik && render.which('gs');
const skip = hosts ? false : 'needs MERVIK and gs';

function pngSize(data) {
  assert.strictEqual(data.subarray(1, 4).toString(), 'PNG');
  return [data.readUInt32BE(16), data.readUInt32BE(20)];
}

test('a description is drawn as a PNG of its bounding box', { skip }, async () => {
  const eps = execFileSync(mervik, [], { input: example }).toString();
  const [, w, h] = /%%BoundingBox: 0 0 (\d+) (\d+)/.exec(eps).map(Number);
  for (const resolution of [72, 144]) {
    const r = await render.draw(example, { mervik, resolution });
    assert.strictEqual(r.mime, 'image/png');
    const [pw, ph] = pngSize(r.data);
    assert.ok(Math.abs(pw - (w * resolution) / 72) <= 1 && Math.abs(ph - (h * resolution) / 72) <= 1,
      `${pw}x${ph} at ${resolution} for a box of ${w}x${h}`);
  }
});

test('what mervik says reaches the page, and a broken text keeps the last drawing', { skip }, async () => {
  const warned = await render.draw('(c "c:Client" 50)\nc "go";\n<-', { mervik });
  assert.ok(warned.data && warned.messages === "unexpected: 3b ';'", JSON.stringify(warned.messages));
  const broken = await render.draw('(c "c:Client" 50)\nc "go"\n  srv "<ask>"\n  <-\n<-\n', { mervik });
  assert.match(broken.error, /srv used but not defined/);
  const html = render.page({ image: warned, error: broken.error, title: 'a.mervik' });
  assert.match(html, /<img class="stale" alt="a.mervik" src="data:image\/png;base64,[A-Za-z0-9+/=]+">/);
  assert.match(html, /<pre>srv used but not defined<\/pre>/);
  assert.match(html, /content="default-src 'none'; img-src data:; style-src 'unsafe-inline'"/);
  assert.doesNotMatch(html, /<script/);
  const missing = await render.draw('(c "c" 50)\nc\n<-\n', { mervik: path.join(os.tmpdir(), 'no-such-mervik') });
  assert.match(missing.error, /no-such-mervik: not found/);
});

test('a message is text on the page, never markup', () => {
  const html = render.page({ error: 'x "<img src=x onerror=alert(1)>" & y' });
  assert.match(html, /<pre>x &#34;&#60;img src=x onerror=alert\(1\)&#62;&#34; &#38; y<\/pre>/);
});

test('mervik-svg beside mervik draws instead of Ghostscript', { skip }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mervik-preview-'));
  try {
    fs.symlinkSync(path.resolve(mervik), path.join(dir, 'mervik'));
    fs.writeFileSync(path.join(dir, 'mervik-svg'), '#!/bin/sh\ncat > /dev/null\necho "<svg>stand-in</svg>"\n', { mode: 0o755 });
    const r = await render.draw(example, { mervik: path.join(dir, 'mervik') });
    assert.deepStrictEqual([r.mime, r.data.toString()], ['image/svg+xml', '<svg>stand-in</svg>\n']);
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
});

test('the real mervik-svg, where it is built beside mervik', {
  skip: skip || (render.svgBeside(real) ? false : 'mervik-svg is not built'),
}, async () => {
  const r = await render.draw(example, { mervik: real });
  assert.strictEqual(r.mime, 'image/svg+xml');
  assert.match(r.data.toString(), /<text[^>]*>c:Client<\/text>/);
});

// A snippet's body as VS Code inserts it with every placeholder left at its
// default: a tab is one indent of two spaces, a final $0 takes INNER.
function expand(name, inner = '') {
  const snippets = JSON.parse(fs.readFileSync(path.join(root, 'snippets', 'mervik.json'), 'utf8'));
  const defaults = {};
  return snippets[name].body.join('\n')
    .replace(/\$\{(\d+):([^}]*)\}/g, (_, n, d) => { defaults[n] = d; return d; })
    .replace(/\$\{(\d+)\}/g, (_, n) => defaults[n])
    .replace(/\t\$0/, inner.split('\n').map((l) => `\t${l}`).join('\n'))
    .replace(/\$0/g, '')
    .replace(/\t/g, '  ');
}

test('the snippets make a description that draws, laid out as the examples are', { skip }, () => {
  const description = [
    expand('Object'),
    '(object "object:Object" 250)',
    expand('Call', expand('Self-call')),
    expand('Create', expand('Delete').replace('object', 'o')).replace('*object', '*o'),
    expand('Free text'),
    '',
  ].join('\n');
  assert.strictEqual(description, [
    '(o "o:Class" 100 80)',
    '(object "object:Object" 250)',
    'object "request"',
    '  object "check"',
    '  <- "ok"',
    '<- "reply"',
    '*o "new"',
    '  ~o "dispose"',
    '<-',
    '("text" 10 10)',
    '',
  ].join('\n'));
  const r = spawnSync(mervik, [], { input: description });
  assert.deepStrictEqual([r.status, r.stderr.toString()], [0, '']);
});
