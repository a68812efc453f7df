// The playground page: the editor on the left, the drawing on the right,
// redrawn a moment after the last keystroke by the engine in worker.js.
import { loadGrammar } from "./highlight.js";
import { makeEditor, replaceText, resetText, showDiagnostics } from "./editor.js";
import { decode, encode } from "./share.js";
import { filenameOf, fromjson, parsecheck } from "./describe.js";
import { Store } from "./store.js";
import { Zoom } from "./zoom.js";

const $ = (id) => document.getElementById(id);
const picture = $("picture"), drawing = $("drawing"), status = $("status"), progress = $("progress");
const diagnostics = $("diagnostics");

// The name mervik-check is given for the description; the page shows its
// messages by line and column only, since the user never chose a file name.
const checkname = "description.mervik";
const debounce = 250;  // ms of quiet typing before the drawing is redone
// A run still going after this long is given up for a newer description:
// its worker is ended and a fresh one started.
const patience = 2000;

let view = null;     // the editor
let drawn = null;    // the last good drawing: { eps, svg or png and dpi, url, source }
let features = { svg: false, format: false, describe: false };  // the companions the page has
// A browser that keeps no site data has no localStorage at all (reading it
// throws): the page then keeps nothing and works on.
const storage = (() => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
})();
const store = new Store(storage, (note) => {
  if (note) shownote(note, $("storenote"));
  else $("storenote").hidden = true;
});
const currenttext = () => view.state.doc.toString();

// -- The engine ------------------------------------------------------------

let worker, ready, nextid = 0, calls = new Map();

