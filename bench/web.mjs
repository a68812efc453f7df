#!/usr/bin/env node
// The playground's figures: how long the page takes from the last keystroke
// to the new preview of a 200-line description, what one run of mervik in
// the page costs (a fresh instance each), and how many bytes the page loads.
//   node bench/web.mjs [--rounds N]      (after web/build; see bench/README.md)
// A benchmark, not a test: it prints medians and checks nothing.
import { gzipSync } from "node:zlib";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { browser, openpage, serve, site, typein } from "../web/test/harness.mjs";

const rounds = Number(process.argv[process.argv.indexOf("--rounds") + 1]) || 15;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// 200 lines: six objects, then groups of nested calls down the columns.
function description(variant) {
  const names = ["a", "b", "c", "d", "e", "f"];
  const lines = names.map((n, i) => `(${n} "${n}:Part${i}" ${60 + 110 * i} 90)`);
  for (let g = 0; lines.length < 196; g++) {
    lines.push(`b "request ${g}.${variant}"`, `  c "lookup ${g}"`, `    d "read ${g}"`,
      `      e "fetch ${g}"`, `      <- "bytes"`, `    <- "row"`, `  <- "entry"`, `<- "reply ${g}"`);
  }
  while (lines.length < 199) lines.push("&");
  return lines.join("\n") + "\n";
}

const server = await serve();
const chrome = await browser({ guard: false });  // with the HTTP cache, as a visitor has it
try {
  // Load: every response of a first visit with an empty cache.
  const page = await chrome.context.newPage();
  // Every request of the page and its worker; those of the service worker
  // that stores the files for offline use only revalidate them.
  const sizes = [];
  chrome.context.on("requestfinished", (r) => sizes.push(r.sizes().then((z) => ({ sw: !!r.serviceWorker(), n: z.responseBodySize }))));
  const t0 = Date.now();
  await page.goto(server.url);
  await page.waitForFunction(() => document.body.dataset.generation !== undefined, null, { timeout: 60000 });
  const firstdraw = Date.now() - t0;
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForTimeout(500);
  const done = await Promise.all(sizes);
  const bytes = done.filter((z) => !z.sw).reduce((n, z) => n + z.n, 0);
  const files = readdirSync(site).map((f) => readFileSync(path.join(site, f)));
  const zipped = files.reduce((n, f) => n + gzipSync(f, { level: 9 }).length, 0);
  await page.close();
  chrome.context.removeAllListeners("requestfinished");

  // Again, now that the service worker holds every file.
  const again = await chrome.context.newPage();
  const t1 = Date.now();
  await again.goto(server.url);
  await again.waitForFunction(() => document.body.dataset.generation !== undefined, null, { timeout: 60000 });
  const warmdraw = Date.now() - t1;

  // Keystroke to preview: from the keydown of the last character typed to
  // the load of the new picture; each round changes a label.
  await again.evaluate(() => {
    window.benchmark = [];
    let down = 0;
    document.getElementById("text").addEventListener("keydown", () => { down = performance.now(); });
    document.getElementById("drawing").addEventListener("load", () => {
      if (down) window.benchmark.push(performance.now() - down);
      down = 0;
    });
  });
  for (let i = 0; i < rounds + 2; i++) await typein(again, description(i));
  await again.waitForFunction((n) => window.benchmark.length >= n, rounds + 2);
  const keystroke = (await again.evaluate(() => window.benchmark)).slice(2);  // two to warm up

  // One draw call alone: a fresh instance of mervik, the run, the output.
  const calls = {};
  for (const [name, source] of [["3 objects, 2 calls", '(a "A" 50)\n(b "B" 200)\na b <- <-\n'],
    ["the 200-line description", description(0)]]) {
    calls[name] = median(await again.evaluate(async ([s, n]) => {
      const times = [];
      for (let i = 0; i < n; i++) {
        const t = performance.now();
        await window.mervik.draw(s);
        times.push(performance.now() - t);
      }
      return times;
    }, [source, rounds * 2]));
  }

  const mb = (n) => (n / 1e6).toFixed(2);
  console.log(`page: ${mb(bytes)} MB loaded on a first visit; its ${files.length} files` +
    ` ${mb(files.reduce((n, f) => n + f.length, 0))} MB, ${mb(zipped)} MB gzipped`);
  console.log(`first drawing after opening the page: ${firstdraw} ms cold, ${warmdraw} ms from the service worker`);
  console.log(`keystroke to preview, 200 lines, median of ${keystroke.length}: ${median(keystroke).toFixed(0)} ms` +
    ` (min ${Math.min(...keystroke).toFixed(0)}, max ${Math.max(...keystroke).toFixed(0)}),` +
    " of which 250 ms is the wait for more typing");
  for (const [name, t] of Object.entries(calls)) console.log(`mervik draw call, ${name}: ${t.toFixed(1)} ms median`);
} finally {
  await chrome.close();
  server.stop();
}
