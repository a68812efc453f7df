// The playground's engine, off the page's thread so that typing never waits
// for a drawing: draws a description with mervik, checks it with
// mervik-check, and renders the EPS with Ghostscript into a PNG or a PDF.
// Ghostscript is most of the page's weight: it is fetched only when a
// rendering is first asked for, once, with its progress reported.
import { compile, run } from "./programs.js";
import createMervik from "./mervik.mjs";

const mervikwasm = compile("./mervik.wasm");
// The companions are optional at build time: without the checker the page
// lists mervik's own messages, without the SVG writer Ghostscript renders
// the preview, and without the formatter there is no Format button.
function companion(name) {
  return import(`./${name}.mjs`)
    .then(async (m) => ({ factory: m.default, module: await compile(`./${name}.wasm`) }))
    .catch(() => null);
}
const checker = companion("mervik-check");
const svgwriter = companion("mervik-svg");
const formatter = companion("mervik-fmt");

const decoder = new TextDecoder();
// Whether this mervik-check writes its findings as JSON (ranges, notes and
// fixes); an older one reads the option as a file name.
const checkjson = checker.then(async (c) => {
  if (!c) return false;
  const r = await run(c.factory, c.module, ["--output-format=json", "/probe.mervik"], { "/probe.mervik": "&\n" });
  try {
    return Array.isArray(JSON.parse(decoder.decode(r.stdout)).files);
  } catch {
    return false;
  }
});
// Whether this mervik-check tells a drawing in words (--describe).
const describer = checker.then(async (c) => {
  if (!c) return false;
  const r = await run(c.factory, c.module, ["--describe", "/probe.mervik"], { "/probe.mervik": "&\n" });
  return r.status === 0 && r.stdout.length > 0;
});
const gsoptions = ["-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop"];
// mervik draws black on white, so a grey PNG shows all of it, and takes half
// the time of a colour one to encode.
const pngdevice = "pnggray";
// A drawing larger than this many pixels at the asked resolution is
// rendered at a lower one, so that a page miles wide still fits in memory.
const maxpixels = 16e6;
// A description of a few kilobytes can make gigabytes of EPS (every
// lifeline drawn in every row); a run that writes more than this is ended
// and reported, instead of filling the tab's memory.
export const maxeps = 128 << 20;

let ghostscript = null;  // { factory, module }, once loaded
// Ghostscript's own store, named by the build after its bytes: the page
// fetches it before the service worker may have taken charge of the page,
// so the page stores it itself, and the service worker serves it from here.
const gscache = "@GSCACHE@";

/** `url` from Ghostscript's store, else from the server into the store. */
async function fetchOnce(url) {
  let cache = null;
  try {
    cache = await caches.open(gscache);
    const hit = await cache.match(url);
    if (hit) return hit;
  } catch {
    cache = null;  // no store in this browser (a private window may have none)
  }
  const response = await fetch(url);
  if (cache && response.ok) {
    try {
      await cache.put(url, response.clone());
    } catch {
      // Not stored: fetched again on the next visit.
    }
  }
  return response;
}

/** Fetches gs.wasm once, telling the page how far it has come. */
async function fetchWithProgress(url) {
  const response = await fetchOnce(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  const total = Number(response.headers.get("content-length")) || 0;
  const reader = response.body.getReader();
  const chunks = [];
  let loaded = 0, told = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    loaded += value.length;
    if (loaded - told > 1 << 18 || loaded === total) {
      told = loaded;
      self.postMessage({ progress: { what: "Ghostscript", loaded, total } });
    }
  }
  return WebAssembly.compile(await new Blob(chunks).arrayBuffer());
}

function loadGhostscript() {
  ghostscript ??= Promise.all([import("./gs.js"), fetchWithProgress(new URL("./gs.wasm", self.location).href)])
    .then(([m, module]) => ({ factory: m.default, module }))
    .catch((e) => {
      ghostscript = null;  // asked again, it is fetched again
      throw e;
    });
  return ghostscript;
}

/** The width and height in points of an EPS's bounding box, or null. */
function boundingbox(eps) {
  const head = decoder.decode(eps.subarray(0, 400));
  const m = /^%%BoundingBox: (-?\d+) (-?\d+) (-?\d+) (-?\d+)$/m.exec(head);
  return m ? { w: m[3] - m[1], h: m[4] - m[2] } : null;
}

