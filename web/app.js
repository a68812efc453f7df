// The playground page: the editor on the left, the drawing on the right,
// redrawn a moment after the last keystroke by the engine in worker.js.
import { classes, loadGrammar, tokenize } from "./highlight.js";
import { decode, encode } from "./share.js";

const $ = (id) => document.getElementById(id);
const text = $("text"), highlight = $("highlight"), gutter = $("gutter");
const picture = $("picture"), drawing = $("drawing"), status = $("status");
const diagnostics = $("diagnostics");

const storekey = "mervik-playground:description";
const filename = "diagram.mervik";  // the name mervik-check reports lines under
const debounce = 250;  // ms of quiet typing before the drawing is redone
// A run still going after this long is given up for a newer description:
// its worker is ended and a fresh one started.
const patience = 2000;

let grammar = null;
let marked = new Set();  // lines with a diagnostic, counted from 1
let drawn = null;        // the last good drawing: { eps, png, url }

// -- The engine ------------------------------------------------------------

let worker, ready, nextid = 0, calls = new Map();

function startworker() {
  worker = new Worker("worker.js", { type: "module" });
  ready = new Promise((resolve) => {
    worker.onmessage = ({ data }) => {
      if (data.ready) return resolve();
      const call = calls.get(data.id);
      if (!call) return;
      calls.delete(data.id);
      if (data.error) call.reject(new Error(data.error));
      else call.resolve(data.result);
    };
  });
  worker.onerror = (e) => shownote(`the engine failed: ${e.message}`);
}

function ask(op, args, transfer = []) {
  const id = ++nextid;
  return ready.then(() => new Promise((resolve, reject) => {
    calls.set(id, { resolve, reject });
    worker.postMessage({ id, op, ...args }, transfer);
  }));
}

function restartworker() {
  worker.terminate();
  for (const call of calls.values()) call.reject(new Error("superseded"));
  calls.clear();
  startworker();
}

// -- The editor ------------------------------------------------------------

function line(tokens, number) {
  const div = document.createElement("div");
  for (const t of tokens) {
    if (!t.scopes.length) {
      div.append(t.text);
      continue;
    }
    const span = document.createElement("span");
    span.className = classes(t.scopes).join(" ");
    span.textContent = t.text;
    div.append(span);
  }
  if (marked.has(number)) div.className = "marked";
  return div;
}

function render() {
  const value = text.value;
  const lines = grammar
    ? tokenize(grammar, value)
    : value.split("\n").map((l) => [{ text: l, scopes: [] }]);
  highlight.replaceChildren(...lines.map((tokens, i) => line(tokens, i + 1)));
  const numbers = lines.map((_, i) => {
    const div = document.createElement("div");
    div.textContent = String(i + 1);
    if (marked.has(i + 1)) div.className = "marked";
    return div;
  });
  gutter.replaceChildren(...numbers);
  syncscroll();
}

function syncscroll() {
  highlight.scrollTop = text.scrollTop;
  highlight.scrollLeft = text.scrollLeft;
  gutter.scrollTop = text.scrollTop;
}

/** Puts the caret at the start of `n` (from 1) and brings it into view. */
function jumpto(n, column = 1) {
  const lines = text.value.split("\n");
  let at = 0;
  for (let i = 0; i < n - 1 && i < lines.length; i++) at += lines[i].length + 1;
  at += Math.min(Math.max(column - 1, 0), (lines[n - 1] || "").length);
  text.focus();
  text.setSelectionRange(at, at);
  const lineheight = parseFloat(getComputedStyle(gutter.firstChild || gutter).height) || 20;
  const top = (n - 1) * lineheight;
  if (top < text.scrollTop || top > text.scrollTop + text.clientHeight - 2 * lineheight)
    text.scrollTop = Math.max(0, top - text.clientHeight / 3);
  syncscroll();
}

// -- Diagnostics -----------------------------------------------------------

const decoder = new TextDecoder();

