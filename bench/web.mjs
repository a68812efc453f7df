#!/usr/bin/env node
// The playground's figures: how long the page takes from the last keystroke
// to the new preview of a 200-line description, what one run of mervik in
// the page costs (a fresh instance each), how many bytes the page loads and
// how long its first drawing takes at 10 Mbit/s, what a keystroke costs in
// a 2,000-line description, the browser's memory after 200 redraws, and the
// highlighter on one very long line.
//   node bench/web.mjs [--rounds N]      (after web/build; see bench/README.md)
// A benchmark, not a test: it prints medians and checks nothing.
import { gzipSync } from "node:zlib";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { browser, openpage, root, serve, site, typein } from "../web/test/harness.mjs";
import { loadGrammar, tokenize } from "../web/highlight.js";

const rounds = Number(process.argv[process.argv.indexOf("--rounds") + 1]) || 15;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// 200 lines (or `size`): six objects, then groups of nested calls down the columns.
function description(variant, size = 200) {
  const names = ["a", "b", "c", "d", "e", "f"];
  const lines = names.map((n, i) => `(${n} "${n}:Part${i}" ${60 + 110 * i} 90)`);
  for (let g = 0; lines.length < size - 4; g++) {
    lines.push(`b "request ${g}.${variant}"`, `  c "lookup ${g}"`, `    d "read ${g}"`,
      `      e "fetch ${g}"`, `      <- "bytes"`, `    <- "row"`, `  <- "entry"`, `<- "reply ${g}"`);
  }
  while (lines.length < size - 1) lines.push("&");
  return lines.join("\n") + "\n";
}

// The resident memory of every process of the browser, in bytes: the
// processes are those whose command line names the browser's profile.
function browsermemory(profile) {
  let total = 0;
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "latin1").includes(profile)) continue;
      const rss = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "latin1"));
      if (rss) total += Number(rss[1]) * 1024;
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

// The first visit on a line of 10 Mbit/s (and 20 ms each way): the bytes
// every request of the page and its worker loads, and the time to the
// first drawing.
async function slowvisit(server) {
  const chrome = await browser({ guard: false });
  try {
    const page = await chrome.context.newPage();
    const cdp = await chrome.context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions",
      { offline: false, latency: 20, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
    const sizes = [];
    chrome.context.on("requestfinished", (r) => sizes.push(r.sizes().then((z) => z.responseBodySize)));
    const t0 = Date.now();
    await page.goto(server.url);
    await page.waitForFunction(() => document.body.dataset.state === "drawn", null, { timeout: 120000 });
    const ms = Date.now() - t0;
    const bytes = (await Promise.all(sizes)).reduce((n, z) => n + z, 0);
    return { ms, bytes };
  } finally {
    await chrome.close();
  }
}

const server = await serve();
const slow = await slowvisit(server);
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
  const files = readdirSync(site, { recursive: true }).map((f) => path.join(site, f))
    .filter((f) => !f.endsWith(path.sep + "lib")).map((f) => readFileSync(f));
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
    document.getElementById("editor").addEventListener("keydown", () => { down = performance.now(); }, true);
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

  // A keystroke in a 2,000-line description: from its keydown to the end of
  // the frame that shows it (the drawing that follows is not waited for).
  await typein(again, description(0, 2000));
  await again.evaluate(async () => {
    const { EditorView } = await import("@codemirror/view");
    const view = EditorView.findFromDOM(document.querySelector("#editor .cm-editor"));
    view.dispatch({ selection: { anchor: view.state.doc.line(1000).to } });
    view.focus();
    window.keys = [];
    document.getElementById("editor").addEventListener("keydown", () => {
      const t = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.keys.push(performance.now() - t), 0));
    }, true);
  });
  for (let i = 0; i < 60; i++) await again.keyboard.type(i % 2 ? "x" : "y", { delay: 30 });
  await again.waitForFunction(() => window.keys.length >= 60);
  const perkey = await again.evaluate(() => window.keys);

  // Memory after 200 redraws of a changing description, and once the
  // page's garbage has been collected.
  const before = browsermemory(chrome.profile);
  for (let i = 0; i < 200; i++) await typein(again, description(i));
  const afterdraws = browsermemory(chrome.profile);
  const cdp = await chrome.context.newCDPSession(again);
  await cdp.send("HeapProfiler.collectGarbage");
  await again.waitForTimeout(1000);
  const aftergc = browsermemory(chrome.profile);
  const heap = (await cdp.send("Runtime.getHeapUsage")).usedSize;

  // The highlighter on one line of 400 KB of labels and names.
  const grammar = loadGrammar(JSON.parse(readFileSync(
    path.join(root, "editors/vscode/syntaxes/mervik.tmLanguage.json"), "utf8")));
  const long = 'a "label" <- '.repeat(400000 / 13);
  const th = [];
  for (let i = 0; i < 5; i++) {
    const t = performance.now();
    tokenize(grammar, long);
    th.push(performance.now() - t);
  }

  const mb = (n) => (n / 1e6).toFixed(2);
  console.log(`page: ${mb(bytes)} MB loaded on a first visit; its ${files.length} files` +
    ` ${mb(files.reduce((n, f) => n + f.length, 0))} MB, ${mb(zipped)} MB gzipped`);
  console.log(`first drawing after opening the page: ${firstdraw} ms cold, ${warmdraw} ms from the service worker`);
  console.log(`keystroke to preview, 200 lines, median of ${keystroke.length}: ${median(keystroke).toFixed(0)} ms` +
    ` (min ${Math.min(...keystroke).toFixed(0)}, max ${Math.max(...keystroke).toFixed(0)}),` +
    " of which 250 ms is the wait for more typing");
  for (const [name, t] of Object.entries(calls)) console.log(`mervik draw call, ${name}: ${t.toFixed(1)} ms median`);
  console.log(`first visit at 10 Mbit/s: ${mb(slow.bytes)} MB loaded, first drawing after ${slow.ms} ms`);
  console.log(`keystroke in a 2,000-line description, keydown to its frame, median of ${perkey.length}: ` +
    `${median(perkey).toFixed(1)} ms (max ${Math.max(...perkey).toFixed(1)})`);
  console.log(`browser memory (all its processes): ${mb(before)} MB before 200 redraws, ${mb(afterdraws)} MB after,` +
    ` ${mb(aftergc)} MB after the page's garbage collection (page heap ${mb(heap)} MB)`);
  console.log(`highlighter, one line of ${long.length} bytes: ${median(th).toFixed(0)} ms median`);
} finally {
  await chrome.close();
  server.stop();
}
