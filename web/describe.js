// What the page reads from a description and from the check's report.

/**
 * A file name for the drawing of `text`, without extension: its first
 * comment, else its first object's label (or name), in lower-case letters,
 * digits and dashes; "diagram" when it has neither.
 */
export function filenameOf(text) {
  const head = text.slice(0, 64 << 10);
  const comment = /^#[ \t]*(.*\S)/m.exec(head);
  const object = /^\s*\(\s*([A-Za-z][A-Za-z0-9]*)\s*(?:"((?:[^"\\]|\\.)*)")?/m.exec(head);
  const words = comment ? comment[1] : object ? object[2] || object[1] : "";
  const slug = words.normalize("NFKD").replace(/[\u0300-\u036f]/g, "").toLowerCase()
    .replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 60).replace(/-+$/, "");
  return slug || "diagram";
}

const decoder = new TextDecoder();

/**
 * mervik-check's report (bytes) as diagnostics.  It writes one a line,
 * "NAME:LINE:COLUMN: severity: message" or "NAME:LINE: ..."; the page shows
 * them by line and column, since NAME is only the one it gave the check.
 * Any other line is listed as it stands.
 */
export function parsecheck(bytes, name) {
  const lines = decoder.decode(bytes).split("\n").filter((l) => l.trim() !== "");
  return lines.map((l) => {
    if (!l.startsWith(name + ":")) return { text: l };
    const m = /^(\d+):(?:(\d+):)? ?(.*)$/.exec(l.slice(name.length + 1));
    if (!m) return { text: l };
    const kind = /^(error|warning|note): ?(.*)$/.exec(m[3]);
    const line = Number(m[1]), column = m[2] ? Number(m[2]) : 1;
    return {
      line, column,
      severity: kind ? kind[1] : "error",
      message: kind ? kind[2] : m[3],
      text: `line ${line}${m[2] ? `, column ${column}` : ""}: ${m[3]}`,
    };
  });
}

/** Turns byte offsets into `text` into offsets in its UTF-16 string. */
function charoffsets(text) {
  if (/^[\x00-\x7f]*$/.test(text)) return (b) => Math.min(b, text.length);
  const at = new Uint32Array(text.length * 3 + 2);  // byte offset -> string offset
  let byte = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.codePointAt(i);
    const n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    for (let k = 0; k < n; k++) at[byte + k] = i;
    byte += n;
    if (c >= 0x10000) i++;
  }
  at[byte] = text.length;
  return (b) => (b >= byte ? text.length : at[b]);
}

/**
 * mervik-check's JSON report on `text` as diagnostics with their ranges
 * (`from`, `to` in the string) and fixes; each note follows its finding as
 * an entry of its own, at the place it names (a string that runs over line
 * ends is noted where it began).
 */
export function fromjson(bytes, text) {
  const report = JSON.parse(decoder.decode(bytes));
  const at = charoffsets(text);
  const entry = (range, severity, message, fixes = []) => {
    const start = range?.start, end = range?.end;
    const where = start ? `line ${start.line}, column ${start.column}: ` : "";
    return {
      line: start?.line, column: start?.column, severity, message,
      from: start ? at(start.offset) : undefined, to: end ? at(end.offset) : undefined,
      text: `${where}${severity}: ${message}`,
      fixes: fixes.map((f) => ({ title: f.title, edits: f.edits.map((e) => ({ from: at(e.from), to: at(e.to), text: e.text })) })),
    };
  };
  const out = [];
  for (const file of report.files || []) {
    for (const d of file.diagnostics || []) {
      out.push(entry(d.range, d.severity, d.message, d.fixes || []));
      for (const n of d.notes || []) out.push(entry(n.range, "note", n.message));
    }
  }
  return out;
}