/** `dpi`, or less where that renders `box` (in points) in more than maxpixels. */
function resolution(box, dpi) {
  if (!box || box.w <= 0 || box.h <= 0) return dpi;
  const fit = Math.floor(72 * Math.sqrt(maxpixels / (box.w * box.h)));
  return Math.max(1, Math.min(dpi, fit));
}

async function gs(eps, device, extra, output) {
  const { factory, module } = await loadGhostscript();
  const r = await run(factory, module,
    [...gsoptions, ...extra, `-sDEVICE=${device}`, `-sOutputFile=/${output}`, "/in.eps"],
    { "/in.eps": eps }, [`/${output}`], true);
  const messages = decoder.decode(r.stdout) + decoder.decode(r.stderr) + (r.trap ? r.trap + "\n" : "");
  return { ok: r.status === 0 && r.files[`/${output}`] !== null, bytes: r.files[`/${output}`], messages };
}

async function png(eps, dpi) {
  const at = resolution(boundingbox(eps), dpi);
  const r = await gs(eps, pngdevice, [`-r${at}`, "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"], "out.png");
  return { dpi: at, png: r.ok ? r.bytes : null, gsmessages: r.messages };
}

async function svg(text) {
  const w = await svgwriter;
  if (!w) return null;
  const r = await run(w.factory, w.module, ["/description.mervik"], { "/description.mervik": text }, [], false, maxeps);
  return r.status === 0 ? r.stdout : null;
}

async function describe(text) {
  if (!(await describer)) return null;
  const c = await checker;
  const r = await run(c.factory, c.module, ["--describe", "/description.mervik"], { "/description.mervik": text });
  return r.status === 0 ? decoder.decode(r.stdout) : null;
}

const ops = {
  async features() {
    return { svg: !!(await svgwriter), format: !!(await formatter), describe: await describer };
  },
  // mervik on the description, exactly as the native tool runs on a file;
  // and, when it drew a page and `render` asks for it, that page drawn for
  // the preview: as SVG where the page has the SVG writer and `print` does
  // not ask for Ghostscript's rendering, else as Ghostscript's PNG.
  async draw({ text, render = true, dpi = 96, print = false }) {
    const r = await run(createMervik, await mervikwasm, ["/description.mervik"], { "/description.mervik": text },
      [], false, maxeps);
    const result = { status: r.status, trap: r.trap, tooLarge: !!r.tooLarge, eps: r.stdout, messages: r.stderr };
    if (r.status !== 0 || !render) return result;
    const words = await describe(text);
    const picture = print ? null : await svg(text);
    if (picture) return { ...result, svg: picture, description: words };
    return { ...result, ...(await png(r.stdout, dpi)), description: words };
  },
  async svg({ text }) {
    return { svg: await svg(text) };
  },
  async format({ text }) {
    const f = await formatter;
    if (!f) return { available: false };
    const r = await run(f.factory, f.module, ["/description.mervik"], { "/description.mervik": text });
    return { available: true, status: r.status, text: decoder.decode(r.stdout), messages: decoder.decode(r.stderr) };
  },
  async png({ eps, dpi }) {
    return png(eps, dpi);
  },
  // The check's lines as it writes them, or with `json` (where it can) its
  // findings as data.
  async check({ text, name, json = false }) {
    const c = await checker;
    if (!c) return { available: false };
    const format = json && (await checkjson) ? "json" : "gnu";
    const r = await run(c.factory, c.module, format === "json" ? ["--output-format=json", name] : [name],
      { [name]: text });
    return { available: true, format, status: r.status, trap: r.trap, stdout: r.stdout, stderr: r.stderr };
  },
  // The font goes into the PDF whatever the drawing's letters: a PDF that
  // leans on the reader's own Times is refused by publishers.
  async pdf({ eps }) {
    return gs(eps, "pdfwrite", ["-dPDFSETTINGS=/prepress", "-dEmbedAllFonts=true"], "out.pdf");
  },
};

/** The buffers of a result, handed over instead of copied. */
function buffers(result) {
  return Object.values(result || {}).filter((v) => v instanceof Uint8Array).map((v) => v.buffer)
    .filter((b, i, all) => all.indexOf(b) === i);
}

self.onmessage = async ({ data }) => {
  try {
    const result = await ops[data.op](data);
    self.postMessage({ id: data.id, result }, buffers(result));
  } catch (e) {
    self.postMessage({ id: data.id, error: String(e && e.message ? e.message : e) });
  }
};
self.postMessage({ ready: true });
