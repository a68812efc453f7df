// The extension's entry: each part registers what it contributes.
'use strict';
const preview = require('./preview');
const client = require('./client');

function activate(context) {
  preview.activate(context);
  return client.activate(context);
}

function deactivate() {
  return client.deactivate();
}

module.exports = { activate, deactivate };
