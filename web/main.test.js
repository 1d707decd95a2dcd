'use strict';
// The main page script's files under web/main/: each safe to join into the page's inline script
// and style elements, listed for the join exactly once, and together one valid strict script
// whose files do not redefine each other's top-level names.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const ROOT = path.join(__dirname, '..');
const DIR = path.join(ROOT, 'web', 'main');
const cmake = fs.readFileSync(path.join(ROOT, 'cmake', 'embed.cmake'), 'utf8');

function listed(name) {
  const m = new RegExp(`set\\(${name}\\s([^)]*)\\)`).exec(cmake);
  assert.ok(m, `${name} in cmake/embed.cmake`);
  return m[1].split(/\s+/).filter(Boolean);
}

const JS = listed('TIKORA_MAIN_JS');
const CSS = listed('TIKORA_MAIN_CSS');
const read = (f) => fs.readFileSync(path.join(DIR, f));

test('every file under web/main/ is listed for the join once, and every listed file exists', () => {
  const onDisk = fs.readdirSync(DIR).sort();
  assert.deepEqual([...JS, ...CSS].sort(), onDisk);
  assert.equal(new Set(JS).size, JS.length);
  assert.equal(new Set(CSS).size, CSS.length);
  assert.equal(JS[0], 'frame.js', 'the frame comes first: the tools use its helpers at load');
});

test('each file is valid UTF-8 text that can stand inside its element', () => {
  for (const f of [...JS, ...CSS]) {
    const bytes = read(f);
    const text = bytes.toString('utf8');
    assert.equal(Buffer.from(text, 'utf8').equals(bytes), true, `${f}: not valid UTF-8`);
    assert.notEqual(text.charCodeAt(0), 0xfeff, `${f}: byte-order mark`);
    assert.doesNotMatch(text, /<\/?(script|style)/i, f);
    assert.doesNotMatch(text, /<!--/, f);
    // Page assembly would fill these at run time.
    assert.doesNotMatch(text, /__[A-Z]+__/, f);
    assert.doesNotMatch(text, /@join-/, f);
    assert.doesNotMatch(text, /[\u0000-\u0009\u000b-\u001f\u007f\u200b-\u200f\u202a-\u202e\u2066-\u2069\ufeff]/, `${f}: control or direction character`);
  }
});

test('the joined files are one strict-mode script, no top-level name defined twice', () => {
  const body = JS.map((f) => read(f).toString('utf8')).join('\n');
  assert.doesNotThrow(() => new vm.Script(`(function () { 'use strict';\n${body}\nboot(); })`, { filename: 'main' }));
  const seen = new Map();
  for (const f of JS) {
    const text = read(f).toString('utf8');
    for (const m of text.matchAll(/^(?:function\s+([\w$]+)|var\s+([\w$]+))/gm)) {
      const name = m[1] || m[2];
      assert.ok(!seen.has(name), `${name} is defined at the top of both ${seen.get(name)} and ${f}`);
      seen.set(name, f);
    }
  }
  assert.ok(seen.has('boot'), 'boot, which the page calls last');
});
