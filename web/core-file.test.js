'use strict';
// core.js as a file: safe to embed in an inline script element, loads as a page script
// and as a module, exposes exactly the members the pages use.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const FILE = path.join(__dirname, 'core.js');
const bytes = fs.readFileSync(FILE);
const text = bytes.toString('utf8');

const MEMBERS = [
  'esc', 'str', 'num', 'uid', 'byId', 'clean', 'person', 'list', 'seg', 'plan', 'settings',
  'normalize', 'blank', 'demoList', 'demoPlan', 'PRESETS', 'unpack', 'docPatch', 'applyPatch',
  'pad', 'ymd', 'fmt', 'fmtMs', 'secsUntil', 'gem', 'heDate', 'dayName', 'gDate', 'planTotal', 'nice'
];
// Members that later sections of the file add; accepted when present.
const LATER = ['parseTable', 'analyze', 'namesFrom', 'tableNames', 'bestSheet', 'kitParts',
  'randBelow', 'shuffle', 'groupCount', 'groups'];
// The document's limits, which the page's tools check against too.
const LIMITS = ['MAXN', 'MAXLISTS', 'MAXPLANS', 'MAXSEGS', 'GROUPS_MIN', 'GROUPS_MAX'];
// The credit line of printed and exported plans.
const TEXTS = ['CREDIT'];

test('the file is valid UTF-8 without a byte-order mark', () => {
  assert.equal(Buffer.from(text, 'utf8').equals(bytes), true);
  assert.notEqual(text.charCodeAt(0), 0xfeff);
});

test('the file can stand inside an inline script element', () => {
  assert.doesNotMatch(text, /<\/script/i);
  assert.doesNotMatch(text, /<script/i);
  assert.doesNotMatch(text, /<!--/);
});

test('the only page-assembly placeholder the file may hold is the logo, at most twice', () => {
  const found = text.match(/__[A-Z]+__/g) || [];
  assert.deepEqual(found.filter((p) => p !== '__LOGO__'), []);
  assert.ok(found.length <= 2, found.join(' '));
});

test('the file holds no invisible control or direction characters', () => {
  assert.doesNotMatch(text, /[\u0000-\u0009\u000b-\u001f\u007f\u200b-\u200f\u202a-\u202e\u2066-\u2069\ufeff]/);
});

test('as a module, require gives Core with its members', () => {
  const Core = require('./core.js');
  const keys = Object.keys(Core);
  for (const k of MEMBERS) assert.ok(keys.includes(k), 'missing ' + k);
  for (const k of keys) assert.ok(MEMBERS.includes(k) || LATER.includes(k) || LIMITS.includes(k) || TEXTS.includes(k), 'unexpected ' + k);
  for (const k of MEMBERS) {
    if (k !== 'PRESETS') assert.equal(typeof Core[k], 'function', k);
  }
});

test('as a page script, Core is a global that later scripts use', () => {
  const ctx = vm.createContext({});
  vm.runInContext(text, ctx, { filename: 'core.js' });
  assert.equal(vm.runInContext('typeof Core', ctx), 'object');
  assert.equal(vm.runInContext('Core.fmt(65, true)', ctx), '0:01:05');
  assert.equal(vm.runInContext('typeof module', ctx), 'undefined');
});

test('as the first text of a script element shared with the scripts after it', () => {
  const ctx = vm.createContext({});
  const after = '(function () { "use strict"; window.seen = Core.clean("  a\\tb "); })();';
  vm.runInContext('var window = this;\n' + text + after, ctx);
  assert.equal(vm.runInContext('window.seen', ctx), 'a b');
});
