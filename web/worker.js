// The playground's engine, off the page's thread so that typing never waits
// for a drawing: draws a description with mervik, checks it with
// mervik-check, and renders the EPS with Ghostscript into the preview's PNG
// or the PDF download.
import { compile, run } from "./programs.js";
import createMervik from "./mervik.mjs";
import createGhostscript from "./gs.js";

const mervikwasm = compile("./mervik.wasm");
const gswasm = compile("./gs.wasm");
// The checker is optional at build time; without it the page lists mervik's
// own messages.
const checker = import("./mervik-check.mjs")
  .then(async (m) => ({ factory: m.default, module: await compile("./mervik-check.wasm") }))
  .catch(() => null);

const decoder = new TextDecoder();
const gsoptions = ["-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop"];
// mervik draws black on white, so a grey PNG shows all of it, and takes half
// the time of a colour one to encode.
const previewdevice = "pnggray";
// A drawing larger than this many pixels at the preview's resolution is
// rendered at a lower one, so that a page miles wide still fits in memory.
const maxpixels = 16e6;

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

async function ghostscript(eps, device, extra, output) {
  const r = await run(createGhostscript, await gswasm,
    [...gsoptions, ...extra, `-sDEVICE=${device}`, `-sOutputFile=/${output}`, "/in.eps"],
    { "/in.eps": eps }, [`/${output}`], true);
  const messages = decoder.decode(r.stdout) + decoder.decode(r.stderr) + (r.trap ? r.trap + "\n" : "");
  return { ok: r.status === 0 && r.files[`/${output}`] !== null, bytes: r.files[`/${output}`], messages };
}

const ops = {
  // mervik on the description, exactly as the native tool runs on a file;
  // and, when it drew a page, that page rendered for the preview.
  async draw({ text, render = true, dpi = 96 }) {
    const r = await run(createMervik, await mervikwasm, ["/description.mervik"], { "/description.mervik": text });
    const result = { status: r.status, trap: r.trap, eps: r.stdout, messages: r.stderr };
    if (r.status !== 0 || !render) return result;
    const at = resolution(boundingbox(r.stdout), dpi);
    const png = await ghostscript(r.stdout, previewdevice, [`-r${at}`, "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"], "out.png");
    return { ...result, dpi: at, png: png.ok ? png.bytes : null, gsmessages: png.messages };
  },
  async check({ text, name }) {
    const c = await checker;
    if (!c) return { available: false };
    const r = await run(c.factory, c.module, [name], { [name]: text });
    return { available: true, status: r.status, trap: r.trap, stdout: r.stdout, stderr: r.stderr };
  },
  async pdf({ eps }) {
    return ghostscript(eps, "pdfwrite", [], "out.pdf");
  },
};

self.onmessage = async ({ data }) => {
  try {
    const result = await ops[data.op](data);
    self.postMessage({ id: data.id, result });
  } catch (e) {
    self.postMessage({ id: data.id, error: String(e && e.message ? e.message : e) });
  }
};
self.postMessage({ ready: true });
