// The playground keeps the user's work and lets them read any drawing: share
// links, examples and the history never lose a text; the preview zooms and
// pans; the editor marks what the check finds and works by keyboard alone;
// descriptions and drawings at the limits end in a clear message.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import {
  browser, download, editortext, mervikcheck, mervikfmt, openpage, playground, reload, root, settled, site,
  typein,
} from "./harness.mjs";

// Whether the check at hand reports its findings as data (ranges, notes and
// fixes), as the page's own copy of it then does too.
const checkdata = spawnSync(mervikcheck, ["--output-format=json"], { input: "&\n" }).stdout?.toString().startsWith("{");

// Whether the check tells a drawing in words, and whether the page was built
// with the formatter (and the tree has its native one to compare with).
const describes = spawnSync(mervikcheck, ["--describe"], { input: "&\n" }).status === 0;
const formats = existsSync(path.join(site, "mervik-fmt.wasm")) && existsSync(mervikfmt);

const good = readFileSync(path.join(root, "examples", "client-server.mervik"), "utf8");
const mine = good.replace("c:Client", "c:MyOwnClient");

const run = playground();

const linkof = (page, text) => page.evaluate(async (t) => (await import("./share.js")).encode(t), text);

// Each test has a browser profile of its own: nothing stored by another.
async function fresh() {
  const b = await browser();
  const page = await run.open(b.context);
  return { b, page };
}

describe("work is never lost", () => {
  test("share, edit, reload: the edits stay, and the link was dropped from the address", async () => {
    const { b, page } = await fresh();
    try {
      await typein(page, good);
      await page.click("#share");
      await page.waitForFunction(() => location.hash.startsWith("#d="));
      await typein(page, mine);
      assert.equal(await page.evaluate(() => location.hash), "", "the fragment no longer names an older text");
      await reload(page);
      assert.equal(await editortext(page), mine);
    } finally {
      await b.close();
    }
  });

  test("a link opened over one's own work: the work goes to the history, and comes back from it", async () => {
    let { b, page } = await fresh();
    try {
      await typein(page, mine);
      const shared = good.replace("reply", "shared reply");
      const link = `${run.server.url}#${await linkof(page, shared)}`;
      await page.close();
      page = await openpage(b.context, link);
      await settled(page);
      assert.equal(await editortext(page), shared);
      const entries = await page.locator("#history option").allTextContents();
      assert.equal(entries.length, 2, "one entry beside the menu's title");
      assert.match(entries[1], /^a-client-sends-a-request/, "named after the description's first comment");
      await page.selectOption("#history", "0");
      assert.equal(await editortext(page), mine);
      assert.equal(await settled(page), "drawn");
      await page.click("#editor .cm-content");
      await page.keyboard.press("Control+z");
      assert.equal(await editortext(page), shared, "picking from the history is one edit that undo takes back");
    } finally {
      await b.close();
    }
  });

  test("an example over one's own work is undone by one undo, and kept in the history", async () => {
    const { b, page } = await fresh();
    try {
      await typein(page, mine);
      await page.selectOption("#examples", "retry");
      const example = readFileSync(path.join(root, "examples", "retry.mervik"), "utf8");
      assert.equal(await editortext(page), example);
      await page.click("#editor .cm-content");
      await page.keyboard.press("Control+z");
      assert.equal(await editortext(page), mine);
      await page.keyboard.press("Control+y");
      assert.equal(await editortext(page), example, "and redo puts the example back");
      assert.equal(await page.locator("#history option").count(), 2);
      await reload(page);
      assert.equal(await page.locator("#history option").count(), 2, "the history outlives the visit");
    } finally {
      await b.close();
    }
  });

  test("a link of 150,000 empty lines shows, and is kept once it has", async () => {
    let { b, page } = await fresh();
    try {
      const huge = "\n".repeat(150000);
      const link = `${run.server.url}#${await linkof(page, huge)}`;
      assert.ok(link.length < 400);
      await page.close();
      page = await openpage(b.context, link);
      assert.equal((await editortext(page)).length, huge.length);
      assert.equal(await page.evaluate(() => localStorage.getItem("mervik-playground:description")), huge);
      await reload(page);  // and the next visit works as well
      assert.equal((await editortext(page)).length, huge.length);
    } finally {
      await b.close();
    }
  });

  test("a link pasted into the open page comes in as one undoable edit", async () => {
    const { b, page } = await fresh();
    try {
      await typein(page, mine);
      const before = await page.evaluate(() => Number(document.body.dataset.generation));
      await page.evaluate((h) => { location.hash = h; }, await linkof(page, good));
      await settled(page, before);
      assert.equal(await editortext(page), good);
      await page.click("#editor .cm-content");
      await page.keyboard.press("Control+z");
      assert.equal(await editortext(page), mine);
    } finally {
      await b.close();
    }
  });
});

