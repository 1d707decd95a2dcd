'use strict';
// Running a lesson plan on Playwright's clock: segment by segment, pause and continue, skipping,
// stopping, the digits' colours, the strip, and the sounds and banner at each end.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, ACCEPTED } = require('./lib');
const { docOf, planOf, openPlan, view, sounds, MIN, DEMO } = require('./lib/plan');
const { tones, fills, nearFill } = require('./lib/stage');

let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const banner = (page) => page.evaluate(() => {
  const w = document.getElementById('warnbox');
  return w.hidden ? '' : w.textContent;
});
test('the demo plan runs segment by segment, with one strike at each change and three at the end', (t) => withPage(t, async (page) => {
  await openPlan(page, host);
  assert.deepEqual(await view(page).then((v) => [v.step, v.name, v.dig, v.next, v.go, v.tot, v.cur]),
    ['שיעור לדוגמה · 40 דקות', DEMO[0], '05:00', `הבא: ${DEMO[1]} (15 דק׳)`, '▶ התחלת השיעור', 'סה״כ 40 דקות', -1]);

  await page.click('#pGo');
  let v = await view(page);
  assert.deepEqual([v.step, v.name, v.dig, v.next, v.go, v.cur, v.look], ['חלק 1 מתוך 4', DEMO[0], '05:00', `הבא: ${DEMO[1]} (15 דק׳)`, '⏸ השהיה', 0, '']);
  // Rounded up: the first whole second still shows the full length.
  await page.clock.runFor(998);
  assert.equal((await view(page)).dig, '05:00');
  // ... except within a millisecond of a whole second.
  await page.clock.runFor(1);
  assert.equal((await view(page)).dig, '04:59');

  await page.clock.runFor(5 * MIN - 999 + 100);
  v = await view(page);
  assert.deepEqual([v.step, v.name, v.dig, v.next, v.cur, v.done], ['חלק 2 מתוך 4', DEMO[1], '15:00', `הבא: ${DEMO[2]} (15 דק׳)`, 1, 1]);
  assert.deepEqual(await sounds(page), { bells: 1, dings: 0 });
  assert.equal(await banner(page), '');

  await page.clock.runFor(15 * MIN + 100);
  assert.deepEqual(await view(page).then((x) => [x.step, x.dig]), ['חלק 3 מתוך 4', '15:00']);
  await page.clock.runFor(15 * MIN + 100);
  v = await view(page);
  assert.deepEqual([v.step, v.name, v.dig, v.next], ['חלק 4 מתוך 4', DEMO[3], '05:00', 'החלק האחרון']);
  assert.deepEqual(await sounds(page), { bells: 3, dings: 0 });

  await page.clock.runFor(5 * MIN + 100);
  v = await view(page);
  assert.deepEqual([v.step, v.name, v.dig, v.go, v.cur, v.done], ['שיעור לדוגמה · 40 דקות', DEMO[0], '05:00', '▶ התחלת השיעור', -1, 0]);
  assert.deepEqual(await sounds(page), { bells: 6, dings: 0 });
  assert.equal(await banner(page), '✓ השיעור הסתיים');
}));

test('a tick that comes late starts the next segment with its whole length', (t) => withPage(t, async (page) => {
  await openPlan(page, host);
  await page.click('#pGo');
  // A busy window: the clock jumps 40 s past the end with no tick in between.
  await page.clock.fastForward(5 * MIN + 40000);
  assert.deepEqual(await view(page).then((v) => [v.step, v.dig]), ['חלק 2 מתוך 4', '15:00']);
  await page.clock.runFor(15 * MIN - 100);
  assert.equal((await view(page)).step, 'חלק 2 מתוך 4');
}));

test('pausing freezes the digits, continuing goes on from there; the stop button stops quietly', (t) => withPage(t, async (page) => {
  await openPlan(page, host);
  // Stop does nothing while nothing runs.
  await page.click('#pStop');
  assert.equal((await view(page)).go, '▶ התחלת השיעור');

  await page.click('#pGo');
  await page.clock.runFor(61000);
  await page.click('#pGo');
  let v = await view(page);
  assert.deepEqual([v.step, v.dig, v.go], ['חלק 1 מתוך 4 · ⏸ בהשהיה', '03:59', '▶ המשך']);
  await page.clock.runFor(10 * MIN);
  assert.equal((await view(page)).dig, '03:59');
  await page.click('#pGo');
  await page.clock.runFor(1000);
  v = await view(page);
  assert.deepEqual([v.step, v.dig, v.go], ['חלק 1 מתוך 4', '03:58', '⏸ השהיה']);

  await page.click('#pStop');
  v = await view(page);
  assert.deepEqual([v.step, v.dig, v.go, v.cur], ['שיעור לדוגמה · 40 דקות', '05:00', '▶ התחלת השיעור', -1]);
  await page.clock.runFor(10 * MIN);
  assert.deepEqual(await sounds(page), { bells: 0, dings: 0 });
  assert.equal(await banner(page), '');
}));