function startworker() {
  worker = new Worker("worker.js", { type: "module" });
  ready = new Promise((resolve) => {
    worker.onmessage = ({ data }) => {
      if (data.ready) return resolve();
      if (data.progress) return showprogress(data.progress);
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

// Every run makes fresh instances of the programs, whose memories (tens of
// megabytes for Ghostscript) the worker's garbage collector gives back only
// when it runs, which it seldom does in a worker that allocates little else:
// after this many runs, a worker with nothing to do is replaced, and all its
// memory goes with it.
const runsperworker = 40;
let runs = 0;

function recycle() {
  if (++runs < runsperworker || calls.size || waiting) return;
  runs = 0;
  restartworker();
}

function restartworker() {
  runs = 0;
  worker.terminate();
  for (const call of calls.values()) call.reject(new Error("superseded"));
  calls.clear();
  startworker();
}

function showprogress({ what, loaded, total }) {
  progress.hidden = loaded >= total && total > 0;
  progress.max = total || 1;
  progress.value = total ? loaded : 0;
  if (!progress.hidden) {
    status.className = "";
    status.textContent = `Loading ${what}: ${(loaded / 1e6).toFixed(1)}` +
      (total ? ` of ${(total / 1e6).toFixed(1)} MB…` : " MB…");
  }
}

// -- Diagnostics -----------------------------------------------------------

const decoder = new TextDecoder();

// The list shows this many messages at most; the editor marks them all.
const maxlisted = 1000;

function showdiagnostics(list) {
  diagnostics.replaceChildren();
  for (const d of list.slice(0, maxlisted)) {
    const li = document.createElement("li");
    li.textContent = d.text;
    if (d.severity) li.className = d.severity;
    if (d.line) {
      // Reachable by keyboard: Tab to it, Enter goes to the place.
      li.tabIndex = 0;
      li.dataset.line = d.line;
      li.dataset.column = d.column;
      li.title = `Go to line ${d.line}`;
    }
    diagnostics.append(li);
  }
  if (list.length > maxlisted) {
    const li = document.createElement("li");
    li.textContent = `… and ${list.length - maxlisted} more`;
    diagnostics.append(li);
  }
  showDiagnostics(view, list, applyfix);
}

// A fix's places are those of the text that was checked: it applies to that
// text only (the next check brings the fixes of a newer one).
let checkedtext = null;
function applyfix(v, fix) {
  if (v.state.doc.toString() !== checkedtext) return;
  v.dispatch({ changes: fix.edits.map((e) => ({ from: e.from, to: e.to, insert: e.text })), userEvent: "input.fix" });
}

function offsetof({ line, column }) {
  const doc = view.state.doc;
  const l = doc.line(Math.min(Math.max(line, 1), doc.lines));
  return Math.min(l.from + column - 1, l.to);
}

function shownote(message, where = status) {
  where.textContent = message;
  where.className = "error";
  where.hidden = false;
}

/** Puts the caret at line `n`, column `column` (from 1), in view. */
function jumpto(n, column = 1) {
  const at = offsetof({ line: n, column });
  view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
  view.focus();
}

diagnostics.addEventListener("click", (e) => {
  const li = e.target.closest("li[data-line]");
  if (li) jumpto(Number(li.dataset.line), Number(li.dataset.column));
});
diagnostics.addEventListener("keydown", (e) => {
  const li = e.target.closest("li[data-line]");
  if (!li) return;
  if (e.key === "Enter" || e.key === " ") {
    e.preventDefault();
    jumpto(Number(li.dataset.line), Number(li.dataset.column));
  } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
    e.preventDefault();
    const next = e.key === "ArrowDown" ? li.nextElementSibling : li.previousElementSibling;
    next?.focus();
  }
});

// -- Drawing ---------------------------------------------------------------

let timer = null, running = null, waiting = false, generation = 0;
const zoom = new Zoom(picture, drawing, $("zoom-level"), () => sharpen());

function schedule() {
  clearTimeout(timer);
  timer = setTimeout(redraw, debounce);
}

// The preview is rendered at the screen's own pixels at the zoom shown
// (96 dpi is 100 %), within the engine's bound on a rendering's pixels.
function previewdpi(scale = zoom.scale) {
  const ratio = Math.min(Math.max(window.devicePixelRatio || 1, 1), 2);
  return Math.min(Math.round(96 * ratio * Math.max(scale, 1)), 1200);
}

async function redraw() {
  if (running) {
    // One run at a time; a run that takes too long gives way to this one.
    if (performance.now() - running.started > patience) restartworker();
    else return void (waiting = true);
  }
  waiting = false;
  const source = currenttext();
  const mine = ++generation;
  running = { started: performance.now() };
  document.body.dataset.state = "busy";
  try {
    const print = !features.svg || $("printview").checked;
    const [d, c] = await Promise.all([ask("draw", { text: source, dpi: previewdpi(), print }),
      ask("check", { text: source, name: checkname, json: true })]);
    if (mine === generation) show(d, c, performance.now() - running.started, source);
  } catch (e) {
    if (e.message !== "superseded") shownote(`the engine failed: ${e.message}`);
  } finally {
    if (mine === generation) running = null;
    if (waiting) redraw();
    else recycle();
  }
}

function show(d, c, ms, source) {
  checkedtext = source;
  // Joined with concat, never spread into a call: a report may hold more
  // lines than a call takes arguments.
  let list = [];
  if (c.available && c.format === "json") list = parsecheck(c.stderr, checkname).concat(readjson(c.stdout, source));
  else if (c.available) list = parsecheck(c.stderr, checkname).concat(parsecheck(c.stdout, checkname));
  // mervik's own messages where the checker has none of its errors to say
  // why mervik failed (or is not there at all).
  const own = decoder.decode(d.messages).split("\n").filter((l) => l !== "");
  const explained = list.some((x) => x.severity === "error");
  if (!c.available || (d.status !== 0 && !explained && !d.tooLarge))
    list = list.concat(own.map((l) => ({ text: `mervik: ${l}` })));
  if (d.tooLarge) list.push({ text: "mervik stopped: drawing too large (more than 128 MB of EPS)" });
  if (d.trap) list.push({ text: `mervik stopped: ${d.trap}` });
  const image = d.svg || d.png;
  if (d.status === 0 && !image) list.push({ text: `Ghostscript: ${d.gsmessages.trim()}` });
  showdiagnostics(list);

  if (d.status === 0 && image) {
    showpicture(d.svg ? { eps: d.eps, svg: d.svg, source } : { eps: d.eps, png: d.png, dpi: d.dpi, source });
    $("drawing-description").textContent = d.description ?? "";
    picture.classList.remove("stale");
    status.className = "";
    status.textContent = `Drawn in ${Math.round(ms)} ms.`;
    document.body.dataset.state = "drawn";
  } else {
    picture.classList.add("stale");
    const why = d.tooLarge ? "The drawing is too large to show"
      : d.status === 0 ? "Ghostscript could not render the drawing"
      : d.status === null ? "mervik stopped"
      : `mervik ended with status ${d.status}`;
    shownote(drawn ? `${why}; the last good drawing is shown dimmed.` : `${why}.`);
    document.body.dataset.state = "error";
  }
  for (const id of ["download-eps", "download-pdf", "download-svg", "download-png", "copy-picture"])
    $(id).disabled = !drawn;
  // The page has come through this text: from now on it may be kept.
  store.allow();
  store.keep(currenttext());
  document.body.dataset.generation = generation;
  // Whether what is shown is of the text in the editor now (for scripts
  // that wait for the drawing of what they typed).
  document.body.dataset.fresh = String(source === currenttext());
}

function readjson(bytes, source) {
  try {
    return fromjson(bytes, source);
  } catch (e) {
    return [{ text: `mervik-check: unreadable report: ${e.message}` }];
  }
}

// The SVG gives its size in points, which the browser shows at 96/72 pixels
// a point, its 100 %; the PNG has its resolution.
function showpicture(next) {
  if (drawn) URL.revokeObjectURL(drawn.url);
  const blob = next.svg ? new Blob([next.svg], { type: "image/svg+xml" }) : new Blob([next.png], { type: "image/png" });
  drawn = { ...next, url: URL.createObjectURL(blob) };
  drawing.onload = () => {
    const k = next.svg ? 1 : 96 / next.dpi;
    zoom.setpicture(drawing.naturalWidth * k, drawing.naturalHeight * k);
    drawing.hidden = false;
  };
  drawing.src = drawn.url;
  drawing.dataset.kind = next.svg ? "svg" : "png";
  if (next.svg) delete drawing.dataset.dpi;
  else drawing.dataset.dpi = next.dpi;
}

// After a zoom has settled past what the shown rendering holds, the same
// drawing is rendered again at the new zoom, so it stays sharp.
let sharpening = null;
async function sharpen() {
  if (!drawn || !drawn.png || running || sharpening) return;
  const want = previewdpi();
  if (want <= drawn.dpi * 1.25) return;
  const mine = drawn;
  sharpening = ask("png", { eps: drawn.eps, dpi: want });
  try {
    const r = await sharpening;
    if (r.png && drawn === mine && r.dpi > mine.dpi) showpicture({ ...mine, png: r.png, dpi: r.dpi });
  } finally {
    sharpening = null;
  }
}

// -- Downloads --------------------------------------------------------------

function save(bytes, name, type) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([bytes], { type }));
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

const basename = () => filenameOf(drawn ? drawn.source : currenttext());

async function pngat(scale) {
  const r = await ask("png", { eps: drawn.eps, dpi: Math.round(96 * scale) });
  if (!r.png) throw new Error(`Ghostscript could not render the drawing: ${r.gsmessages}`);
  return r.png;
}

$("download-eps").onclick = () => drawn && save(drawn.eps, `${basename()}.eps`, "application/postscript");
$("download-svg").onclick = async () => {
  if (!drawn) return;
  const svg = drawn.svg ?? (await ask("svg", { text: drawn.source })).svg;
  if (svg) save(svg, `${basename()}.svg`, "image/svg+xml");
  else shownote("The SVG writer could not draw the description.");
};
$("printview").onchange = () => redraw();
$("format").onclick = async () => {
  const source = currenttext();
  const r = await ask("format", { text: source });
  if (!r.available) return;
  if (r.status !== 0) return shownote(`mervik-fmt: ${r.messages.trim()}`);
  if (currenttext() === source && r.text !== source) replaceText(view, r.text, "input.format");
};
$("download-png").onclick = async () => {
  if (!drawn) return;
  try {
    save(await pngat(Number($("png-scale").value)), `${basename()}.png`, "image/png");
  } catch (e) {
    shownote(e.message);
  }
};
$("download-pdf").onclick = async () => {
  if (!drawn) return;
  const pdf = await ask("pdf", { eps: drawn.eps });
  if (pdf.ok) save(pdf.bytes, `${basename()}.pdf`, "application/pdf");
  else shownote(`Ghostscript could not make the PDF: ${pdf.messages}`);
};
$("copy-picture").onclick = async () => {
  if (!drawn) return;
  try {
    const png = await pngat(Number($("png-scale").value));
    await navigator.clipboard.write([new ClipboardItem({ "image/png": new Blob([png], { type: "image/png" }) })]);
    status.className = "";
    status.textContent = "The picture is on the clipboard.";
  } catch (e) {
    shownote(`The picture could not be copied: ${e.message}`);
  }
};

// -- Share link, examples, history -----------------------------------------

// The text the address bar's fragment carries, while it does: the fragment
// is dropped as soon as the text differs, so a reload never brings back an
// older text over the edits made since.
let sharedtext = null;

$("share").onclick = async () => {
  const source = currenttext();
  const url = new URL(location.href);
  url.hash = await encode(source);
  sharedtext = source;
  history.replaceState(null, "", url);
  const out = $("sharelink");
  out.textContent = url.href;
  out.hidden = false;
  navigator.clipboard?.writeText(url.href).catch(() => {});
};

function dropfragment() {
  if (sharedtext === null || currenttext() === sharedtext) return;
  sharedtext = null;
  const url = new URL(location.href);
  url.hash = "";
  history.replaceState(null, "", url.href.replace(/#$/, ""));
  $("sharelink").hidden = true;
}

/** Puts `source` into the editor as one edit that undo takes back, keeping the text it replaces. */
function bringin(source, event, what) {
  const before = currenttext();
  if (before === source) return;
  store.remember(before);
  replaceText(view, source, event);
  fillhistory();
  status.className = "";
  status.textContent = `${what} is in the editor; undo (Ctrl+Z) or the History menu brings back the text before.`;
}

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
    bringin(option.dataset.source, "input.example", `The example “${option.value}”`);
    menu.value = "";
  };
  return examples;
}

function fillhistory() {
  const menu = $("history");
  const entries = store.history();
  menu.replaceChildren(menu.options[0]);
  entries.forEach((e, i) => {
    const option = document.createElement("option");
    option.value = String(i);
    const when = new Date(e.when);
    option.textContent = `${filenameOf(e.text)} (${when.toLocaleDateString()} ${when.toLocaleTimeString()}, ` +
      `${e.text.split("\n").length} lines)`;
    menu.append(option);
  });
  menu.disabled = !entries.length;
}

$("history").onchange = () => {
  const menu = $("history");
  const entry = store.history()[Number(menu.value)];
  menu.value = "";
  if (entry) bringin(entry.text, "input.history", "The description from the history");
};

// -- The editor's changes ---------------------------------------------------

// A link pasted into the address bar of the open page only changes the
// fragment: its text comes in as an example does, undoable and with the
// text before kept in the history.
window.addEventListener("hashchange", async () => {
  const shared = await decode(location.hash);
  if (shared === null || shared === currenttext()) return;
  bringin(shared, "input.link", "The shared description");
  sharedtext = shared;
});

function changed() {
  document.body.dataset.fresh = "false";
  dropfragment();
  schedule();
  store.keepsoon(currenttext);
}

// The page's two calls for scripts (and its tests): mervik's run on a
// description, { status, eps, messages } with the bytes it writes to its
// standard output and standard error; and mervik-check's, { status, stdout,
// stderr }, or null where the page was built without it.
window.mervik = {
  async draw(source) {
    const { status, trap, tooLarge, eps, messages } = await ask("draw", { text: source, render: false });
    return { status, trap, tooLarge, eps, messages };
  },
  async check(source, name = "diagram.mervik") {
    const c = await ask("check", { text: source, name });
    return c.available ? { status: c.status, trap: c.trap, stdout: c.stdout, stderr: c.stderr } : null;
  },
};

// -- The divider --------------------------------------------------------------

function setsplit(percent) {
  const p = Math.min(85, Math.max(15, percent));
  $("source").style.flexBasis = `${p}%`;
  $("preview").style.flexBasis = `${100 - p}%`;
  $("divider").setAttribute("aria-valuenow", String(Math.round(p)));
  zoom.refit();
  return p;
}

function setupdivider() {
  const divider = $("divider"), panes = $("panes");
  let split = Number(storage?.getItem("mervik-playground:split")) || 50;
  setsplit(split);
  const keepsplit = () => { try { storage?.setItem("mervik-playground:split", String(split)); } catch { /* kept for this visit only */ } };
  divider.addEventListener("pointerdown", (e) => {
    divider.setPointerCapture(e.pointerId);
    const move = (m) => {
      const r = panes.getBoundingClientRect();
      split = setsplit(((m.clientX - r.left) / r.width) * 100);
    };
    const up = () => {
      divider.removeEventListener("pointermove", move);
      divider.removeEventListener("pointerup", up);
      keepsplit();
    };
    divider.addEventListener("pointermove", move);
    divider.addEventListener("pointerup", up);
  });
  divider.addEventListener("keydown", (e) => {
    const step = { ArrowLeft: -5, ArrowRight: 5 }[e.key];
    if (!step) return;
    e.preventDefault();
    split = setsplit(split + step);
    keepsplit();
  });
}

// -- Start -------------------------------------------------------------------

async function start() {
  startworker();
  ask("features", {}).then((f) => {
    features = f;
    $("format").hidden = !f.format;
    $("download-svg").hidden = !f.svg;
    $("printview-label").hidden = !f.svg;
  });
  // The service worker comes first: the files the page loads from here on
  // pass through it and are stored as they come, never fetched twice.
  if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});
  const [examples, tm] = await Promise.all([
    loadexamples(),
    fetch("mervik.tmLanguage.json").then((r) => (r.ok ? r.json() : null)).catch(() => null),
  ]);
  const shared = await decode(location.hash);
  const stored = store.load();
  if (shared !== null) {
    sharedtext = shared;
    // A link never takes the place of one's own work unremembered.
    if (stored !== null && stored !== shared) store.remember(stored);
    store.holdUntilShown();
  }
  view = makeEditor($("editor"), {
    doc: "",
    grammar: tm ? loadGrammar(tm) : null,
    onchange: changed,
    label: "Description of the diagram",
  });
  resetText(view, shared ?? stored ?? Object.values(examples)[0] ?? "");
  fillhistory();
  setupdivider();
  clearTimeout(timer);  // the text just set is drawn now, not once more in a moment
  features = await ask("features", {});
  await redraw();
}

start();