describe("the preview", () => {
  // A drawing far wider than the pane: 30 objects side by side.
  const wide = Array.from({ length: 30 }, (_, i) => `(o${i} "o${i}:Part" ${60 + 120 * i} 100)`).join("\n") +
    "\n" + Array.from({ length: 29 }, (_, i) => `o${i + 1} "call ${i}"\n<- "back"`).join("\n") + "\n";
  let page;
  before(async () => {
    page = await run.open();
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.equal(await typein(page, wide), "drawn");
  });
  after(() => page.close());

  const zoom = () => page.evaluate(() => Number(document.getElementById("picture").dataset.zoom));
  const place = () => page.evaluate(() => document.getElementById("drawing").getBoundingClientRect().toJSON());

  test("a wide drawing first fits the pane; 100 % and fit switch between the two", async () => {
    const fitted = await zoom();
    assert.ok(fitted < 0.5, `fitted at ${fitted}`);
    const pane = await page.evaluate(() => document.getElementById("picture").getBoundingClientRect().width);
    assert.ok((await place()).width <= pane);
    await page.click("#zoom-100");
    assert.equal(await zoom(), 1);
    assert.equal(await page.locator("#zoom-level").textContent(), "100 %");
    await page.click("#zoom-fit");
    assert.equal(await zoom(), fitted);
  });

  test("buttons, the wheel and a pinch zoom; a drag pans", async () => {
    await page.click("#zoom-100");
    await page.click("#zoom-in");
    assert.equal(await zoom(), 1.25);
    await page.click("#zoom-out");
    await page.click("#zoom-out");
    assert.equal(await zoom(), 0.8);

    const box = await page.locator("#picture").boundingBox();
    const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    const at = async () => {
      const r = await place(), s = await zoom();
      return { x: (cx - r.x) / s, y: (cy - r.y) / s };  // the drawing's point under the pointer
    };
    await page.mouse.move(cx, cy);
    const under = await at();
    await page.mouse.wheel(0, -200);
    await page.waitForFunction((z) => Number(document.getElementById("picture").dataset.zoom) > z, 0.8);
    const after = await at();
    assert.ok(Math.abs(after.x - under.x) < 1 && Math.abs(after.y - under.y) < 1, "the wheel zooms about the pointer");

    const s = await zoom();
    const cdp = await page.context().newCDPSession(page);
    const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
    await touch("touchStart", [{ x: cx - 50, y: cy, id: 1 }, { x: cx + 50, y: cy, id: 2 }]);
    await touch("touchMove", [{ x: cx - 100, y: cy, id: 1 }, { x: cx + 100, y: cy, id: 2 }]);
    await touch("touchEnd", []);
    const pinched = await zoom();
    assert.ok(pinched > s * 1.5, `a pinch spreading the fingers twice as far zooms in (${s} to ${pinched})`);

    const before = await place();
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx - 120, cy - 30, { steps: 4 });
    await page.mouse.up();
    const moved = await place();
    assert.deepEqual([Math.round(moved.x - before.x), Math.round(moved.y - before.y)], [-120, -30]);
  });

  test("zoomed in, the drawing stays sharp", async () => {
    await page.click("#zoom-100");
    const kind = await page.locator("#drawing").getAttribute("data-kind");
    const dpi = Number(await page.locator("#drawing").getAttribute("data-dpi"));
    for (let i = 0; i < 4; i++) await page.click("#zoom-in");
    if (kind === "svg") {
      // Laid out at the zoomed size, which the browser draws the SVG at.
      const [width, natural, s] = await page.evaluate(() => {
        const img = document.getElementById("drawing");
        return [img.getBoundingClientRect().width, img.naturalWidth, Number(document.getElementById("picture").dataset.zoom)];
      });
      assert.ok(Math.abs(width - natural * s) < 1, `${width} against ${natural} × ${s}`);
    } else {
      // Rendered again at the finer resolution, as far as the bound on pixels lets it.
      await page.waitForFunction((d) => Number(document.getElementById("drawing").dataset.dpi) > d * 1.3, dpi);
    }
  });

  test("the divider moves by drag and by the arrow keys", async () => {
    const width = () => page.evaluate(() => document.getElementById("source").getBoundingClientRect().width);
    const before = await width();
    const d = await page.locator("#divider").boundingBox();
    await page.mouse.move(d.x + d.width / 2, d.y + 100);
    await page.mouse.down();
    await page.mouse.move(d.x + d.width / 2 - 200, d.y + 100, { steps: 5 });
    await page.mouse.up();
    assert.ok(Math.abs((await width()) - (before - 200)) < 4);
    await page.focus("#divider");
    await page.keyboard.press("ArrowRight");
    assert.ok((await width()) > before - 200 + 30);
  });
});

