// The playground in a real browser, used as a person would: type, wait for
// the drawing, click.  What the page shows and lets one download is held
// against the native mervik and Ghostscript on the same description.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import {
  browser, download, editortext, nativecheck, nativedraw, nativerender, nativesvg, openpage, pixeldiff, playground,
  previewpng, reload, root, settled, typein,
} from "./harness.mjs";

// The wasm Ghostscript is a newer release than Debian's, and the two smooth
// a few edge pixels of lines and glyphs differently: at most this share of
// pixels may differ by more than 32 of 255 in some channel.
const tolerance = 0.002;

const examples = readdirSync(path.join(root, "examples")).filter((f) => f.endsWith(".mervik")).sort()
  .map((f) => ({ name: f, text: readFileSync(path.join(root, "examples", f), "utf8") }));

const run = playground();

// A line of mervik-check's as the page lists it: by line and column, not
// under the file name the check was given.
const asshown = (l) => l.replace(/^diagram\.mervik:(\d+):(?:(\d+):)? /,
  (_, line, column) => `line ${line}${column ? `, column ${column}` : ""}: `);

const bytes = (x) => Buffer.from(Object.values(x));  // a Uint8Array through page.evaluate
const text = (x) => bytes(x).toString("latin1");

describe("every example", () => {
  let page;
  before(async () => { page = await run.open(); });
  after(() => page.close());

  for (const { name, text: source } of examples) {
    test(name, async () => {
      assert.equal(await typein(page, source), "drawn");
      const native = nativedraw(source);
      assert.equal(native.status, 0);
      const eps = await download(page, () => page.click("#download-eps"));
      assert.ok(eps.equals(native.eps), "the EPS download is what native mervik writes");

      // Where the page has the SVG writer the preview is its SVG, and
      // Ghostscript's rendering is the print view.
      if (await page.locator("#drawing").getAttribute("data-kind") === "svg") {
        assert.ok((await previewpng(page)).equals(nativesvg(source)), "the preview is what native mervik-svg writes");
        const svg = await download(page, () => page.click("#download-svg"));
        assert.ok(svg.equals(nativesvg(source)), "and so is the SVG download");
        const before = await page.evaluate(() => Number(document.body.dataset.generation));
        await page.check("#printview");
        assert.equal(await settled(page, before), "drawn");
      }
      const dpi = Number(await page.locator("#drawing").getAttribute("data-dpi"));
      const shown = await previewpng(page);
      const d = pixeldiff(shown, nativerender(native.eps, dpi));
      assert.ok(d, "the preview has the size of Ghostscript's rendering");
      assert.ok(d.share <= tolerance, `${(d.share * 100).toFixed(3)}% of the pixels differ`);
      const png = await download(page, () => page.click("#download-png"));
      const atscale = pixeldiff(png, nativerender(native.eps, 192));  // 2×, the scale offered first
      assert.ok(atscale && atscale.share <= tolerance, "the PNG download is Ghostscript's rendering at 2×");
      if (await page.locator("#printview-label:not([hidden])").count()) await page.uncheck("#printview");
    });
  }

  test("the PDF download is one page of the drawing's size, with its font embedded", async () => {
    await typein(page, examples[0].text);
    const pdf = await download(page, () => page.click("#download-pdf"));
    // pdffonts lists each font with "yes" or "no" in its column "emb".
    const dir = mkdtempSync(path.join(tmpdir(), "mervik-pdf-"));
    try {
      writeFileSync(path.join(dir, "d.pdf"), pdf);
      const fonts = execFileSync("pdffonts", [path.join(dir, "d.pdf")], { encoding: "utf8" }).trim().split("\n").slice(2);
      assert.ok(fonts.length > 0, "the drawing's letters have a font");
      for (const f of fonts) assert.match(f, /^\S+\s+(?:\S+\s+)+yes\s+(?:yes|no)\s+(?:yes|no)\s+\d+\s+\d+$/, `not embedded: ${f}`);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    assert.equal(pdf.subarray(0, 5).toString(), "%PDF-");
    const box = /%%BoundingBox: 0 0 (\d+) (\d+)/.exec(nativedraw(examples[0].text).eps.toString("latin1"));
    const media = /\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/.exec(pdf.toString("latin1"));
    assert.ok(media, "the PDF has a media box");
    assert.deepEqual([Math.round(media[1]), Math.round(media[2])], [Number(box[1]), Number(box[2])]);
  });
});

describe("the draw and check calls", () => {
  let page;
  before(async () => { page = await run.open(); });
  after(() => page.close());

  const decl = '(a "A" 100)\n(b "B" 250)\n';
  // One after another in the same page: each failure ends its own run only.
  const cases = [
    ["a parse error", decl + "a (\n"],
    ["the good one after it", decl + 'a "x"\n  b "y"\n  <- "z"\n<- "w"\n'],
    ["undeclared objects", decl + "c <- d <-\n"],
    ["a call of a deleted object", decl + "~b\nb <-\n"],
    ["a skipped byte", decl + "a <- \x01\n"],
    ["a string never closed", decl + 'a "x\n'],
    ["no description", ""],
    ["a label at the longest", decl + `a "${"x".repeat(65535)}" <-\n`],
    ["a label one byte longer", decl + `a "${"x".repeat(65536)}" <-\n`],
    ["actions up to the parser's limit", decl + "a <-\n".repeat(9995)],
    ["actions one past it", decl + "&\n".repeat(9997)],
  ];
  for (const [what, source] of cases) {
    test(`${what}: status, output and messages as native`, async () => {
      const native = nativedraw(source);
      const r = await page.evaluate((s) => window.mervik.draw(s), source);
      assert.equal(r.trap, null);
      assert.equal(r.status, native.status);
      assert.equal(text(r.messages), native.err);
      assert.ok(bytes(r.eps).equals(native.eps), "the same document");

      const check = nativecheck(source);
      const c = await page.evaluate((s) => window.mervik.check(s), source);
      assert.equal(c.trap, null);
      assert.equal(c.status, check.status);
      assert.equal(text(c.stdout), check.out.toString("latin1"));
      assert.equal(text(c.stderr), check.err.toString("latin1"));
    });
  }
});

describe("editing", () => {
  const good = examples.find((e) => e.name === "client-server.mervik").text;

  test("a broken description: diagnostics, marked line, the last drawing kept dimmed", async () => {
    const page = await run.open();
    assert.equal(await typein(page, good), "drawn");
    const before = await previewpng(page);
    const lines = good.split("\n");
    const broken = lines.findIndex((l) => l.includes('"check"'));
    lines[broken] = lines[broken].replace('"check"', '"check" )');
    assert.equal(await typein(page, lines.join("\n")), "error");

    // mervik-check's messages, by line and column instead of under a file name.
    const expected = nativecheck(lines.join("\n")).out.toString().trim().split("\n").map(asshown);
    const items = page.locator("#diagnostics li");
    assert.deepEqual(await items.allTextContents(), expected);
    assert.ok(await page.locator("#picture.stale #drawing:not([hidden])").count() === 1,
      "the last good drawing stays, dimmed");
    assert.ok((await previewpng(page)).equals(before));
    const marked = page.locator("#diagnostics li[data-line]");
    assert.equal(await marked.first().getAttribute("data-line"), String(broken + 1));
    assert.deepEqual(await page.locator(".cm-lintRange-error").allTextContents(), [")"],
      "the mark is under the token the message names");
    await marked.first().click();
    const caret = await page.evaluate(async () => {
      const { EditorView } = await import("@codemirror/view");
      const { state } = EditorView.findFromDOM(document.querySelector("#editor .cm-editor"));
      const at = state.selection.main.head, line = state.doc.lineAt(at);
      return [line.number, at - line.from + 1];
    });
    assert.deepEqual(caret, [broken + 1, Number(/column (\d+):/.exec(expected[0])[1])],
      "a click on the diagnostic puts the caret at its line and column");

    const fixed = good.replace('"check"', '"verify"');
    assert.equal(await typein(page, fixed), "drawn");
    assert.equal(await page.locator("#picture.stale").count(), 0);
    assert.equal(await page.locator("#diagnostics li").count(), 0);
    assert.ok(!(await previewpng(page)).equals(before), "the fix brings the new drawing");
    await page.close();
  });

  test("a share link opened in a fresh browser shows the same description and drawing", async () => {
    const page = await run.open();
    const source = examples.find((e) => e.name === "web-login.mervik").text;
    await typein(page, source);
    const shown = await previewpng(page);
    await page.click("#share");
    await page.waitForFunction(() => document.getElementById("sharelink").textContent !== "");
    const link = await page.locator("#sharelink").textContent();
    assert.match(link, /#d=[A-Za-z0-9_-]+$/);
    await page.close();

    const other = await browser();  // a profile of its own: no stored description
    try {
      const fresh = await openpage(other.context, link);
      assert.equal(await editortext(fresh), source);
      assert.ok((await previewpng(fresh)).equals(shown));
    } finally {
      await other.close();
      assert.deepEqual(other.strays, []);
    }
  });

  test("a reload keeps the description", async () => {
    const page = await run.open();
    const source = good.replace("c:Client", "c:Reloaded");
    await typein(page, source);
    await reload(page);
    assert.equal(await editortext(page), source);
    await page.close();
  });

  test("a description too large to keep still draws; the copy kept before stays, and the page says so", async () => {
    const page = await run.open();
    await typein(page, good);
    const big = `# ${"x".repeat(12_000_000)}\n${good}`;  // beyond Chromium's 10 MB for a page's store
    assert.equal(await typein(page, big), "drawn");
    assert.equal((await editortext(page)).length, big.length);
    assert.equal(await page.evaluate(() => localStorage.getItem("mervik-playground:description")), good);
    assert.match(await page.locator("#storenote:not([hidden])").textContent(), /too large .* not kept/);
    await typein(page, good.replace("reply", "answer"));
    assert.equal(await page.locator("#storenote[hidden]").count(), 1, "the note goes once a text is kept again");
    await page.close();
  });

  test("a description at the limits draws or fails as native, and the page goes on", async () => {
    const page = await run.open();
    const decl = '(a "A" 100)\n';
    for (const [source, state] of [
      [decl + "a <-\n".repeat(9995), "drawn"],
      [decl + "a <-\n".repeat(9996), "error"],
      [decl + `a "${"y".repeat(65535)}"\n<-\n`, "drawn"],
    ]) {
      assert.equal(await typein(page, source), state);
      if (state === "drawn") {
        const eps = await download(page, () => page.click("#download-eps"));
        assert.ok(eps.equals(nativedraw(source).eps));
      } else {
        assert.equal(await page.locator("#diagnostics li").first().textContent(),
          asshown(nativecheck(source).out.toString().trim()));
      }
    }
    assert.equal(await typein(page, good), "drawn", "a small description draws after them");
    await page.close();
  });

  test("a description typed while a long one is drawing is the one drawn", async () => {
    const page = await run.open();
    await typein(page, '(a "A" 100)\n' + "a <-\n".repeat(9990), { wait: false });
    await page.waitForFunction(() => document.body.dataset.state === "busy");
    await page.waitForTimeout(2500);  // past the page's patience with a run
    const small = good.replace("reply", "later reply");
    assert.equal(await typein(page, small), "drawn");
    const eps = await download(page, () => page.click("#download-eps"));
    assert.ok(eps.equals(nativedraw(small).eps));
    await page.close();
  });

  test("the examples menu puts an example into the editor and draws it", async () => {
    const page = await run.open();
    const { name, text: source } = examples[examples.length - 1];
    await page.selectOption("#examples", name.replace(/\.mervik$/, ""));
    assert.equal(await editortext(page), source);
    assert.equal(await settled(page), "drawn");
    const eps = await download(page, () => page.click("#download-eps"));
    assert.ok(eps.equals(nativedraw(source).eps));
    await page.close();
  });

  test("once loaded, the page works offline", async () => {
    const page = await run.open();
    await page.evaluate(() => navigator.serviceWorker.ready);
    await run.chrome.context.setOffline(true);
    try {
      await reload(page);
      assert.equal(await typein(page, good), "drawn");
    } finally {
      await run.chrome.context.setOffline(false);
      await page.close();
    }
  });

  test("at a phone's width both panes fit the screen", async () => {
    const page = await run.open();
    await page.setViewportSize({ width: 375, height: 740 });
    const boxes = await page.evaluate(() => ["#source", "#preview", "#editor .cm-editor"].map((id) => {
      const r = document.querySelector(id).getBoundingClientRect();
      return { left: r.left, right: r.right, width: r.width };
    }));
    for (const b of boxes) assert.ok(b.left >= 0 && b.right <= 375 && b.width > 300, JSON.stringify(b));
    const wider = await page.evaluate(() => [...document.querySelectorAll("body *")]
      .filter((e) => e.getBoundingClientRect().right > 375 && !e.closest(".cm-scroller, #picture")).map((e) => e.outerHTML.slice(0, 80)));
    assert.deepEqual(wider, [], "nothing reaches past the screen's right edge");
    await page.close();
  });
});
