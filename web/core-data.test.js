'use strict';
// Core: value helpers, records, normalisation of the data document, ids, demo content.
const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('./core.js');

const SETTING_KEYS = ['sound', 'vol', 'bell', 'warn5', 'warn1', 'secs', 'digits', 'sideClock',
  'sideLight', 'speakSec', 'noiseLo', 'noiseHi', 'noiseAlarm', 'noiseSens', 'lastMin', 'lastSec',
  'lastTitle'];

const DEFAULTS = {
  sound: true, vol: 70, bell: 'bell', warn5: true, warn1: true, secs: true, digits: 'white',
  sideClock: true, sideLight: false, speakSec: 60, noiseLo: 35, noiseHi: 60, noiseAlarm: true,
  noiseSens: 5, lastMin: 10, lastSec: 0, lastTitle: ''
};

const ID_FORM = /^[0-9a-z]{8,14}$/;

function table(name, rows, fn) {
  test(name, async (t) => {
    for (const row of rows) {
      await t.test(JSON.stringify(row[0]) ?? String(row[0]), () => fn(...row));
    }
  });
}

function stub(obj, key, value, fn) {
  const old = obj[key];
  obj[key] = value;
  try { return fn(); } finally { obj[key] = old; }
}

// ---------- clean ----------

table('clean', [
  [undefined, ''],
  [null, ''],
  [5, '5'],
  [0, '0'],
  [false, 'false'],
  ['', ''],
  ['דנה', 'דנה'],
  ['  דנה  ', 'דנה'],
  ['דנה\tכהן', 'דנה כהן'],
  ['דנה\t\u200f  כהן', 'דנה כהן'],
  ['a\u0000b', 'a b'],
  ['a\u0001\u0002b', 'a b'],
  ['a\u001fb', 'a b'],
  ['a\u007fb', 'a\u007fb'],
  ['a\u200eb', 'a b'],
  ['a\u200fb', 'a b'],
  ['a\u202ab\u202bc\u202cd\u202de\u202ef', 'a b c d e f'],
  ['a\u2066b', 'a\u2066b'],
  ['a\u200bb', 'a\u200bb'],
  ['\u200f\u202bשלום\u202c\u200e', 'שלום'],
  ['a \n\r\t\v\f b', 'a b'],
  ['line1\r\nline2', 'line1 line2'],
  ['\n\nx\n\n', 'x'],
  ['x'.repeat(100), 'x'.repeat(80)],
  ['  ' + 'x'.repeat(100), 'x'.repeat(80)],
  ['x'.repeat(79) + '  yz', 'x'.repeat(79) + ' '],
  ['x'.repeat(80), 'x'.repeat(80)],
  ['x'.repeat(79) + '\u0001\u0001\u0001y', 'x'.repeat(79) + ' '],
  ['😀'.repeat(41), '😀'.repeat(40)]
], (input, want) => {
  assert.equal(Core.clean(input), want);
});

// Every kind of white space the page's pattern class knows collapses and trims.
const WHITE = ['\u0020', '\u0009', '\u000a', '\u000b', '\u000c', '\u000d', '\u00a0', '\u1680',
  '\u2000', '\u2001', '\u2002', '\u2003', '\u2004', '\u2005', '\u2006', '\u2007', '\u2008',
  '\u2009', '\u200a', '\u2028', '\u2029', '\u202f', '\u205f', '\u3000', '\ufeff'];

test('clean: every white-space kind', async (t) => {
  for (const w of WHITE) {
    const code = 'U+' + w.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0');
    await t.test(code, () => {
      assert.equal(Core.clean('a' + w + 'b'), 'a b');
      assert.equal(Core.clean('a' + w + w + w + 'b'), 'a b');
      assert.equal(Core.clean(w + 'a' + w), 'a');
      assert.equal(Core.clean(w + w), '');
    });
  }
  await t.test('all kinds in one run', () => {
    assert.equal(Core.clean('a' + WHITE.join('') + 'b'), 'a b');
  });
});

