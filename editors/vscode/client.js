// The language client: starts mervik-lsp for .mervik files through
// vscode-languageclient.  The diagnostics as you type, fixes, navigation,
// rename, completion, outline and formatting all come from the server; the
// problem matchers of the manifest stay for tasks that run mervik-check.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

// The server's command.  The setting is read from the user's settings only
// (its scope is "machine"), so that a workspace cannot choose the program.
function serveroptions(config) {
  const command = config.get('server.path') || 'mervik-lsp';
  return { run: { command, args: [] }, debug: { command, args: [] } };
}

async function activate(context) {
  const config = vscode.workspace.getConfiguration('mervik');
  if (!config.get('server.enabled', true)) return;
  client = new LanguageClient('mervik', 'mervik-lsp', serveroptions(config), {
    documentSelector: [
      { scheme: 'file', language: 'mervik' },
      { scheme: 'untitled', language: 'mervik' },
    ],
  });
  context.subscriptions.push(client);
  await client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate, serveroptions };
