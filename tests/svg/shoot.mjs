// Renders SVG files with headless Chromium, driven by playwright-core, at a
// given resolution: each line of standard input is "IN.svg OUT.png".  The
// files are served from their folder on 127.0.0.1, as a page would load
// them.  With --dark the page prefers a dark colour scheme and the shot
// keeps the transparent background.
//
//   node shoot.mjs DPI [--dark] < list
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { chromium } from 'playwright-core';

const dpi = Number(process.argv[2]);
const dark = process.argv.includes('--dark');
const list = (await readFile('/dev/stdin', 'utf8')).split('\n').filter(Boolean).map((l) => l.split(' '));

const server = createServer(async (req, res) => {
  try {
    const body = await readFile(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    res.writeHead(200, { 'content-type': 'image/svg+xml' });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const { port } = server.address();

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
try {
  // CSS counts 96 pixels to the inch; the device pixels make up the rest.
  const context = await browser.newContext({ deviceScaleFactor: dpi / 96, colorScheme: dark ? 'dark' : 'light' });
  const page = await context.newPage();
  for (const [svg, png] of list) {
    const text = await readFile(svg, 'utf8');
    const m = /width="(\d+)pt" height="(\d+)pt"/.exec(text);
    const width = Math.ceil((Number(m[1]) * 96) / 72), height = Math.ceil((Number(m[2]) * 96) / 72);
    await page.setViewportSize({ width, height });
    await page.goto(`http://127.0.0.1:${port}${path.resolve(svg)}`);
    await page.screenshot({ path: png, omitBackground: dark });
  }
} finally {
  await browser.close();
  server.close();
}
