// The preview panel: the drawing of a mervik document beside its editor,
// redrawn a quarter of a second after the text stops changing.
'use strict';
const vscode = require('vscode');
const path = require('node:path');
const render = require('./render');

const DELAY_MS = 250;

function settings() {
  const c = vscode.workspace.getConfiguration('mervik.preview');
  return { mervik: c.get('mervikPath'), gs: c.get('ghostscriptPath'), resolution: c.get('resolution') };
}

// One panel per document; showing it again brings that panel forward.
const panels = new Map();

function show(document) {
  const key = document.uri.toString();
  const known = panels.get(key);
  if (known) {
    known.panel.reveal(vscode.ViewColumn.Beside, true);
    return known.panel;
  }
  const title = `Preview ${path.basename(document.fileName)}`;
  const panel = vscode.window.createWebviewPanel('mervik.preview', title,
    { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true },
    { enableScripts: false, localResourceRoots: [] });
  const state = { panel, image: null, timer: null, generation: 0 };
  panels.set(key, state);

  // Each redraw has a number; a slower earlier one never replaces it.
  const redraw = async () => {
    const generation = ++state.generation;
    const result = await render.draw(document.getText(), settings());
    if (generation !== state.generation || !panels.has(key)) return;
    if (!result.error) state.image = { mime: result.mime, data: result.data };
    panel.webview.html = render.page({ image: state.image, error: result.error,
      messages: result.messages, title: path.basename(document.fileName) });
  };
  const changed = vscode.workspace.onDidChangeTextDocument((e) => {
    if (e.document.uri.toString() !== key) return;
    clearTimeout(state.timer);
    state.timer = setTimeout(redraw, DELAY_MS);
  });
  panel.onDidDispose(() => {
    clearTimeout(state.timer);
    changed.dispose();
    panels.delete(key);
  });
  redraw();
  return panel;
}

function activate(context) {
  context.subscriptions.push(vscode.commands.registerCommand('mervik.showPreview', () => {
    const editor = vscode.window.activeTextEditor;
    if (!editor || editor.document.languageId !== 'mervik') {
      vscode.window.showInformationMessage('Open a mervik description to preview it.');
      return undefined;
    }
    return show(editor.document);
  }));
}

module.exports = { activate, show };
