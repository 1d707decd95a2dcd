'use strict';
// The main page's layout: the stage's type follows the stage box, the panels stand above the
// stage in a narrow window, and axe-core finds nothing serious in the stage's modes.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED } = require('./lib');
const { openStage, settled } = require('./lib/stage');
const { axe } = require('./lib/axe');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const box = (page, sel) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height), bottom: Math.round(r.bottom) };
}, sel);
const about = (actual, want) => assert.ok(Math.abs(actual - want) <= 2, `${actual} is not about ${want}`);
const digits = (page, id) => page.evaluate((i) => parseFloat(getComputedStyle(document.getElementById(i)).fontSize), id);

test('the big digits follow the stage box: height-bound on 1000 × 500 and for the timer on 1600 × 1000, width-bound for the stopwatch there', (t) => withPage(t, async (page) => {
  await openStage(page, host);
  await page.evaluate(() => Object.assign(document.getElementById('stage').style, { width: '1000px', height: '500px' }));
  await settled(page);
  const stage = await box(page, '#stage');
  assert.deepEqual([stage.w, stage.h], [1000, 500]);
  // The stage's box inside its 1 px border: 998 × 498.
  about(await digits(page, 'vDig'), 210);
  await page.evaluate(() => Object.assign(document.getElementById('stage').style, { width: '1600px', height: '1000px' }));
  await settled(page);
  // "10:00" measured fits the width with room to spare: bound by 42 % of the height.
  about(await digits(page, 'vDig'), 419);
  // "00:00.00" is bound by 86 % of the width, as measured.
  await page.click('nav.modes [data-m="watch"]');
  await settled(page);
  const width = await page.evaluate(() => { const r = document.createRange(); r.selectNodeContents(document.getElementById('wvDig')); return r.getBoundingClientRect().width; });
  assert.ok(Math.abs(width - 0.86 * 1598) < 0.01 * 1598, `${width}`);
}, { viewport: { width: 1447, height: 750 } }));

test('in a window 1000 px wide the stage stands above the panels', (t) => withPage(t, async (page) => {
  await openStage(page, host);
  for (const m of ['timer', 'clock', 'watch']) {
    await page.click(`nav.modes [data-m="${m}"]`);
    const side = await box(page, '.side');
    const stage = await box(page, '#stage');
    assert.ok(stage.bottom <= side.y, `${m}: stage ${stage.bottom}, panels ${side.y}`);
    assert.equal(stage.h, 496, '62 % of the window height');
  }
}, { viewport: { width: 1000, height: 800 } }));

test('accessibility: no serious or critical findings in the timer, clock and stopwatch, nor in the settings', (t) => withPage(t, async (page) => {
  await openStage(page, host);
  for (const m of ['timer', 'clock', 'watch']) {
    await page.click(`nav.modes [data-m="${m}"]`);
    assert.deepEqual(await axe(page), [], m);
  }
  await page.click('nav.modes [data-m="timer"]');
  await page.click('#tGo');
  await page.click('#setBtn');
  await page.locator('#setDlg').waitFor({ state: 'visible' });
  assert.deepEqual(await axe(page), [], 'settings');
}, { reducedMotion: 'reduce' }));
