// What the browser tests share: the built page served on the loopback
// address by a static server, Debian's Chromium driven headless, and the
// native mervik and Ghostscript to compare the page with.
import assert from "node:assert/strict";
import { after, before } from "node:test";
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { PNG } from "pngjs";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const site = process.env.MERVIK_SITE || path.join(root, "build-web");
export const mervik = process.env.MERVIK_BIN || path.join(root, "build", "mervik");
export const mervikcheck = process.env.MERVIK_CHECK_BIN || path.join(root, "build", "mervik-check");
export const mervikfmt = process.env.MERVIK_FMT_BIN || path.join(root, "build", "mervik-fmt");
export const merviksvg = process.env.MERVIK_SVG_BIN || path.join(root, "build", "mervik-svg");

/** Serves `site` on 127.0.0.1 at a free port; resolves to { url, stop }. */
export function serve(dir = site) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "-d", dir, "0"],
      { stdio: ["ignore", "pipe", "ignore"] });
    let said = "";
    server.stdout.on("data", (chunk) => {
      said += chunk;
      const m = /port (\d+)/.exec(said);
      if (m) resolve({ url: `http://127.0.0.1:${m[1]}/`, stop: () => server.kill() });
    });
    server.on("exit", (code) => reject(new Error(`http.server ended with ${code}: ${said}`)));
  });
}

/** The Chromium on PATH; Playwright is never let to fetch a browser of its own. */
function chromiumpath() {
  for (const name of ["chromium", "chromium-browser"]) {
    const r = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" });
    if (r.status === 0) return r.stdout.trim();
  }
  throw new Error("no chromium on PATH");
}

/**
 * A headless browser with a fresh profile, talking to the loopback only.
 * The guard that fails any other request turns Chromium's HTTP cache off,
 * as every Playwright route does; `guard: false` keeps the cache, to measure
 * the page as a visitor gets it.
 */