// mervik-check writes one diagnostic a line, "FILE:LINE:COLUMN: message" or
// "FILE:LINE: message"; any other line is listed as it stands.
function parsediagnostics(out) {
  return decoder.decode(out).split("\n").filter((l) => l.trim() !== "").map((l) => {
    const m = /^(.*?):(\d+):(?:(\d+):)? ?(.*)$/.exec(l);
    if (!m || m[1] !== filename) return { text: l };
    const kind = /^(error|warning|note):/.exec(m[4]);
    return { line: Number(m[2]), column: m[3] ? Number(m[3]) : 1, text: l, kind: kind ? kind[1] : "error" };
  });
}

function showdiagnostics(list) {
  marked = new Set(list.filter((d) => d.line).map((d) => d.line));
  diagnostics.replaceChildren(...list.map((d) => {
    const li = document.createElement("li");
    li.textContent = d.text;
    if (d.kind) li.className = d.kind;
    if (d.line) {
      li.dataset.line = d.line;
      li.dataset.column = d.column;
      li.title = `Go to line ${d.line}`;
    }
    return li;
  }));
  render();
}

function shownote(message) {
  status.textContent = message;
  status.className = "error";
}

diagnostics.addEventListener("click", (e) => {
  const li = e.target.closest("li[data-line]");
  if (li) jumpto(Number(li.dataset.line), Number(li.dataset.column));
});

// -- Drawing ---------------------------------------------------------------

let timer = null, running = null, waiting = false, generation = 0;

function schedule() {
  clearTimeout(timer);
  timer = setTimeout(redraw, debounce);
}

// The preview shows a point as 96/72 CSS pixels, as browsers show a page at
// 100%, rendered at the screen's own pixels (twice as many at most).
function previewdpi() {
  return Math.round(96 * Math.min(Math.max(window.devicePixelRatio || 1, 1), 2));
}

async function redraw() {
  if (running) {
    // One run at a time; a run that takes too long gives way to this one.
    if (performance.now() - running.started > patience) restartworker();
    else return void (waiting = true);
  }
  waiting = false;
  const source = text.value;
  const mine = ++generation;
  running = { started: performance.now() };
  document.body.dataset.state = "busy";
  try {
    const [d, c] = await Promise.all([ask("draw", { text: source, dpi: previewdpi() }),
      ask("check", { text: source, name: filename })]);
    if (mine === generation) show(d, c, performance.now() - running.started, source);
  } catch (e) {
    if (e.message !== "superseded") shownote(`the engine failed: ${e.message}`);
  } finally {
    if (mine === generation) running = null;
    if (waiting) redraw();
  }
}

function show(d, c, ms, source) {
  const list = [];
  if (c.available) list.push(...parsediagnostics(c.stderr), ...parsediagnostics(c.stdout));
  // mervik's own messages when the checker found nothing to say about them.
  const own = decoder.decode(d.messages).split("\n").filter((l) => l !== "");
  if (!list.length) list.push(...own.map((l) => ({ text: `mervik: ${l}` })));
  if (d.trap) list.push({ text: `mervik stopped: ${d.trap}` });
  if (d.status === 0 && !d.png) list.push({ text: `Ghostscript: ${d.gsmessages.trim()}` });
  showdiagnostics(list);

  if (d.status === 0 && d.png) {
    if (drawn) URL.revokeObjectURL(drawn.url);
    drawn = { eps: d.eps, png: d.png, url: URL.createObjectURL(new Blob([d.png], { type: "image/png" })) };
    drawing.onload = () => {
      drawing.style.width = `${drawing.naturalWidth * 96 / d.dpi}px`;
      drawing.hidden = false;
    };
    drawing.src = drawn.url;
    drawing.dataset.dpi = d.dpi;
    picture.classList.remove("stale");
    status.className = "";
    status.textContent = `Drawn in ${Math.round(ms)} ms.`;
    document.body.dataset.state = "drawn";
  } else {
    picture.classList.add("stale");
    const why = d.status === 0 ? "Ghostscript could not render the drawing"
      : d.status === null ? "mervik stopped"
      : `mervik ended with status ${d.status}`;
    shownote(drawn ? `${why}; the last good drawing is shown dimmed.` : `${why}.`);
    document.body.dataset.state = "error";
  }
  for (const id of ["download-eps", "download-pdf", "download-png"]) $(id).disabled = !drawn;
  document.body.dataset.generation = generation;
  // Whether what is shown is of the text in the editor now (for scripts
  // that wait for the drawing of what they typed).
  document.body.dataset.fresh = String(source === text.value);
}

