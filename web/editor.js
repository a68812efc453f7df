// The description's editor: CodeMirror, which draws only the lines in view,
// coloured by the editors' own TextMate grammar (highlight.js) and with the
// check's diagnostics under the tokens they name.
import { EditorState, Transaction } from "@codemirror/state";
import {
  EditorView, drawSelection, highlightActiveLine, highlightActiveLineGutter, highlightSpecialChars, keymap,
  lineNumbers,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentWithTab, insertNewlineAndIndent } from "@codemirror/commands";
import { StreamLanguage, indentUnit, syntaxHighlighting } from "@codemirror/language";
import { classHighlighter } from "@lezer/highlight";
import { lintGutter, lintKeymap, setDiagnostics } from "@codemirror/lint";
import { tokenizeLine } from "./highlight.js";

// The grammar's scopes as CodeMirror's highlighting tags: the innermost
// scope of a token that has one of these decides its colour.
const tagsofscope = [
  ["comment", "lineComment"],
  ["constant.character.escape", "escape"],
  ["string", "string"],
  ["constant.numeric", "number"],
  ["keyword", "keyword"],
  ["entity.name", "variableName.definition"],
  ["variable", "variableName"],
  ["invalid", "invalid"],
  ["punctuation", "paren"],
];

function tagof(scopes) {
  for (let i = scopes.length - 1; i >= 0; i--) {
    const hit = tagsofscope.find(([prefix]) => scopes[i].startsWith(prefix));
    if (hit) return hit[1];
  }
  return null;
}

/**
 * The mervik language over a loaded TextMate grammar: a line is tokenized
 * whole when the stream reaches it, and its tokens are handed out one call
 * at a time; what carries over to the next line is the region left open.
 */
export function mervikLanguage(grammar) {
  return StreamLanguage.define({
    name: "mervik",
    startState: () => ({ open: null, queue: [] }),
    copyState: (s) => ({ open: s.open, queue: s.queue.slice() }),
    token(stream, state) {
      if (stream.sol() || !state.queue.length) {
        const r = tokenizeLine(grammar, stream.string.slice(stream.pos), state.open);
        state.queue = r.tokens.filter((t) => t.text.length).reverse();
        state.open = r.open;
      }
      const t = state.queue.pop();
      if (!t) {
        stream.skipToEnd();
        return null;
      }
      stream.pos += t.text.length;
      return tagof(t.scopes);
    },
    languageData: { commentTokens: { line: "#" } },
  });
}

/**
 * Makes the editor in `parent`.  `onchange(view, update)` runs after every
 * change of the text; `label` names the editor for assistive technology.
 */
export function makeEditor(parent, { doc = "", grammar = null, onchange, label }) {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightSpecialChars(),
        history(),
        drawSelection(),
        highlightActiveLine(),
        lintGutter(),
        EditorState.tabSize.of(8),
        indentUnit.of("  "),
        grammar ? [mervikLanguage(grammar), syntaxHighlighting(classHighlighter)] : [],
        // Enter keeps the line's indentation: the language gives none of
        // its own, so the new line starts where this one's text does.
        keymap.of([{ key: "Enter", run: insertNewlineAndIndent }, indentWithTab, ...lintKeymap, ...historyKeymap,
          ...defaultKeymap]),
        EditorView.contentAttributes.of({ "aria-label": label, spellcheck: "false", autocapitalize: "off" }),
        EditorView.updateListener.of((u) => { if (u.docChanged) onchange?.(view, u); }),
      ],
    }),
  });
  return view;
}

/**
 * Replaces the whole text as one edit that undo takes back; `event` tells
 * what made it (an example, a history entry, the formatter).
 */
export function replaceText(view, text, event = "input.replace") {
  view.dispatch({
    changes: { from: 0, to: view.state.doc.length, insert: text },
    annotations: Transaction.userEvent.of(event),
    scrollIntoView: true,
  });
}

/** Sets the text afresh, with no history to undo into (the page's start). */
export function resetText(view, text) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text },
    annotations: Transaction.addToHistory.of(false) });
}

// The extent of the token that starts at offset `at` of `line`: a string to
// its closing quote (or the line's end), a name or a number whole, "<-" as
// one, any other character alone.
export function tokenextent(line, at) {
  if (at >= line.length) return [Math.max(0, line.length - 1), line.length];
  const c = line[at];
  if (c === '"') {
    let i = at + 1;
    while (i < line.length && line[i] !== '"') i += line[i] === "\\" ? 2 : 1;
    return [at, Math.min(i + 1, line.length)];
  }
  const word = /^[A-Za-z][A-Za-z0-9]*|^[0-9]+|^<-/.exec(line.slice(at, at + 256));
  return [at, at + (word ? word[0].length : 1)];
}

/**
 * Shows `list` (each { line, column, severity, message, from?, to?, fixes? })
 * in the editor: underlined from `from` to `to` where the check gave the
 * range, else under the token at line and column; a fix becomes an action.
 */
export function showDiagnostics(view, list, applyfix) {
  const doc = view.state.doc;
  const marks = [];
  for (const d of list) {
    if (!d.line || d.line > doc.lines) continue;
    let from, to;
    if (d.from !== undefined) {
      from = Math.min(d.from, doc.length);
      to = Math.max(from, Math.min(d.to ?? from, doc.length));
    } else {
      const line = doc.line(d.line);
      const [a, b] = tokenextent(line.text, Math.max(0, (d.column || 1) - 1));
      from = line.from + a;
      to = line.from + b;
    }
    marks.push({
      from, to,
      severity: d.severity === "note" ? "info" : d.severity,
      message: d.message,
      actions: (d.fixes || []).map((fix) => ({ name: fix.title, apply: (v) => applyfix(v, fix) })),
    });
  }
  view.dispatch(setDiagnostics(view.state, marks));
}