test('clean: every control character becomes a space', () => {
  for (let c = 0; c <= 0x1f; c++) {
    assert.equal(Core.clean('a' + String.fromCharCode(c) + 'b'), 'a b', 'code ' + c);
  }
});

test('clean: 100 letters give the first 80', () => {
  const s = 'אבגדהוזחטי'.repeat(10);
  assert.equal(Core.clean(s), s.slice(0, 80));
  assert.equal(Core.clean(s).length, 80);
});

// ---------- esc ----------

table('esc', [
  [undefined, ''],
  [null, ''],
  ['', ''],
  [0, '0'],
  [5, '5'],
  [false, 'false'],
  ['plain', 'plain'],
  ['&', '&amp;'],
  ['<', '&lt;'],
  ['>', '&gt;'],
  ['"', '&quot;'],
  ["'", '&#39;'],
  ['<b class="x">Tom & Jerry\'s</b>', '&lt;b class=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/b&gt;'],
  ['&amp;', '&amp;amp;'],
  ['שיעור <א> & "ב"', 'שיעור &lt;א&gt; &amp; &quot;ב&quot;'],
  ['`=/', '`=/']
], (input, want) => {
  assert.equal(Core.esc(input), want);
});

// ---------- str ----------

table('str', [
  [['abc'], 'abc'],
  [['abc', 2], 'ab'],
  [['abc', 0], 'abc'],
  [['x'.repeat(250)], 'x'.repeat(200)],
  [['x'.repeat(250), 0], 'x'.repeat(200)],
  [['x'.repeat(250), 60], 'x'.repeat(60)],
  [['x'.repeat(250), 300], 'x'.repeat(250)],
  [[''], ''],
  [[5], ''],
  [[null], ''],
  [[undefined], ''],
  [[true], ''],
  [[{}], ''],
  [[['a']], ''],
  [['  keeps spaces  ', 60], '  keeps spaces  ']
], (args, want) => {
  assert.equal(Core.str(...args), want);
});

// ---------- num ----------

table('num', [
  [[85, 0, 100, 70], 85],
  [['85', 0, 100, 70], 85],
  [[' 85 ', 0, 100, 70], 85],
  [[null, 0, 100, 70], 0],
  [[null, 1, 10, 5], 1],
  [['', 0, 100, 70], 0],
  [['', 1, 99, 35], 1],
  [[false, 0, 100, 70], 0],
  [[true, 0, 100, 70], 1],
  [[true, 2, 100, 60], 2],
  [['abc', 0, 100, 70], 70],
  [[undefined, 0, 100, 70], 70],
  [[NaN, 0, 100, 70], 70],
  [[Infinity, 0, 100, 70], 70],
  [[-Infinity, 0, 100, 70], 70],
  [[{}, 0, 100, 70], 70],
  [[250, 0, 100, 70], 100],
  [[-5, 0, 100, 70], 0],
  [[33.3, 0, 100, 70], 33.3],
  [['33.3', 0, 100, 70], 33.3],
  [['0x10', 0, 100, 70], 16],
  [['1e2', 0, 600, 70], 100],
  [[0, 0.5, 240, 5], 0.5],
  [[240.5, 0.5, 240, 5], 240],
  [[2.5, 0.5, 240, 5], 2.5]
], (args, want) => {
  assert.equal(Core.num(...args), want);
});

// ---------- uid ----------

test('uid: base-36 time followed by up to six random characters', () => {
  const before = Date.now();
  const ids = Array.from({ length: 200 }, () => Core.uid());
  const after = Date.now();
  for (const id of ids) {
    assert.match(id, ID_FORM);
    const t = parseInt(id.slice(0, 8), 36);
    assert.ok(t >= before && t <= after, id);
  }
  assert.ok(new Set(ids).size > 190);
});

test('uid: exact form from a fixed clock and random fraction', () => {
  stub(Date, 'now', () => 1700000000000, () => {
    stub(Math, 'random', () => 0.123456789, () => {
      assert.equal(Core.uid(), 'loyw3v284fzzzx');
    });
    stub(Math, 'random', () => 0.5, () => {
      assert.equal(Core.uid(), 'loyw3v28i');
    });
    stub(Math, 'random', () => 0, () => {
      assert.equal(Core.uid(), 'loyw3v28');
    });
  });
});

