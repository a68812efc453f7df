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