// -- Downloads, share link, examples ---------------------------------------

function save(bytes, name, type) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([bytes], { type }));
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

$("download-eps").onclick = () => drawn && save(drawn.eps, "diagram.eps", "application/postscript");
$("download-png").onclick = () => drawn && save(drawn.png, "diagram.png", "image/png");
$("download-pdf").onclick = async () => {
  if (!drawn) return;
  const pdf = await ask("pdf", { eps: drawn.eps });
  if (pdf.ok) save(pdf.bytes, "diagram.pdf", "application/pdf");
  else shownote(`Ghostscript could not make the PDF: ${pdf.messages}`);
};

$("share").onclick = async () => {
  const url = new URL(location.href);
  url.hash = await encode(text.value);
  history.replaceState(null, "", url);
  const out = $("sharelink");
  out.textContent = url.href;
  out.hidden = false;
  navigator.clipboard?.writeText(url.href).catch(() => {});
};

async function loadexamples() {
  const menu = $("examples");
  const examples = await fetch("examples.json").then((r) => r.json());
  for (const [name, source] of Object.entries(examples)) {
    const option = document.createElement("option");
    option.value = name;
    option.textContent = name;
    option.dataset.source = source;
    menu.append(option);
  }
  menu.onchange = () => {
    const option = menu.selectedOptions[0];
    if (!option || !option.value) return;
    settext(option.dataset.source);
    menu.value = "";
  };
  return examples;
}

function settext(value) {
  text.value = value;
  changed();
}

// Keeps the description for the next visit; one too large for the browser's
// store is simply not kept.
function keep(value) {
  try {
    localStorage.setItem(storekey, value);
  } catch {
    localStorage.removeItem(storekey);
  }
}

// A paste of many lines can arrive as one input event a line: the costly
// part, highlighting and storing, waits for the next frame and runs once.
let framed = false;
function changed() {
  document.body.dataset.fresh = "false";
  schedule();
  if (framed) return;
  framed = true;
  requestAnimationFrame(() => {
    framed = false;
    render();
    keep(text.value);
  });
}

// The page's two calls for scripts (and its tests): mervik's run on a
// description, { status, eps, messages } with the bytes it writes to its
// standard output and standard error; and mervik-check's, { status, stdout,
// stderr }, or null where the page was built without it.
window.mervik = {
  async draw(source) {
    const { status, trap, eps, messages } = await ask("draw", { text: source, render: false });
    return { status, trap, eps, messages };
  },
  async check(source, name = filename) {
    const c = await ask("check", { text: source, name });
    return c.available ? { status: c.status, trap: c.trap, stdout: c.stdout, stderr: c.stderr } : null;
  },
};

// -- Start -----------------------------------------------------------------

text.addEventListener("input", changed);
text.addEventListener("scroll", syncscroll);
text.addEventListener("keydown", (e) => {
  if (e.key !== "Tab" || e.ctrlKey || e.altKey || e.metaKey) return;
  e.preventDefault();  // Tab indents; Esc then Tab leaves the editor
  document.execCommand("insertText", false, "  ");
});
text.addEventListener("keyup", (e) => { if (e.key === "Escape") text.blur(); });

async function start() {
  startworker();
  const [examples, tm] = await Promise.all([
    loadexamples(),
    fetch("mervik.tmLanguage.json").then((r) => (r.ok ? r.json() : null)).catch(() => null),
  ]);
  if (tm) grammar = loadGrammar(tm);
  const shared = await decode(location.hash);
  const stored = localStorage.getItem(storekey);
  text.value = shared ?? stored ?? Object.values(examples)[0] ?? "";
  if (shared !== null) keep(shared);
  render();
  // The service worker stores the files for offline use once the first
  // drawing has loaded them, so that it can take them from the browser's
  // cache instead of downloading them a second time.
  await redraw();
  if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});
}

start();