export async function browser({ guard = true } = {}) {
  const profile = mkdtempSync(path.join(tmpdir(), "mervik-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumpath(),
    headless: true,
    acceptDownloads: true,
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--disable-sync", "--no-first-run"],
  });
  // A request to anywhere but this machine fails the test that made it.
  const strays = [];
  if (guard) await context.route(/.*/, (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === "127.0.0.1" || url.protocol === "blob:" || url.protocol === "data:") return route.continue();
    strays.push(url.href);
    return route.abort();
  });
  return {
    context,
    strays,
    profile,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * What a test file starts before its first test and stops after its last:
 * the page's server and one browser, whose requests beyond the loopback fail
 * the file.  `server` and `chrome` are set once the tests begin; `open()`
 * opens the page in that browser, `open(context)` in another one's.
 */
export function playground() {
  const run = { open: (context = run.chrome.context) => openpage(context, run.server.url) };
  before(async () => {
    run.server = await serve();
    run.chrome = await browser();
  });
  after(async () => {
    await run.chrome?.close();
    run.server?.stop();
    assert.deepEqual(run.chrome?.strays ?? [], [], "the page asked for something beyond the loopback");
  });
  return run;
}

/** Native mervik on `text`: { status, eps, err }. */
export function nativedraw(text) {
  const r = spawnSync(mervik, [], { input: text, maxBuffer: 1 << 30 });
  return { status: r.status, eps: r.stdout, err: r.stderr.toString() };
}

/** Native mervik-svg on `text`: its standard output. */
export function nativesvg(text) {
  const r = spawnSync(merviksvg, [], { input: text, maxBuffer: 1 << 30 });
  if (r.error) throw r.error;
  return r.stdout;
}

/** Native mervik-check on `text` in a file called `name`: { status, out, err }. */
export function nativecheck(text, name = "diagram.mervik") {
  const dir = mkdtempSync(path.join(tmpdir(), "mervik-check-"));
  try {
    writeFileSync(path.join(dir, name), text);
    const r = spawnSync(mervikcheck, [name], { cwd: dir, maxBuffer: 1 << 30 });
    return { status: r.status, out: r.stdout, err: r.stderr };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Native Ghostscript's PNG of `eps` at `dpi`, with the preview's settings. */
export function nativerender(eps, dpi) {
  const dir = mkdtempSync(path.join(tmpdir(), "mervik-gs-"));
  try {
    writeFileSync(path.join(dir, "in.eps"), eps);
    execFileSync("gs", ["-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", `-r${dpi}`,
      "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-sDEVICE=pnggray",
      `-sOutputFile=${path.join(dir, "out.png")}`, path.join(dir, "in.eps")]);
    return readFileSync(path.join(dir, "out.png"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * How far two PNGs are apart: null when their sizes differ, else the share
 * of pixels where some channel differs by more than `threshold` (of 255)
 * and the largest channel difference anywhere.
 */
export function pixeldiff(a, b, threshold = 32) {
  const x = PNG.sync.read(a), y = PNG.sync.read(b);
  if (x.width !== y.width || x.height !== y.height) return null;
  let off = 0, max = 0;
  for (let i = 0; i < x.data.length; i += 4) {
    let d = 0;
    for (let k = 0; k < 3; k++) d = Math.max(d, Math.abs(x.data[i + k] - y.data[i + k]));
    if (d > threshold) off++;
    if (d > max) max = d;
  }
  return { share: off / (x.width * x.height), max, width: x.width, height: x.height };
}

/** Opens the page and waits until its engine has drawn for the first time. */
export async function openpage(context, url) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.generation !== undefined, null, { timeout: 60000 });
  return page;
}

/** Reloads the page and waits until its engine has drawn again. */
export async function reload(page) {
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.generation !== undefined, null, { timeout: 60000 });
}

/** The text in the page's editor. */
export function editortext(page) {
  return page.evaluate(async () => {
    const { EditorView } = await import("@codemirror/view");
    return EditorView.findFromDOM(document.querySelector("#editor .cm-editor")).state.doc.toString();
  });
}

/**
 * Puts `text` into the editor as a paste would, all but its last character,
 * then types that one on the keyboard, and waits for the drawing that
 * follows.
 */
export async function typein(page, text, { wait = true } = {}) {
  const before = await page.evaluate(() => Number(document.body.dataset.generation || 0));
  await page.evaluate(async (head) => {
    const { EditorView } = await import("@codemirror/view");
    const view = EditorView.findFromDOM(document.querySelector("#editor .cm-editor"));
    view.focus();
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: head },
      selection: { anchor: head.length }, userEvent: "input.paste" });
  }, text.slice(0, -1));
  if (text.endsWith("\n")) await page.keyboard.press("Enter");
  else if (text !== "") await page.keyboard.type(text.slice(-1));
  // Enter keeps the indentation of the line before, which the text may not have.
  await page.evaluate(async (whole) => {
    const { EditorView } = await import("@codemirror/view");
    const view = EditorView.findFromDOM(document.querySelector("#editor .cm-editor"));
    if (view.state.doc.toString() !== whole)
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: whole } });
  }, text);
  if (!wait) return null;
  return settled(page, before);
}

/** Waits until the page shows the outcome for the text in its editor now. */
export async function settled(page, before = 0) {
  await page.waitForFunction((n) => Number(document.body.dataset.generation) > n
    && document.body.dataset.state !== "busy" && document.body.dataset.fresh === "true",
  before, { timeout: 60000 });
  return page.evaluate(() => document.body.dataset.state);
}

/** The bytes of a download that `click` starts (with its file name as `.name`). */
export async function download(page, click) {
  const [d] = await Promise.all([page.waitForEvent("download"), click()]);
  const bytes = readFileSync(await d.path());
  bytes.name = d.suggestedFilename();
  return bytes;
}

/** The bytes of the preview image now shown. */
export async function previewpng(page) {
  const b64 = await page.evaluate(async () => {
    const blob = await fetch(document.getElementById("drawing").src).then((r) => r.blob());
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, "base64");
}
