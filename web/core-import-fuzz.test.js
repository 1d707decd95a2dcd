'use strict';
// Core import under random input: random bytes as text and random tables must never throw,
// and what comes out is always a valid list of at most 300 clean, distinct names.
const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('./core.js');
const { rng, SEED } = require('./seeded');

const PIECES = ['\t', ',', ';', '"', '""', '\n', '\r\n', '\r', ' ', '\ufeff', '@', '1', '0123', 'דנה', 'ת.ז.',
  'שם פרטי', 'שם משפחה', 'שם', 'Name', 'first', 'LAST', '#', 'מס׳', '\u200f', '\u0000', '<b>', 'א', 'ab'];

function randomText(r) {
  const parts = [];
  const n = Math.floor(r() * 400);
  for (let i = 0; i < n; i++) {
    if (r() < 0.5) parts.push(PIECES[Math.floor(r() * PIECES.length)]);
    else {
      const bytes = Buffer.alloc(1 + Math.floor(r() * 12));
      for (let j = 0; j < bytes.length; j++) bytes[j] = Math.floor(r() * 256);
      parts.push(bytes.toString(r() < 0.5 ? 'utf8' : 'latin1'));
    }
  }
  return parts.join('');
}

function randomCell(r) {
  const k = r();
  if (k < 0.05) return null;
  if (k < 0.08) return undefined;
  if (k < 0.12) return Math.floor(r() * 1e6);
  if (k < 0.14) return { name: 'x' };
  if (k < 0.16) return ['דנה'];
  return PIECES[Math.floor(r() * PIECES.length)] + (r() < 0.5 ? PIECES[Math.floor(r() * PIECES.length)] : '');
}

function randomTable(r) {
  const rows = [];
  const n = Math.floor(r() * 500);
  for (let i = 0; i < n; i++) {
    if (r() < 0.03) { rows.push(r() < 0.5 ? null : 'not a row'); continue; }
    const row = [];
    const w = Math.floor(r() * 8);
    for (let j = 0; j < w; j++) row.push(randomCell(r));
    rows.push(row);
  }
  return rows;
}

function check(rows, r) {
  const a = Core.analyze(rows);
  assert.ok(Array.isArray(a.rows));
  assert.ok(a.col >= 0 && (a.col < a.cols || a.cols === 0));
  assert.ok(a.col2 === -1 || (a.col2 >= 0 && a.col2 < a.cols && a.col2 !== a.col));
  const opts = [
    { head: a.head, col: a.col, col2: a.col2 },
    { head: r() < 0.5, col: Math.floor(r() * 10), col2: Math.floor(r() * 10) - 5, lastFirst: r() < 0.5, unique: r() < 0.3 ? false : undefined },
    null,
  ];
  for (const opt of opts) {
    const out = Core.namesFrom(a.rows, opt);
    assert.ok(out.length <= 300);
    for (const n of out) {
      assert.equal(typeof n, 'string');
      assert.notEqual(n, '');
      // cleaned: a name cut at 80 characters may end in a space, nothing else changes
      assert.ok(n.length <= 80);
      assert.equal(Core.clean(n), n.trim());
      assert.doesNotMatch(n, /^[0-9]+$/);
    }
    if (!opt || opt.unique !== false) assert.equal(new Set(out.map((n) => n.toLowerCase())).size, out.length);
  }
}

test(`random text through parseTable, analyze and namesFrom (seed ${SEED})`, () => {
  const r = rng(SEED);
  for (let i = 0; i < 1500; i++) {
    const txt = randomText(r);
    const rows = Core.parseTable(txt);
    for (const row of rows) for (const c of row) assert.equal(c, c.trim());
    check(rows, r);
  }
});

test(`random tables through analyze and namesFrom (seed ${SEED})`, () => {
  const r = rng(SEED + 1);
  for (let i = 0; i < 1500; i++) check(randomTable(r), r);
  for (const odd of [undefined, null, 5, 'text', {}, [[]], [null], [[null, undefined]]]) check(odd, r);
});

test('a large table stays within 300 names', () => {
  const rows = Array.from({ length: 5000 }, (_, i) => [String(i), 'תלמיד ' + i, 'כיתה ' + (i % 3)]);
  const a = Core.analyze(rows);
  assert.equal(a.col, 1);
  assert.equal(Core.namesFrom(a.rows, a).length, 300);
});
