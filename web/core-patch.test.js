'use strict';
// Core.docPatch and Core.applyPatch: one window's change carried over to a document another
// window stored meanwhile.
const test = require('node:test');
const assert = require('node:assert/strict');
const Core = require('./core.js');

function base() {
  return Core.normalize({
    lists: [{ id: 'l1', name: 'ד׳1', items: [{ id: 'k1', name: 'נועה' }] }],
    cur: 'l1',
    plans: [{ id: 'p1', name: 'שיעור', segs: [{ id: 's1', name: 'פתיחה', min: 5 }] }],
    plan: 'p1'
  });
}

// Each case: what this window did, what the other stored meanwhile, and what the merge holds.
const CASES = [
  ['a new list survives a changed setting', (d) => d.lists.push(Core.list({ id: 'l2', name: 'ה׳2' })),
    (d) => { d.set.vol = 20; },
    (m) => { assert.deepEqual(m.lists.map((l) => l.id), ['l1', 'l2']); assert.equal(m.set.vol, 20); }],
  ['a changed setting survives a new list', (d) => { d.set.digits = 'gold'; },
    (d) => d.lists.push(Core.list({ id: 'l3', name: 'ו׳' })),
    (m) => { assert.equal(m.set.digits, 'gold'); assert.deepEqual(m.lists.map((l) => l.id), ['l1', 'l3']); }],
  ['a rename and a new pupil in the same list both stay', (d) => { d.lists[0].name = 'ד׳ כחול'; },
    (d) => d.lists[0].items.push(Core.person({ id: 'k2', name: 'איתי' })),
    (m) => { assert.equal(m.lists[0].name, 'ד׳ כחול'); assert.equal(m.lists[0].items.length, 2); }],
  ['a new plan keeps its place and the selection', (d) => { d.plans.push(Core.plan({ id: 'p2', name: 'חדש' })); d.plan = 'p2'; },
    (d) => { d.plans[0].name = 'שיעור א'; },
    (m) => { assert.deepEqual(m.plans.map((p) => p.name), ['שיעור א', 'חדש']); assert.equal(m.plan, 'p2'); }],
  ['a removed list stays removed and the selection moves on', (d) => { d.lists.splice(0, 1); d.cur = ''; },
    (d) => d.lists.push(Core.list({ id: 'l4', name: 'ז׳' })),
    (m) => { assert.deepEqual(m.lists.map((l) => l.id), ['l4']); assert.equal(m.cur, 'l4'); }],
  ['an edit of a list removed elsewhere does not bring it back', (d) => { d.lists[0].name = 'שם'; },
    (d) => { d.lists.splice(0, 1); },
    (m) => assert.deepEqual(m.lists, [])],
  ['the other window\'s change of the same setting gives way to this one', (d) => { d.set.vol = 90; },
    (d) => { d.set.vol = 10; d.set.sound = false; },
    (m) => { assert.equal(m.set.vol, 90); assert.equal(m.set.sound, false); }]
];

test('one window\'s change is carried over to a newer document', async (t) => {
  for (const [name, mine, theirs, check] of CASES) {
    await t.test(name, () => {
      const a = base();
      const edited = base();
      mine(edited);
      const other = base();
      theirs(other);
      const patch = Core.docPatch(a, edited);
      assert.ok(patch, 'the change is seen');
      check(Core.applyPatch(JSON.parse(JSON.stringify(other)), JSON.parse(JSON.stringify(patch))));
    });
  }
});

test('no change gives no patch, and applying none leaves the document as it is', () => {
  assert.equal(Core.docPatch(base(), base()), null);
  assert.deepEqual(Core.applyPatch(base(), null), base());
});
