'use strict';
// Stored values of the wrong kind in every member of the data document: normalising never
// throws, and an object or array where a text or number belongs takes that member's default.
const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('./core.js');

const ID_FORM = /^[0-9a-z]{8,14}$/;

// Objects whose own toString or valueOf is no function (String() and Number() throw on them),
// arrays, and nested ones; parsed, as they come from the stored file.
const OBJECTS = ['{"toString":1}', '{"valueOf":1}', '{"toString":1,"valueOf":1}', '{"toString":"x","valueOf":{}}',
  '{}', '[]', '[5]', '["דנה"]', '[{"toString":1}]', '{"a":{"b":[{"valueOf":1,"toString":[]}]}}'];
// Kinds the script converts by rule (null is 0, true is 1, false is "false" as a name): only
// required to give a valid document here.
const PRIMITIVES = ['null', 'true', 'false'];

const SET = {
  sound: false, vol: 33, bell: 'gong', warn5: false, warn1: false, secs: false, digits: 'sky',
  sideClock: false, sideLight: true, speakSec: 90, noiseLo: 20, noiseHi: 80, noiseAlarm: false,
  noiseSens: 7, lastMin: 25, lastSec: 30, lastTitle: 'מבחן'
};
const DEFAULTS = Core.blank().set;

// Two of each, the second selected, and settings away from their defaults, so that a member
// falling back to its default shows.
function stored() {
  return {
    v: 1,
    lists: [
      { id: 'L1', name: 'ה׳1', items: [{ id: 'p1', name: 'דנה' }, { id: 'p2', name: 'אבי' }] },
      { id: 'L2', name: 'ה׳2', items: [{ id: 'p3', name: 'רון' }] }
    ],
    cur: 'L2',
    plans: [
      { id: 'P1', name: 'שיעור', segs: [{ id: 's1', name: 'פתיחה', min: 10 }, { id: 's2', name: 'סיכום', min: 2.5 }] },
      { id: 'P2', name: 'מבחן', segs: [] }
    ],
    plan: 'P2',
    set: { ...SET }
  };
}

const NEW = 'a new id';
const LIST = { id: NEW, name: 'רשימה', items: [] };
const PLAN = { id: NEW, name: 'מהלך שיעור', segs: [] };
const SEG = { id: NEW, name: 'חלק', min: 5 };
const entries = (w, rec) => (Array.isArray(w) ? w.map(() => rec) : []);

// Each member: its path, and how the stored document comes back when that member holds the
// object-like value w (d is the stored document's normal form, to change).
const MEMBERS = [
  [['v'], () => {}],
  [['lists'], (d, w) => { d.lists = entries(w, LIST); d.cur = d.lists.length ? NEW : ''; }],
  [['cur'], (d) => { d.cur = 'L1'; }],
  [['plans'], (d, w) => { d.plans = entries(w, PLAN); d.plan = d.plans.length ? NEW : ''; }],
  [['plan'], (d) => { d.plan = 'P1'; }],
  [['set'], (d) => { d.set = { ...DEFAULTS }; }],
  ...Object.keys(SET).map((k) => [['set', k], (d) => { d.set[k] = DEFAULTS[k]; }]),
  [['lists', 0], (d) => { d.lists[0] = LIST; }],
  [['lists', 0, 'id'], (d) => { d.lists[0].id = NEW; }],
  [['lists', 0, 'name'], (d) => { d.lists[0].name = 'רשימה'; }],
  // Entries that are not named pupils are dropped.
  [['lists', 0, 'items'], (d) => { d.lists[0].items = []; }],
  [['lists', 0, 'items', 0], (d) => { d.lists[0].items.shift(); }],
  [['lists', 0, 'items', 0, 'id'], (d) => { d.lists[0].items[0].id = NEW; }],
  [['lists', 0, 'items', 0, 'name'], (d) => { d.lists[0].items.shift(); }],
  [['plans', 0], (d) => { d.plans[0] = PLAN; }],
  [['plans', 0, 'id'], (d) => { d.plans[0].id = NEW; }],
  [['plans', 0, 'name'], (d) => { d.plans[0].name = 'מהלך שיעור'; }],
  [['plans', 0, 'segs'], (d, w) => { d.plans[0].segs = entries(w, SEG); }],
  [['plans', 0, 'segs', 0], (d) => { d.plans[0].segs[0] = SEG; }],
  [['plans', 0, 'segs', 0, 'id'], (d) => { d.plans[0].segs[0].id = NEW; }],
  [['plans', 0, 'segs', 0, 'name'], (d) => { d.plans[0].segs[0].name = 'חלק'; }],
  [['plans', 0, 'segs', 0, 'min'], (d) => { d.plans[0].segs[0].min = 5; }]
];

function withMember(path, value) {
  const d = stored();
  let at = d;
  for (const k of path.slice(0, -1)) at = at[k];
  at[path[path.length - 1]] = value;
  return d;
}