test('uid: rises with time', () => {
  const a = stub(Date, 'now', () => 1700000000000, () => Core.uid());
  const b = stub(Date, 'now', () => 1700000000001, () => Core.uid());
  assert.ok(a.slice(0, 8) < b.slice(0, 8));
});

// ---------- byId, unpack ----------

test('byId', () => {
  const a = [{ id: 'x', n: 1 }, { id: 'y', n: 2 }, { id: 'x', n: 3 }];
  assert.equal(Core.byId(a, 'x'), a[0]);
  assert.equal(Core.byId(a, 'y'), a[1]);
  assert.equal(Core.byId(a, 'z'), null);
  assert.equal(Core.byId([{ id: '5' }], 5), null);
  assert.equal(Core.byId([], 'x'), null);
  assert.equal(Core.byId([null, { id: 'x' }], 'x').id, 'x');
  assert.equal(Core.byId(null, 'x'), null);
  assert.equal(Core.byId(undefined, 'x'), null);
});

test('unpack returns its argument unchanged', () => {
  const o = { plan: {} };
  assert.equal(Core.unpack(o), o);
  assert.equal(Core.unpack(null), null);
  assert.equal(Core.unpack(undefined), undefined);
  assert.equal(Core.unpack('x'), 'x');
});

// ---------- records ----------

table('person', [
  [null, ''],
  [undefined, ''],
  [{}, ''],
  ['נועה', ''],
  [5, ''],
  [{ name: '  נועה\t\u200f  כהן ' }, 'נועה כהן'],
  [{ name: 7 }, '7'],
  [{ name: null }, '']
], (input, wantName) => {
  const p = Core.person(input);
  assert.deepEqual(Object.keys(p), ['id', 'name']);
  assert.equal(p.name, wantName);
  assert.match(p.id, ID_FORM);
});

test('person: id rule', () => {
  assert.equal(Core.person({ id: 'abc', name: 'x' }).id, 'abc');
  assert.equal(Core.person({ id: 'i'.repeat(50) }).id, 'i'.repeat(40));
  assert.equal(Core.person({ id: ' ' }).id, ' ');
  for (const bad of [5, '', null, true, {}, ['a']]) {
    assert.match(Core.person({ id: bad }).id, ID_FORM, JSON.stringify(bad));
  }
});

test('list: defaults and members in order', () => {
  for (const input of [null, undefined, {}, 'x', 5, []]) {
    const l = Core.list(input);
    assert.deepEqual(Object.keys(l), ['id', 'name', 'items']);
    assert.match(l.id, ID_FORM);
    assert.equal(l.name, 'רשימה');
    assert.deepEqual(l.items, []);
  }
});

test('list: id stored as a number gets a new id; a 50-character id keeps 40', () => {
  assert.match(Core.list({ id: 5 }).id, ID_FORM);
  assert.notEqual(Core.list({ id: 5 }).id, '5');
  const long = 'abcdefghij'.repeat(5);
  assert.equal(Core.list({ id: long }).id, long.slice(0, 40));
});

test('list: name cleaned, falls back when empty', () => {
  assert.equal(Core.list({ name: '  כיתה\tג׳ ' }).name, 'כיתה ג׳');
  assert.equal(Core.list({ name: '\u200f \t' }).name, 'רשימה');
  assert.equal(Core.list({ name: 'x'.repeat(90) }).name, 'x'.repeat(80));
});

test('list: items built as persons, empty names dropped, order kept', () => {
  const l = Core.list({
    name: 'ז1',
    items: [{ id: 'a', name: 'דנה' }, { name: '' }, 'בר', 7, null, { id: 'b', name: ' יוסי\t לוי ' }]
  });
  assert.deepEqual(l.items, [{ id: 'a', name: 'דנה' }, { id: 'b', name: 'יוסי לוי' }]);
});

