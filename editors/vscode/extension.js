// The extension's entry: each part registers what it contributes.
'use strict';
const preview = require('./preview');

function activate(context) {
  preview.activate(context);
}

function deactivate() {}

module.exports = { activate, deactivate };