describe("the editor", () => {
  let page;
  before(async () => { page = await run.open(); });
  after(() => page.close());

  test("each diagnostic is under its token, in the colour of its severity, its message on hover", async () => {
    const source = '(a "A" 100)\n(b "B" 250)\n(z "Z" 400)\na "x"\n  b "y"\n  <-\n<-\n_\n';
    assert.equal(await typein(page, source), "drawn");
    const marks = await page.evaluate(() => [...document.querySelectorAll(".cm-lintRange")].map((e) =>
      ({ kind: [...e.classList].find((c) => c.startsWith("cm-lintRange-")), text: e.textContent,
        color: getComputedStyle(e).backgroundImage })));
    assert.deepEqual(marks.map((m) => [m.kind, m.text]), [["cm-lintRange-info", "z"], ["cm-lintRange-warning", "_"]]);
    assert.notEqual(marks[0].color, marks[1].color, "a note and a warning look different");
    assert.deepEqual(await page.locator("#diagnostics li").evaluateAll((l) => l.map((e) => e.className)),
      ["note", "warning"]);
    const colours = await page.locator("#diagnostics li").evaluateAll((l) => l.map((e) => getComputedStyle(e).color));
    assert.notEqual(colours[0], colours[1]);

    await page.hover(".cm-lintRange-warning");
    const tip = page.locator(".cm-tooltip-lint");
    await tip.waitFor();
    assert.match(await tip.textContent(), /unexpected: 5f '_'/);
    assert.doesNotMatch(await page.locator("#diagnostics").textContent(), /\.mervik/,
      "the messages name no file the user never chose");
  });

  test("an error marks the token the parser stopped at, not the whole line", async () => {
    assert.equal(await typein(page, '(a "A" 100)\na "call" )\n<-\n'), "error");
    assert.deepEqual(await page.locator(".cm-lintRange-error").allTextContents(), [")"]);
  });

  test("a fix the check offers is an action of its diagnostic", { skip: !checkdata && "no JSON from the check" }, async () => {
    assert.equal(await typein(page, '(a "A" 100)\n(s "s:Server" 130 100)\na "x"\n  s "y"\n  <-\n<-\n'), "drawn");
    await page.hover(".cm-lintRange-warning");
    const action = page.locator(".cm-tooltip-lint .cm-diagnosticAction");
    await action.waitFor();
    assert.equal(await action.textContent(), "move s to x 190");
    await action.click();
    assert.match(await editortext(page), /^\(s "s:Server" 190 100\)$/m);
    assert.equal(await settled(page), "drawn");
    assert.equal(await page.locator(".cm-lintRange-warning").count(), 0, "and the warning is gone");
  });

  test("a string that runs over line ends is noted where it began", { skip: !checkdata && "no JSON from the check" }, async () => {
    assert.equal(await typein(page, '(a "A" 100)\na "x\n<-\n  a "y"\n  <-\n<-\n'), "error");
    const items = await page.locator("#diagnostics li").allTextContents();
    assert.ok(items.some((t) => /^line 2, column 3: note: this string runs over/.test(t)), items.join("\n"));
    const begin = await page.evaluate(() => {
      const mark = document.querySelector(".cm-lintRange-info");
      return mark && mark.closest(".cm-line") === document.querySelectorAll(".cm-line")[1];
    });
    assert.ok(begin, "the note's mark starts on line 2");
  });

  test("the drawing's description in words is the picture's accessible description", { skip: !describes && "no --describe" }, async () => {
    assert.equal(await typein(page, good), "drawn");
    const words = spawnSync(mervikcheck, ["--describe"], { input: good }).stdout.toString().trim();
    assert.equal((await page.locator("#drawing-description").textContent()).trim(), words);
    assert.equal(await page.locator("#drawing").getAttribute("aria-describedby"), "drawing-description");
  });

  test("Format rewrites the text as mervik-fmt does, as one edit undo takes back", { skip: !formats && "no mervik-fmt" }, async () => {
    const messy = '(a "A" 50)(b "B" 150)\na "go" b "x" <- <- "done"\n';
    assert.equal(await typein(page, messy), "drawn");
    await page.locator("#format:not([hidden])").click();
    const tidy = spawnSync(mervikfmt, [], { input: messy }).stdout.toString();
    await page.waitForFunction(async (t) => {
      const { EditorView } = await import("@codemirror/view");
      return EditorView.findFromDOM(document.querySelector("#editor .cm-editor")).state.doc.toString() === t;
    }, tidy);
    await page.click("#editor .cm-content");
    await page.keyboard.press("Control+z");
    assert.equal(await editortext(page), messy);
  });

  test("Enter keeps the line's indentation", async () => {
    await typein(page, '(a "A" 100)\n(b "B" 200)\na "x"\n    b "y"');
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("<-");
    assert.match(await editortext(page), /\n {4}b "y"\n {4}<-$/);
  });

  test("by keyboard alone: into the editor, typing, out of it, to a message and back to its line", async () => {
    const p = await run.open();
    try {
      const inside = () => p.evaluate(() => !!document.activeElement?.closest(".cm-editor"));
      await p.bringToFront();  // the focused page of the browser, as the one a person types into
      await p.keyboard.press("Tab");
      for (let i = 0; i < 20 && !(await inside()); i++) await p.keyboard.press("Tab");
      assert.ok(await inside(), "Tab reaches the editor");
      await p.waitForSelector(".cm-editor.cm-focused");
      const ring = await p.evaluate(() => getComputedStyle(document.querySelector(".cm-editor.cm-focused")).outlineStyle);
      assert.equal(ring, "solid", "the focused editor has a ring");
      await p.keyboard.press("Control+a");
      const before = await p.evaluate(() => Number(document.body.dataset.generation));
      await p.keyboard.type('(a "A" 100)\na "x" )\n<-\n');
      assert.equal(await settled(p, before), "error");
      await p.keyboard.press("Tab");
      assert.ok(await inside(), "Tab indents inside the editor");
      await p.keyboard.press("Shift+Tab");
      assert.ok(await p.locator("#keyhelp").isVisible());
      await p.keyboard.press("Escape");
      await p.keyboard.press("Tab");
      assert.ok(!(await inside()), "Esc then Tab leaves it");
      for (let i = 0; i < 10 && !(await p.evaluate(() => document.activeElement?.matches("#diagnostics li"))); i++)
        await p.keyboard.press("Tab");
      assert.ok(await p.evaluate(() => document.activeElement?.matches("#diagnostics li[data-line='2']")));
      await p.keyboard.press("Enter");
      assert.ok(await inside());
      const caret = await p.evaluate(async () => {
        const { EditorView } = await import("@codemirror/view");
        const { state } = EditorView.findFromDOM(document.querySelector("#editor .cm-editor"));
        return state.doc.lineAt(state.selection.main.head).number;
      });
      assert.equal(caret, 2);
    } finally {
      await p.close();
    }
  });
});