test('skipping: nothing while stopped, the next segment whole and running even from a pause, the end from the last', (t) => withPage(t, async (page) => {
  await openPlan(page, host);
  await page.click('#pSkip');
  assert.equal((await view(page)).go, '▶ התחלת השיעור');
  assert.deepEqual(await sounds(page), { bells: 0, dings: 0 });

  await page.click('#pGo');
  await page.clock.runFor(2 * MIN);
  await page.click('#pGo');
  await page.click('#pSkip');
  let v = await view(page);
  assert.deepEqual([v.step, v.dig, v.go, v.cur], ['חלק 2 מתוך 4', '15:00', '⏸ השהיה', 1]);
  await page.clock.runFor(1000);
  assert.equal((await view(page)).dig, '14:59');
  assert.deepEqual(await sounds(page), { bells: 0, dings: 1 });

  await page.click('#pSkip');
  await page.click('#pSkip');
  assert.equal((await view(page)).step, 'חלק 4 מתוך 4');
  await page.click('#pSkip');
  v = await view(page);
  assert.deepEqual([v.step, v.go], ['שיעור לדוגמה · 40 דקות', '▶ התחלת השיעור']);
  assert.deepEqual(await sounds(page), { bells: 3, dings: 3 });
  assert.equal(await banner(page), '✓ השיעור הסתיים');
}));

test('colours: yellow in the last fifth, red in the last minute, only while running', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('צבעים', [['עשר', 10], ['חמש', 5], ['שתיים וחצי', 2.5]])]) });
  let v = await view(page);
  assert.deepEqual([v.dig, v.look, v.tot], ['10:00', '', 'סה״כ 17.5 דקות']);
  await page.click('#pGo');
  // [ms since the segment's start, digits, look]
  const cases = [
    [['עשר', 0], [8 * MIN - 1000, '02:01', ''], [8 * MIN, '02:00', 'warn'], [9 * MIN - 1000, '01:01', 'warn'], [9 * MIN, '01:00', 'end'], [10 * MIN - 1000, '00:01', 'end']],
    [['חמש', 10 * MIN + 100], [4 * MIN - 1000, '01:01', ''], [4 * MIN, '01:00', 'end']],
    [['שתיים וחצי', 15 * MIN + 200], [0, '02:30', ''], [90000, '01:00', 'end']],
  ];
  let at = 0;
  for (const [[name, start], ...marks] of cases) {
    for (const [ms, dig, look] of marks) {
      await page.clock.runFor(start + ms - at);
      at = start + ms;
      v = await view(page);
      assert.deepEqual([v.name, v.dig, v.look], [name, dig, look], `${name} at ${ms} ms`);
    }
  }
  // A pause keeps the look; stopping drops it.
  await page.click('#pGo');
  assert.equal((await view(page)).look, 'end');
  await page.click('#pStop');
  assert.deepEqual(await view(page).then((x) => [x.dig, x.look]), ['10:00', '']);
}));

test('the strip: blocks sized by minutes in running order from the right, done ones filled, the current one growing', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('רצועה', [['א', 10], ['ב', 5], ['ג', 5]])]) });
  const boxes = () => page.evaluate(() => [...document.getElementById('pvSegs').children].map((b) => {
    const r = b.getBoundingClientRect();
    const f = b.firstElementChild.getBoundingClientRect();
    return { x: r.x, w: r.width, fillX: f.x, fillW: f.width, bg: getComputedStyle(b).backgroundColor };
  }));
  let b = await boxes();
  assert.equal(b.length, 3);
  assert.ok(b[0].x > b[1].x && b[1].x > b[2].x, 'the first block stands at the right');
  assert.ok(Math.abs(b[0].w / b[1].w - 2) < 0.05, `widths follow the minutes: ${b[0].w} / ${b[1].w}`);
  assert.ok(Math.abs(b[1].w - b[2].w) < 1);
  assert.deepEqual((await view(page)).fill, [0, 0, 0]);

  await page.click('#pGo');
  await page.clock.runFor(5 * MIN);
  const stripIs = async (want) => {
    const f = await fills(page, '#pvSegs b');
    assert.ok(f.every((x, i) => nearFill(x, want[i])), JSON.stringify(f));
  };
  await stripIs([50, 0, 0]);
  b = await boxes();
  // The fill grows from the block's left edge.
  assert.ok(Math.abs(b[0].fillX - b[0].x) < 1 && Math.abs(b[0].fillW - b[0].w / 2) < 1.5, JSON.stringify(b[0]));

  await page.clock.runFor(5 * MIN + 100 + 2.5 * MIN);
  const v = await view(page);
  assert.equal(v.done, 1);
  await stripIs([0, 50, 0]);
  b = await boxes();
  assert.equal(b[0].bg, 'rgba(240, 192, 79, 0.55)');
  // Without motion, so the fill's width is read where it stands, not on its way.
}, { reducedMotion: 'reduce' }));

test('a change of mode does not stop the plan; the end sound is the one chosen in the settings', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: { ...docOf([]), set: { bell: 'gong' } } });
  await page.click('#pGo');
  await page.click('[data-m="timer"]');
  await page.clock.runFor(5 * MIN + 100);
  assert.deepEqual((await tones(page)).map((x) => x.f), [196, 294, 392]);
  assert.deepEqual(await view(page).then((v) => [v.step, v.dig]), ['חלק 2 מתוך 4', '15:00']);
}));