test('list: items that are all bare texts give an empty list named as stored', () => {
  const l = Core.list({ id: 'L', name: 'ח׳2', items: ['דנה', 'יוסי', 'רון'] });
  assert.deepEqual(l, { id: 'L', name: 'ח׳2', items: [] });
});

test('list: items that are not an array give an empty list', () => {
  for (const items of ['abc', 5, { 0: { name: 'x' } }, null, true]) {
    assert.deepEqual(Core.list({ items }).items, []);
  }
});

test('list: 301 pupils give the first 300', () => {
  const items = Array.from({ length: 301 }, (_, i) => ({ id: 'p' + i, name: 'ילד ' + i }));
  const l = Core.list({ items });
  assert.equal(l.items.length, 300);
  assert.equal(l.items[0].id, 'p0');
  assert.equal(l.items[299].id, 'p299');
});

test('list: the cut to 300 comes before dropping empty names', () => {
  const items = Array.from({ length: 310 }, (_, i) => ({ name: i < 5 ? '' : 'ילד ' + i }));
  const l = Core.list({ items });
  assert.equal(l.items.length, 295);
  assert.equal(l.items[0].name, 'ילד 5');
  assert.equal(l.items[294].name, 'ילד 299');
});

table('seg: min', [
  [5, 5],
  [0, 0.5],
  [0.2, 0.5],
  [0.5, 0.5],
  [2.5, 2.5],
  [1.25, 1.25],
  [240, 240],
  [241, 240],
  [-3, 0.5],
  ['abc', 5],
  ['12', 12],
  [null, 0.5],
  [undefined, 5],
  [true, 1],
  [{}, 5]
], (min, want) => {
  assert.equal(Core.seg({ min }).min, want);
});

test('seg: defaults and members in order', () => {
  for (const input of [null, undefined, {}, 'x', 5]) {
    const s = Core.seg(input);
    assert.deepEqual(Object.keys(s), ['id', 'name', 'min']);
    assert.match(s.id, ID_FORM);
    assert.equal(s.name, 'חלק');
    assert.equal(s.min, 5);
  }
  assert.deepEqual(Core.seg({ id: 's1', name: ' הסבר\n', min: 10 }), { id: 's1', name: 'הסבר', min: 10 });
});

test('plan: defaults and members in order', () => {
  for (const input of [null, undefined, {}, 'x', 5]) {
    const p = Core.plan(input);
    assert.deepEqual(Object.keys(p), ['id', 'name', 'segs']);
    assert.match(p.id, ID_FORM);
    assert.equal(p.name, 'מהלך שיעור');
    assert.deepEqual(p.segs, []);
  }
  assert.deepEqual(Core.plan({ segs: 'abc' }).segs, []);
});

test('plan: 45 segments give the first 40; none is dropped', () => {
  const segs = Array.from({ length: 45 }, (_, i) => ({ id: 's' + i, name: 'חלק ' + i, min: i }));
  const p = Core.plan({ id: 'P', name: 'שיעור', segs });
  assert.equal(p.segs.length, 40);
  assert.equal(p.segs[0].id, 's0');
  assert.equal(p.segs[0].min, 0.5);
  assert.equal(p.segs[39].id, 's39');
  assert.equal(p.segs[39].min, 39);
});

test('plan: empty, bare and broken segments are kept with defaults', () => {
  const p = Core.plan({ segs: [null, 'x', { name: '' }, { name: 'א', min: 'abc' }, { min: 0 }] });
  assert.equal(p.segs.length, 5);
  assert.deepEqual(p.segs.map((s) => s.name), ['חלק', 'חלק', 'חלק', 'א', 'חלק']);
  assert.deepEqual(p.segs.map((s) => s.min), [5, 5, 5, 5, 0.5]);
});

// ---------- settings ----------

test('settings: defaults, members in order', () => {
  for (const input of [null, undefined, {}, 'x', 5, []]) {
    const s = Core.settings(input);
    assert.deepEqual(Object.keys(s), SETTING_KEYS);
    assert.deepEqual(s, DEFAULTS);
  }
});

