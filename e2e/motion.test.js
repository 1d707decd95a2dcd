'use strict';
// Between seconds the page costs almost nothing: on the real clock, with the loop's worker, a
// running tool's bars move without starting a transition each tick, and the page lays itself
// out only when text changes (each second; each tenth for the stopwatch).
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, sleep, ACCEPTED } = require('./lib');
const { openStage } = require('./lib/stage');
const { list } = require('./fixtures/queue-page');

const SECONDS = 3;
const DOC = {
  plans: [{ id: 'p1', name: 'קצר', segs: [{ id: 's1', name: 'א', min: 0.5 }, { id: 's2', name: 'ב', min: 0.5 }] }],
  plan: 'p1',
  lists: [list('ה1', ['נועה', 'איתי'])],
  set: { speakSec: 60 },
};

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

// Transitions started (transitionrun, which comes even before a delay) and layouts made over
// SECONDS of the real clock.
async function motionOver(page, cdp) {
  const layouts = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'LayoutCount').value;
  await page.evaluate(() => { window.__transitions = []; });
  const from = await layouts();
  await sleep(SECONDS * 1000);
  const made = (await layouts()) - from;
  const transitions = await page.evaluate(() => window.__transitions.slice());
  return { layouts: made, transitions };
}

// [mode, buttons that start it, layouts a second at most]: a second's digits, or ten tenths.
const CASES = [
  ['timer', ['#tPre [data-min="1"]', '#tGo'], 2],
  ['clock', [], 2],
  ['watch', ['#wGo'], 12],
  ['plan', ['#pGo'], 2],
  ['queue', ['#qNames button', '#qNext'], 2],
];

test('a running tool starts no transition tick after tick and lays out only when its text changes', (t) => withPage(t, async (page) => {
  await page.addInitScript(() => {
    window.__transitions = [];
    document.addEventListener('transitionrun', (e) => {
      window.__transitions.push(`${e.target.id || e.target.className || e.target.tagName} ${e.propertyName}`);
    }, true);
  });
  await openStage(page, host, { worker: true, data: DOC });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  for (const [mode, start, perSecond] of CASES) {
    await t.test(mode, async () => {
      await page.click(`nav.modes [data-m="${mode}"]`);
      for (const sel of start) await page.locator(sel).first().click();
      // The clicks' own hover and focus styles settle first.
      await page.mouse.move(0, 0);
      await sleep(500);
      const m = await motionOver(page, cdp);
      assert.ok(m.transitions.length <= 2, `${m.transitions.length} transitions in ${SECONDS} s: ${m.transitions.slice(0, 5).join(', ')}`);
      assert.ok(m.layouts <= perSecond * SECONDS + 1, `${m.layouts} layouts in ${SECONDS} s`);
    });
  }
}));

// The style invalidations the browser records over `ms`, as "reason element" texts.
async function invalidationsOver(cdp, ms) {
  const events = [];
  const collect = (d) => events.push(...d.value);
  cdp.on('Tracing.dataCollected', collect);
  const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
  await cdp.send('Tracing.start', {
    traceConfig: { includedCategories: ['disabled-by-default-devtools.timeline.invalidationTracking'] },
    transferMode: 'ReportEvents',
  });
  await sleep(ms);
  await cdp.send('Tracing.end');
  await done;
  cdp.off('Tracing.dataCollected', collect);
  return events.filter((e) => e.name === 'StyleRecalcInvalidationTracking')
    .map((e) => `${e.args.data.reason} ${e.args.data.nodeName}`);
}

// A rule with :has() on the root or the body makes every text written anywhere restyle them:
// ten times a second for the stopwatch's digits.
test('the digits\' new text restyles nothing through :has()', (t) => withPage(t, async (page) => {
  await openStage(page, host, { worker: true, data: DOC });
  await page.click('nav.modes [data-m="watch"]');
  await page.click('#wGo');
  await page.mouse.move(0, 0);
  await sleep(500);
  const cdp = await page.context().newCDPSession(page);
  const has = (await invalidationsOver(cdp, 1500)).filter((r) => r.includes(':has('));
  assert.deepEqual([...new Set(has)], []);
  assert.equal((await page.textContent('#wGo')).includes('⏸'), true, 'the stopwatch ran');
}));
