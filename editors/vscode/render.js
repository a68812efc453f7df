// The drawing of a description for the preview, made by the native tools:
// mervik-svg where it is installed beside mervik (labels stay text), else
// mervik's EPS turned into a PNG by Ghostscript.  Nothing here needs VS
// Code, so that the tests run it with the real programs.
'use strict';
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

// Runs PROGRAM on INPUT: { status, stdout (a Buffer), stderr }; a program
// that cannot be started gives status null and the reason in stderr.
function run(program, args, input) {
  return new Promise((resolve) => {
    const child = execFile(program, args, { encoding: 'buffer', maxBuffer: 256 * 1024 * 1024 },
      (error, stdout, stderr) => {
        if (error && typeof error.code === 'string') {
          resolve({ status: null, stdout: Buffer.alloc(0), stderr: `${program}: ${error.code === 'ENOENT' ? 'not found' : error.message}` });
          return;
        }
        resolve({ status: error ? error.code : 0, stdout, stderr: stderr.toString('utf8') });
      });
    child.stdin.on('error', () => {}); // a program that stops early closes its input
    child.stdin.end(input);
  });
}

function executable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// Where PROGRAM is: as given when it names a folder, else on PATH.
function which(program) {
  if (program.includes(path.sep)) return executable(program) ? program : null;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = path.join(dir || '.', program);
    if (executable(file)) return file;
  }
  return null;
}

// mervik-svg in the folder of the mervik that would run, or null.
function svgBeside(mervik) {
  const found = which(mervik);
  const svg = found && path.join(path.dirname(found), 'mervik-svg');
  return svg && executable(svg) ? svg : null;
}

// The drawing of TEXT: { mime, data } or { error }, and mervik's messages
// (unexpected characters are reported while the drawing is still made).
async function draw(text, options = {}) {
  const mervik = options.mervik || 'mervik';
  const input = text.endsWith('\n') ? text : `${text}\n`;
  const svg = svgBeside(mervik);
  const first = await run(svg || mervik, [], input);
  const messages = first.stderr.trim();
  if (first.status !== 0 || first.stdout.length === 0) {
    return { error: messages || `${svg || mervik} stopped with status ${first.status}` };
  }
  if (svg) return { mime: 'image/svg+xml', data: first.stdout, messages };
  const resolution = Number(options.resolution) || 96;
  const png = await run(options.gs || 'gs', ['-q', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-dEPSCrop',
    '-sDEVICE=png16m', `-r${resolution}`, '-dTextAlphaBits=4', '-dGraphicsAlphaBits=4',
    '-sOutputFile=%stdout', '-'], first.stdout);
  if (png.status !== 0 || png.stdout.length === 0) {
    return { error: `Ghostscript could not draw the EPS: ${png.stderr.trim() || `status ${png.status}`}` };
  }
  return { mime: 'image/png', data: png.stdout, messages };
}

function escape(s) {
  return s.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// The page of the preview: the last good drawing (dimmed while the text does
// not draw) and the messages.  The page runs no script and loads nothing:
// its policy allows pictures from data: URIs and its own inline style only.
function page({ image, error, messages, title }) {
  const img = image
    ? `<img class="${error ? 'stale' : ''}" alt="${escape(title || 'the drawing')}" src="data:${image.mime};base64,${image.data.toString('base64')}">`
    : '';
  const text = error || messages;
  return `<!DOCTYPE html>
<html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'">
<style>
body { background: #fff; color: #000; margin: 1em; }
img { max-width: 100%; }
img.stale { opacity: 0.35; }
pre { white-space: pre-wrap; color: ${error ? '#b00' : '#850'}; }
</style></head>
<body>${img}${text ? `<pre>${escape(text)}</pre>` : ''}</body></html>
`;
}

module.exports = { draw, page, which, svgBeside };