table('settings: one member stored', [
  ['vol', '85', 85],
  ['vol', null, 0],
  ['vol', 'abc', 70],
  ['vol', 250, 100],
  ['vol', 33.3, 33.3],
  ['vol', -1, 0],
  ['vol', true, 1],
  ['sound', 'false', true],
  ['sound', false, false],
  ['sound', 0, true],
  ['sound', null, true],
  ['sideLight', true, true],
  ['sideLight', 'true', false],
  ['sideLight', 1, false],
  ['warn5', false, false],
  ['warn1', false, false],
  ['secs', false, false],
  ['sideClock', false, false],
  ['noiseAlarm', false, false],
  ['bell', 'Bell', 'bell'],
  ['bell', 'BELL', 'bell'],
  ['bell', 'gong', 'gong'],
  ['bell', 'beep', 'beep'],
  ['bell', 'soft', 'soft'],
  ['bell', 'chime', 'bell'],
  ['bell', null, 'bell'],
  ['bell', ['gong'], 'bell'],
  ['digits', 'gold', 'gold'],
  ['digits', 'green', 'green'],
  ['digits', 'sky', 'sky'],
  ['digits', 'white', 'white'],
  ['digits', 'Gold', 'white'],
  ['digits', 'red', 'white'],
  ['speakSec', 0, 0],
  ['speakSec', 601, 600],
  ['speakSec', '90', 90],
  ['noiseLo', 0, 1],
  ['noiseLo', 100, 99],
  ['noiseLo', null, 1],
  ['noiseLo', 50.5, 50.5],
  ['noiseHi', 1, 2],
  ['noiseHi', 101, 100],
  ['noiseHi', 'x', 60],
  ['noiseSens', 0, 1],
  ['noiseSens', 11, 10],
  ['noiseSens', 7.5, 7.5],
  ['lastMin', 601, 600],
  ['lastMin', -1, 0],
  ['lastMin', '25', 25],
  ['lastSec', 60, 59],
  ['lastSec', 30, 30],
  ['lastTitle', 'מבחן', 'מבחן'],
  ['lastTitle', 'x'.repeat(70), 'x'.repeat(60)],
  ['lastTitle', 5, ''],
  ['lastTitle', null, '']
], (key, value, want) => {
  const s = Core.settings({ [key]: value });
  assert.deepEqual(s[key], want);
  assert.deepEqual(Object.keys(s), SETTING_KEYS);
  for (const k of SETTING_KEYS) if (k !== key) assert.deepEqual(s[k], DEFAULTS[k], k);
});

test('settings: noiseLo is not ordered against noiseHi', () => {
  const s = Core.settings({ noiseLo: 90, noiseHi: 10 });
  assert.equal(s.noiseLo, 90);
  assert.equal(s.noiseHi, 10);
});

// ---------- normalize, blank ----------

function assertBlank(d) {
  assert.deepEqual(Object.keys(d), ['v', 'lists', 'cur', 'plans', 'plan', 'set']);
  assert.deepEqual(d, { v: 1, lists: [], cur: '', plans: [], plan: '', set: DEFAULTS });
}

table('normalize: a value that is not an object gives the blank document',
  [[null], [undefined], [5], [0], [''], ['text'], ['{"v":1}'], [true], [false]],
  (d) => assertBlank(Core.normalize(d)));

test('normalize: empty object, array, and blank()', () => {
  assertBlank(Core.normalize({}));
  assertBlank(Core.normalize([]));
  assertBlank(Core.blank());
  assert.notEqual(Core.blank(), Core.blank());
  assert.notEqual(Core.blank().set, Core.blank().set);
});

test('normalize: v is always 1 and other members are left behind', () => {
  const d = Core.normalize({ v: 7, extra: 'x', lists: 'no', plans: 5, cur: 'a', plan: 'b' });
  assertBlank(d);
  assert.equal('extra' in d, false);
});