// New ids, which differ at every run, read as NEW once they have the id form.
function masked(doc) {
  const kept = new Set(['L1', 'L2', 'P1', 'P2', 'p1', 'p2', 'p3', 's1', 's2']);
  return JSON.parse(JSON.stringify(doc), (k, v) => {
    if ((k === 'id' || k === 'cur' || k === 'plan') && typeof v === 'string' && v !== '' && !kept.has(v)) {
      assert.match(v, ID_FORM);
      return NEW;
    }
    return v;
  });
}

function isText(v, min, max) {
  return typeof v === 'string' && v.length >= min && v.length <= max;
}

// What every normalised document is, whatever was stored.
function assertValid(d) {
  assert.deepEqual(Object.keys(d), ['v', 'lists', 'cur', 'plans', 'plan', 'set']);
  assert.equal(d.v, 1);
  assert.ok(d.lists.length <= 60 && d.plans.length <= 60);
  for (const l of d.lists) {
    assert.deepEqual(Object.keys(l), ['id', 'name', 'items']);
    assert.ok(isText(l.id, 1, 40) && isText(l.name, 1, 80) && l.items.length <= 300);
    for (const p of l.items) assert.ok(isText(p.id, 1, 40) && isText(p.name, 1, 80), JSON.stringify(p));
  }
  for (const p of d.plans) {
    assert.deepEqual(Object.keys(p), ['id', 'name', 'segs']);
    assert.ok(isText(p.id, 1, 40) && isText(p.name, 1, 80) && p.segs.length <= 40);
    for (const s of p.segs) {
      assert.ok(isText(s.id, 1, 40) && isText(s.name, 1, 80), JSON.stringify(s));
      assert.ok(typeof s.min === 'number' && s.min >= 0.5 && s.min <= 240, JSON.stringify(s));
    }
  }
  assert.equal(d.cur, d.lists.length ? (Core.byId(d.lists, d.cur) || {}).id : '');
  assert.equal(d.plan, d.plans.length ? (Core.byId(d.plans, d.plan) || {}).id : '');
  assert.deepEqual(Object.keys(d.set), Object.keys(DEFAULTS));
  for (const [k, v] of Object.entries(d.set)) {
    assert.equal(typeof v, typeof DEFAULTS[k], k);
    if (typeof v === 'number') assert.ok(Number.isFinite(v), k);
  }
}

test('an object or array in any member takes that member\'s default', async (t) => {
  for (const [path, change] of MEMBERS) {
    await t.test(path.join('.'), () => {
      for (const json of OBJECTS) {
        const w = JSON.parse(json);
        const want = masked(Core.normalize(stored()));
        change(want, w);
        const got = Core.normalize(withMember(path, w));
        assertValid(got);
        assert.deepEqual(masked(got), want, json);
      }
    });
  }
});

test('null, true and false in any member give a valid document', async (t) => {
  for (const [path] of MEMBERS) {
    await t.test(path.join('.'), () => {
      for (const json of PRIMITIVES) assertValid(Core.normalize(withMember(path, JSON.parse(json))));
    });
  }
});

test('the whole document of the wrong kind is the blank document', () => {
  for (const json of OBJECTS) {
    const got = masked(Core.normalize(JSON.parse(json)));
    assert.deepEqual(got, masked(Core.blank()), json);
  }
});

test('the value helpers read no object or array', async (t) => {
  const cases = [
    ['clean', (w) => Core.clean(w), ''],
    ['esc', (w) => Core.esc(w), ''],
    ['str', (w) => Core.str(w, 60), ''],
    ['num', (w) => Core.num(w, 0, 100, 70), 70],
    ['planTotal of a segment length', (w) => Core.planTotal({ segs: [{ min: w }, { min: 2 }] }), 2],
    ['parseTable', (w) => Core.parseTable(w), []],
    ['analyze of a cell', (w) => Core.analyze([['שם'], [w], ['דנה']]).rows.length, 2],
    ['namesFrom of a cell', (w) => Core.namesFrom([[w], ['דנה']], { col: w }), ['דנה']]
  ];
  for (const [what, fn, want] of cases) {
    await t.test(what, () => {
      for (const json of OBJECTS) assert.deepEqual(fn(JSON.parse(json)), want, json);
    });
  }
});

test('the print page lays out a plan stored with values of the wrong kind', () => {
  const bad = JSON.parse('{"toString":1,"valueOf":1}');
  const k = Core.kitParts({ plan: { name: bad, segs: [{ name: bad, min: bad }, { name: 'סיכום', min: [3] }] } });
  assert.equal(k.title, 'מהלך שיעור - מהלך השיעור');
  assert.match(k.body, /<td>חלק<\/td><td class="c">5<\/td><td class="c"><bdi dir="ltr">0–5<\/bdi><\/td>/);
  assert.match(k.body, /<td>סיכום<\/td><td class="c">5<\/td><td class="c"><bdi dir="ltr">5–10<\/bdi><\/td>/);
});
