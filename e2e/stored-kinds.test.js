'use strict';
// A stored document holding values of the wrong kind (objects whose toString or valueOf is no
// function, arrays): the page still shows its lists, saves edits and prints the plan; and a
// document the page cannot take at all is said in red, never overwritten, never dropped quietly.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { startHost, withPage, until, ACCEPTED, toastState } = require('./lib');
const { openWith, storedWhen, queueState } = require('./fixtures/queue-page');

let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const BAD = { toString: 1, valueOf: 1 };
const DOC = {
  v: { toString: 1 },
  lists: [
    { id: 'L1', name: { toString: 1 }, items: [{ id: 'p1', name: BAD }, { id: 'p2', name: 'דנה' }, { id: 'p3', name: ['אבי'] }] },
    { id: 'L2', name: 'ה׳2', items: [{ id: 'p4', name: 'רון' }] },
  ],
  cur: { valueOf: 1 },
  plans: [{ id: 'P1', name: BAD, segs: [{ id: 's1', name: { toString: 1 }, min: { valueOf: 1 } }, { id: 's2', name: 'סיכום', min: [3] }] }],
  plan: 'P1',
  set: { vol: { valueOf: 1 }, bell: BAD, speakSec: [], lastTitle: { toString: 1 }, digits: 'sky' },
};

async function pasteList(page, names) {
  await page.click('#lImp');
  await page.locator('#impDlg').waitFor({ state: 'visible' });
  await page.fill('#imPaste', names);
  await page.click('#imGo');
}

// Stands in for the print dialog, then opens the print page at that address and reads its table.
async function printed(page, url) {
  await page.addInitScript(() => { window.print = () => {}; window.close = () => {}; });
  await page.goto(url);
  return page.evaluate(() => ({
    title: document.title,
    head: document.querySelector('.hd b').textContent,
    rows: [...document.querySelectorAll('tbody tr')].map((r) => [...r.cells].map((c) => c.textContent)),
  }));
}

function kitAddress(n) {
  return until(() => {
    const args = host.calls('chromium')[n];
    const app = args && args.find((a) => a.startsWith('--app='));
    return app && app.slice('--app='.length);
  }, 'the print window');
}

test('values of the wrong kind: the lists show, an edit is saved, the plan prints', (t) => withPage(t, async (page) => {
  await openWith(page, host, DOC);
  const s = await queueState(page);
  assert.deepEqual([s.select, s.selected], [['רשימה (1)', 'ה׳2 (1)'], 0]);
  assert.deepEqual(s.names.map((n) => n.name), ['דנה']);

  await pasteList(page, 'גלי\nנועם');
  const d = await storedWhen(host, (x) => x.lists.length === 3);
  assert.deepEqual(d.lists.map((l) => [l.name, l.items.map((p) => p.name)]), [['רשימה', ['דנה']], ['ה׳2', ['רון']], ['רשימה מאקסל', ['גלי', 'נועם']]]);
  assert.deepEqual(d.plans[0].segs.map((g) => [g.name, g.min]), [['חלק', 5], ['סיכום', 5]]);
  assert.deepEqual([d.set.vol, d.set.bell, d.set.speakSec, d.set.lastTitle, d.set.digits], [70, 'bell', 60, '', 'sky']);

  // The page's own print button, and a job that carries the wrong kinds itself.
  await page.click('nav.modes [data-m="plan"]');
  const calls = host.calls('chromium').length;
  await page.click('#pPrint');
  const fromPage = await printed(page, await kitAddress(calls));
  const res = await fetch(`${host.url}api/print`, {
    method: 'POST', headers: { 'X-Token': host.token }, body: JSON.stringify({ data: { plan: DOC.plans[0] }, parts: [] }),
  });
  assert.equal(res.status, 200);
  const fromJob = await printed(page, await kitAddress(calls + 1));
  for (const k of [fromPage, fromJob]) {
    assert.deepEqual([k.title, k.head], ['מהלך שיעור - מהלך השיעור', 'מהלך שיעור']);
    assert.deepEqual(k.rows, [['1', 'חלק', '5', '0–5'], ['2', 'סיכום', '5', '5–10']]);
  }
}));

const LOAD_FAILED = 'לא הצלחנו לקרוא את המידע השמור, ולכן השינויים לא נשמרים.';

test('a document the page cannot take: said in red, and each later edit says it was not saved', (t) => withPage(t, async (page) => {
  // Whatever fault of the page's own may yet make reading a stored document fail.
  await page.addInitScript(() => {
    let core;
    Object.defineProperty(window, 'Core', {
      configurable: true,
      get() { return core; },
      set(v) { core = v; v.normalize = () => { throw new TypeError('Cannot convert object to primitive value'); }; },
    });
  });
  const stored = { ...DOC, lists: [{ id: 'L1', name: 'ה׳1', items: [{ id: 'p1', name: 'דנה' }] }] };
  await openWith(page, host, stored);
  const file = path.join(host.configDir, 'data.json');
  const before = fs.readFileSync(file, 'utf8');
  await until(async () => (await toastState(page)).text === LOAD_FAILED, 'the red notice');
  assert.equal((await toastState(page)).bad, true);

  await page.evaluate(() => { document.getElementById('toast').hidden = true; });
  await pasteList(page, 'גלי');
  await until(async () => (await toastState(page)).text === 'השמירה לא הצליחה: ' + LOAD_FAILED, 'the failed save');
  assert.equal((await toastState(page)).bad, true);
  assert.equal(fs.readFileSync(file, 'utf8'), before);
}));