test('normalize: a full document', () => {
  const stored = {
    v: 1,
    lists: [
      { id: 'L1', name: 'ה׳1', items: [{ id: 'a', name: 'דנה כהן' }, { id: 'b', name: ' \t' }] },
      { id: 'L2', name: '', items: [{ id: 'c', name: 'רון\u200f\tלוי' }] }
    ],
    cur: 'L2',
    plans: [{ id: 'P1', name: 'חשבון', segs: [{ id: 's', name: 'פתיחה', min: 2.5 }] }],
    plan: 'P1',
    set: { vol: 40, bell: 'gong', lastTitle: 'מבחן' }
  };
  const before = JSON.stringify(stored);
  const d = Core.normalize(stored);
  assert.equal(JSON.stringify(stored), before, 'the stored object is not changed');
  assert.deepEqual(d, {
    v: 1,
    lists: [
      { id: 'L1', name: 'ה׳1', items: [{ id: 'a', name: 'דנה כהן' }] },
      { id: 'L2', name: 'רשימה', items: [{ id: 'c', name: 'רון לוי' }] }
    ],
    cur: 'L2',
    plans: [{ id: 'P1', name: 'חשבון', segs: [{ id: 's', name: 'פתיחה', min: 2.5 }] }],
    plan: 'P1',
    set: Object.assign({}, DEFAULTS, { vol: 40, bell: 'gong', lastTitle: 'מבחן' })
  });
  assert.deepEqual(Object.keys(d), ['v', 'lists', 'cur', 'plans', 'plan', 'set']);
  assert.notEqual(d.lists[0], stored.lists[0]);
});

test('normalize: 61 lists give the first 60; 61 plans the first 60', () => {
  const lists = Array.from({ length: 61 }, (_, i) => ({ id: 'L' + i, name: 'כיתה ' + i }));
  const plans = Array.from({ length: 61 }, (_, i) => ({ id: 'P' + i, name: 'שיעור ' + i }));
  const d = Core.normalize({ lists, plans, cur: 'L60', plan: 'P60' });
  assert.equal(d.lists.length, 60);
  assert.equal(d.lists[59].id, 'L59');
  assert.equal(d.plans.length, 60);
  assert.equal(d.plans[59].id, 'P59');
  assert.equal(d.cur, 'L0', 'the 61st list was cut, so the first is selected');
  assert.equal(d.plan, 'P0');
});

test('the exported limits are the ones normalize cuts at', () => {
  const over = (n, make) => Array.from({ length: n + 1 }, (_, i) => make(i));
  const d = Core.normalize({
    lists: over(Core.MAXLISTS, (i) => ({ id: 'L' + i, items: over(Core.MAXN, (k) => ({ name: 'ילד ' + k })) })),
    plans: over(Core.MAXPLANS, (i) => ({ id: 'P' + i, segs: over(Core.MAXSEGS, () => ({ min: 1 })) })),
  });
  assert.deepEqual([Core.MAXN, Core.MAXLISTS, Core.MAXPLANS, Core.MAXSEGS], [300, 60, 60, 40]);
  assert.deepEqual([d.lists[0].items.length, d.lists.length, d.plans.length, d.plans[0].segs.length],
    [Core.MAXN, Core.MAXLISTS, Core.MAXPLANS, Core.MAXSEGS]);
});

test('normalize: 301 pupils and 45 segments are cut inside the document', () => {
  const items = Array.from({ length: 301 }, (_, i) => ({ name: 'ילד ' + i }));
  const segs = Array.from({ length: 45 }, () => ({ min: 1 }));
  const d = Core.normalize({ lists: [{ items }], plans: [{ segs }] });
  assert.equal(d.lists[0].items.length, 300);
  assert.equal(d.plans[0].segs.length, 40);
});

