'use strict';
// The stage is drawn once per tick of the loop and once per event turn, however many changes
// the turn makes; the full-screen bar is written only when what it shows changes.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED } = require('./lib');
const { openStage } = require('./lib/stage');

const T0 = Date.parse('2025-03-10T06:00:00Z');
const PLAN = {
  plans: [{ id: 'p1', name: 'קצר', segs: [{ id: 's1', name: 'א', min: 0.5 }, { id: 's2', name: 'ב', min: 0.5 }] }],
  plan: 'p1',
};

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

async function open(page, data = {}) {
  await page.addInitScript(() => { window.tikoraDrawCounts = { ticks: 0, draws: 0, bars: 0, snaps: 0 }; });
  await openStage(page, host, { time: T0, data });
}

// The counts over `ms` of the page's clock, from zero.
async function countsOver(page, ms) {
  await page.evaluate(() => Object.assign(window.tikoraDrawCounts, { ticks: 0, draws: 0, bars: 0, snaps: 0 }));
  await page.clock.runFor(ms);
  return page.evaluate(() => ({ ...window.tikoraDrawCounts }));
}

// The counts made by clicking the buttons, all in one event turn.
function countsOfOneTurn(page, ids) {
  return page.evaluate(async (list) => {
    const c = window.tikoraDrawCounts;
    const from = { ...c };
    for (const id of list) document.getElementById(id).click();
    await Promise.resolve();
    return { ticks: c.ticks - from.ticks, draws: c.draws - from.draws, bars: c.bars - from.bars };
  }, ids);
}

test('each tick draws the stage once, in every mode, while its tool runs', (t) => withPage(t, async (page) => {
  await open(page, PLAN);
  const cases = [
    ['timer', ['tGo']],
    ['clock', []],
    ['watch', ['wGo', 'wLap']],
    ['noise', []],
    ['queue', []],
    ['plan', ['pGo']],
  ];
  for (const [mode, start] of cases) {
    await t.test(mode, async () => {
      await page.click(`nav.modes [data-m="${mode}"]`);
      for (const id of start) await page.click(`#${id}`);
      const c = await countsOver(page, 1000);
      assert.ok(c.ticks >= 9, `${c.ticks} ticks`);
      assert.equal(c.draws, c.ticks);
      assert.equal(c.bars, 0, 'the bar shows the same throughout');
    });
  }
}));

test('a countdown that ends and a plan that moves on draw once in that tick, the bar once', (t) => withPage(t, async (page) => {
  await open(page, PLAN);
  await page.click('#tPre [data-min="1"]');
  await page.click('#tGo');
  let c = await countsOver(page, 60500);
  assert.equal(c.draws, c.ticks);
  assert.equal(c.bars, 1, 'the end turns ⏸ into ▶');

  await page.click('nav.modes [data-m="plan"]');
  await page.click('#pGo');
  c = await countsOver(page, 30500);
  assert.equal(c.draws, c.ticks);
  // The bar's labels stay; the panel's words of pGo stay as well while the next segment runs.
  assert.equal(c.bars, 0);
  c = await countsOver(page, 30500);
  assert.equal(c.draws, c.ticks);
  assert.equal(c.bars, 1, 'the lesson ends');
}));

test('the changes of one event turn make one draw', (t) => withPage(t, async (page) => {
  await open(page, PLAN);
  const cases = [
    ['timer', ['tGo'], 1],
    ['timer', ['tPlus', 'tPlus', 'tMinus'], 0],
    ['timer', ['tGo', 'tReset', 'tGo'], 0],
    ['watch', ['wGo', 'wLap', 'wLap'], 1],
    ['plan', ['pGo', 'pSkip'], 1],
  ];
  for (const [mode, ids, bars] of cases) {
    await page.click(`nav.modes [data-m="${mode}"]`);
    const c = await countsOfOneTurn(page, ids);
    assert.deepEqual(c, { ticks: 0, draws: 1, bars }, `${mode}: ${ids.join(' ')}`);
  }
}));

// The draft holds fixed instants only: its snapshot is taken again after an action or a tool's
// own change of state, never tick after tick.
test('a running countdown takes the draft\'s snapshot after an action and at its end, never tick after tick', (t) => withPage(t, async (page) => {
  await open(page);
  await page.click('#tPre [data-min="1"]');
  await page.click('#tGo');
  await countsOver(page, 200);
  const cases = [
    ['running', null, 20000, 0],
    ['one minute added', 'tPlus', 20000, 1],
    ['paused', 'tGo', 5000, 1],
    ['going on', 'tGo', 5000, 1],
    ['the one-minute reminder', null, 20000, 1],
    ['ending', null, 60000, 1],
  ];
  for (const [what, click, ms, snaps] of cases) {
    if (click) await page.click(`#${click}`);
    const c = await countsOver(page, ms);
    assert.ok(c.ticks >= ms / 100 - 1, `${what}: ${c.ticks} ticks`);
    assert.equal(c.snaps, snaps, what);
  }
  assert.equal(await page.textContent('#tGo'), '▶ שוב', 'the countdown ended');
}));