describe("downloads and limits", () => {
  let page;
  before(async () => { page = await run.open(); });
  after(() => page.close());

  test("a download is named after the description's first comment, else its first object", async () => {
    for (const [source, name] of [
      [good, "a-client-sends-a-request-to-a-server-which-checks-it-itself.eps"],
      ['(k "k:Köln" 60)\nk\n<-\n', "k-koln.eps"],
      ["(x0 \"\" 60)\nx0\n<-\n", "x0.eps"],
      ["&\n", "diagram.eps"],
    ]) {
      assert.equal(await typein(page, source), "drawn");
      assert.equal((await download(page, () => page.click("#download-eps"))).name, name);
    }
  });

  test("copy picture puts a PNG of the drawing on the clipboard", async () => {
    await run.chrome.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: run.server.url });
    assert.equal(await typein(page, good), "drawn");
    await page.click("#copy-picture");
    await page.waitForFunction(() => /clipboard/.test(document.getElementById("status").textContent));
    const head = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      const blob = await item.getType("image/png");
      return [...new Uint8Array(await blob.arrayBuffer()).subarray(0, 8)];
    });
    assert.deepEqual(head, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  });

  test("150,000 messages: the first thousand listed, the count of the rest, all marked in the editor", async () => {
    const source = '(a "A" 100)\na\n<-\n' + "_".repeat(150000) + "\n";
    assert.equal(await typein(page, source), "drawn");
    assert.equal(await page.locator("#diagnostics li").count(), 1001);
    assert.equal(await page.locator("#diagnostics li").last().textContent(), "… and 149000 more");
    assert.equal(await typein(page, good), "drawn", "and the page goes on");
  });

  test("a drawing of gigabytes ends in a clear 'drawing too large', and the page goes on", async () => {
    // 100 lifelines drawn in each of 9,990 rows: over 200 MB of EPS from 13 KB.
    const source = Array.from({ length: 100 }, (_, i) => `(o${i} "o${i}" ${100 + i * 100})`).join("\n") + "\n" +
      "o0 <-\n".repeat(9990);
    assert.equal(await typein(page, source), "error");
    assert.match(await page.locator("#diagnostics").textContent(), /drawing too large/);
    assert.match(await page.locator("#status").textContent(), /too large/);
    assert.equal(await typein(page, good), "drawn");
  });
});