table('normalize: selection of list and plan', [
  ['kept when it exists', { cur: 'L2', plan: 'P2' }, 'L2', 'P2'],
  ['stale falls back to the first', { cur: 'gone', plan: 'gone' }, 'L1', 'P1'],
  ['missing falls back to the first', {}, 'L1', 'P1'],
  ['empty text falls back to the first', { cur: '', plan: '' }, 'L1', 'P1'],
  ['not a text falls back to the first', { cur: 5, plan: null }, 'L1', 'P1'],
  ['a plan id is not a list id', { cur: 'P2', plan: 'L2' }, 'L1', 'P1'],
  ['exact match only', { cur: 'l2', plan: ' P2' }, 'L1', 'P1']
], (label, sel, cur, plan) => {
  const d = Core.normalize(Object.assign({
    lists: [{ id: 'L1' }, { id: 'L2' }],
    plans: [{ id: 'P1' }, { id: 'P2' }]
  }, sel));
  assert.equal(d.cur, cur);
  assert.equal(d.plan, plan);
});

test('normalize: selection among built entries, after the id cut', () => {
  const long = 'x'.repeat(50);
  const d = Core.normalize({ lists: [{ id: 'a' }, { id: long }], cur: long.slice(0, 40) });
  assert.equal(d.cur, long.slice(0, 40));
  const e = Core.normalize({ lists: [{ id: 'a' }, { id: long }], cur: long });
  assert.equal(e.cur, 'a');
});

test('normalize: a stale selection with no entries gives ""', () => {
  const d = Core.normalize({ cur: 'L1', plan: 'P1', lists: [], plans: [] });
  assert.equal(d.cur, '');
  assert.equal(d.plan, '');
});

test('normalize: the first list with a new id is selected when lists had no ids', () => {
  const d = Core.normalize({ lists: [{ name: 'א' }, { name: 'ב' }], plans: [{}] });
  assert.equal(d.cur, d.lists[0].id);
  assert.match(d.cur, ID_FORM);
  assert.equal(d.plan, d.plans[0].id);
});

test('normalize: round trip through JSON is stable', () => {
  const d = Core.normalize({ lists: [Core.demoList()], plans: [Core.demoPlan()], set: { vol: 12.5 } });
  assert.deepEqual(Core.normalize(JSON.parse(JSON.stringify(d))), d);
});

// ---------- demo content, constants ----------

test('demoList', () => {
  const l = Core.demoList();
  assert.deepEqual(Object.keys(l), ['id', 'name', 'items']);
  assert.equal(l.name, 'כיתה ה׳ - דוגמה');
  assert.equal(l.name, 'כיתה ה\u05f3 - דוגמה');
  assert.match(l.id, ID_FORM);
  assert.equal(l.items.length, 10);
  const names = new Set();
  for (const p of l.items) {
    assert.deepEqual(Object.keys(p), ['id', 'name']);
    assert.match(p.id, ID_FORM);
    assert.match(p.name, /^[\u05d0-\u05ea]+ [\u05d0-\u05ea]+$/, p.name);
    assert.equal(Core.clean(p.name), p.name);
    names.add(p.name);
  }
  assert.equal(names.size, 10);
  const again = Core.demoList();
  assert.deepEqual(again.items.map((p) => p.name), l.items.map((p) => p.name));
  assert.notEqual(again.items[0], l.items[0]);
});

test('demoPlan', () => {
  const p = Core.demoPlan();
  assert.deepEqual(Object.keys(p), ['id', 'name', 'segs']);
  assert.equal(p.name, 'שיעור לדוגמה');
  assert.match(p.id, ID_FORM);
  assert.deepEqual(p.segs.map((s) => [s.name, s.min]), [
    ['חזרה על השיעור הקודם', 5],
    ['הסבר החומר החדש', 15],
    ['תרגול בזוגות', 15],
    ['סיכום ושאלות', 5]
  ]);
  for (const s of p.segs) {
    assert.deepEqual(Object.keys(s), ['id', 'name', 'min']);
    assert.match(s.id, ID_FORM);
  }
  assert.equal(Core.planTotal(p), 40);
  assert.notEqual(Core.demoPlan().segs[0], p.segs[0]);
});

test('PRESETS', () => {
  assert.deepEqual(Array.from(Core.PRESETS), [1, 2, 3, 5, 10, 15, 20, 30, 45, 60]);
});