describe("the first visit", () => {
  test("no file is loaded twice, and the SVG preview leaves Ghostscript out", async () => {
    const b = await browser({ guard: false });  // with the HTTP cache, as a visitor has it
    try {
      const loads = [];
      b.context.on("requestfinished", (r) => loads.push((async () => {
        const response = await r.response();
        return { url: r.url(), bytes: (await r.sizes()).responseBodySize, sw: !!response?.fromServiceWorker() };
      })()));
      const page = await run.open(b.context);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForTimeout(500);
      const done = (await Promise.all(loads)).filter((l) => !l.sw && l.bytes > 0);
      const urls = done.map((l) => l.url);
      assert.deepEqual(urls.filter((u, i) => urls.indexOf(u) !== i), [], "loaded twice");
      if (await page.locator("#drawing").getAttribute("data-kind") === "svg") {
        assert.ok(!urls.some((u) => /gs\.wasm$/.test(u)), "Ghostscript waits for a rendering");
        const total = done.reduce((n, l) => n + l.bytes, 0);
        assert.ok(total < 3e6, `a first visit of ${total} bytes`);
      }
    } finally {
      await b.close();
    }
  });

  test("Ghostscript is fetched once at most, and only for a rendering where the page draws SVG", async () => {
    const b = await browser();
    try {
      const fetched = [];
      // Loads from the server only: a request that the service worker answers
      // and passes on is one load, seen twice.
      b.context.on("requestfinished", async (r) => {
        if (/gs\.wasm$/.test(r.url()) && !(await r.response())?.fromServiceWorker()) fetched.push(r.url());
      });
      const page = await run.open(b.context);
      const svg = await page.locator("#drawing").getAttribute("data-kind") === "svg";
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForTimeout(500);
      await reload(page);
      assert.equal(fetched.length, svg ? 0 : 1, `before a PDF: ${fetched.join(", ")}`);
      const pdf = await download(page, () => page.click("#download-pdf"));
      assert.equal(pdf.subarray(0, 5).toString(), "%PDF-");
      await reload(page);
      await download(page, () => page.click("#download-pdf"));
      assert.equal(fetched.length, 1, "fetched once, then served from the page's store");
    } finally {
      await b.close();
    }
  });
});
