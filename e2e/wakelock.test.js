'use strict';
// The screen wake lock: held while a countdown, the stopwatch, the noise light, a lesson plan
// or a speaker's time runs, released when nothing does, taken again when the page is shown
// again; refusals are silent.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, until, ACCEPTED } = require('./lib');
const { openStage } = require('./lib/stage');
const { fakeMic, fakeWakeLock, toast } = require('./lib/stubs');
const { classDoc, tap } = require('./fixtures/queue-page');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

async function open(page, data = {}) {
  await page.addInitScript(fakeMic);
  await page.addInitScript(fakeWakeLock);
  // The page's visibility as the test sets it (window.__hidden).
  await page.addInitScript(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (window.__hidden ? 'hidden' : 'visible') });
  });
  await openStage(page, host, { time: '2025-03-10T08:00:00Z', audio: false, data });
}

// Requests made, locks held (granted and not released).
function lock(page) {
  return page.evaluate(() => ({
    requests: window.__wl.requests,
    held: window.__wl.locks.filter((l) => !l.released).length,
    type: [...new Set(window.__wl.locks.map((l) => l.type))],
  }));
}

const held = (page, n) => until(async () => (await lock(page)).held === n, `${n} lock(s) held`);

test('held while any tool runs, one lock for all, released when the last stops', (t) => withPage(t, async (page) => {
  await open(page);
  await page.clock.runFor(2000);
  assert.deepEqual(await lock(page), { requests: 0, held: 0, type: [] });
  const tools = [
    ['timer', '#tGo'],
    ['watch', '#wGo'],
    ['noise', '#nGo'],
  ];
  for (const [m, button] of tools) {
    await page.click(`nav.modes [data-m="${m}"]`);
    await page.click(button);
    await held(page, 1);
  }
  assert.deepEqual(await lock(page), { requests: 1, held: 1, type: ['screen'] });
  for (const [m, button] of tools) {
    assert.equal((await lock(page)).held, 1, `${m} still running`);
    await page.click(`nav.modes [data-m="${m}"]`);
    await page.click(button);
  }
  await held(page, 0);
  // Each tool alone takes it again.
  for (const [m, button] of tools) {
    await page.click(`nav.modes [data-m="${m}"]`);
    await page.click(button);
    await held(page, 1);
    await page.click(button);
    await held(page, 0);
  }
  assert.equal((await lock(page)).requests, 4);
}));

test('held while a lesson plan runs and not while it is paused, and while a speaker\'s time runs', (t) => withPage(t, async (page) => {
  await open(page, { ...classDoc(), set: { speakSec: 30 } });
  await page.click('nav.modes [data-m="plan"]');
  for (const [button, n] of [['#pGo', 1], ['#pGo', 0], ['#pGo', 1], ['#pStop', 0], ['#pGo', 1]]) {
    await page.click(button);
    await held(page, n);
  }
  // The plan's two half-minute segments run out by themselves.
  await page.clock.runFor(61000);
  await held(page, 0);
  await page.click('nav.modes [data-m="queue"]');
  await tap(page, 0);
  await tap(page, 1);
  await page.click('#qNext');
  await held(page, 1);
  // The speaker's time is up: the name stays on the stage, the screen may sleep.
  await page.clock.runFor(31000);
  await held(page, 0);
  await page.click('#qNext');
  await held(page, 1);
  // Nobody left in line: the speaker steps down.
  await page.click('#qNext');
  await page.clock.runFor(1000);
  await held(page, 0);
  assert.equal((await lock(page)).requests, 5);
}));

test('a countdown that ends by itself lets the screen sleep again', (t) => withPage(t, async (page) => {
  await open(page);
  await page.fill('#tMin', '0');
  await page.fill('#tSec', '5');
  await page.press('#tSec', 'Tab');
  await page.click('#tGo');
  await held(page, 1);
  await page.clock.runFor(5000);
  await page.clock.runFor(1000);
  await held(page, 0);
}));

test('hidden, the lock is gone; shown again while a tool runs, it is taken again', (t) => withPage(t, async (page) => {
  await open(page);
  await page.click('nav.modes [data-m="watch"]');
  await page.click('#wGo');
  await held(page, 1);
  // The browser releases the lock of a hidden page by itself.
  await page.evaluate(() => {
    window.__hidden = true;
    window.__wl.locks.forEach((l) => l.release());
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.clock.runFor(3000);
  assert.deepEqual(await lock(page), { requests: 1, held: 0, type: ['screen'] });
  await page.evaluate(() => {
    window.__hidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await held(page, 1);
  assert.equal((await lock(page)).requests, 2);
}));

test('a refused lock is silent and not asked for again until a tool starts anew; no wake lock at all is fine', (t) => withPage(t, async (page, log) => {
  await open(page);
  await page.evaluate(() => { window.__wl.refuse = true; });
  await page.click('#tGo');
  await until(async () => (await lock(page)).requests === 1, 'the request');
  await page.clock.runFor(5000);
  assert.deepEqual(await lock(page), { requests: 1, held: 0, type: [] });
  assert.equal(await toast(page), null);
  await page.click('#tGo');
  await page.evaluate(() => { window.__wl.refuse = false; });
  await page.click('#tGo');
  await held(page, 1);
  await page.click('#tGo');
  await held(page, 0);
  // A browser without the interface.
  await page.evaluate(() => { Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: undefined }); });
  await page.click('#tGo');
  await page.clock.runFor(3000);
  assert.deepEqual(log.filter((l) => l.startsWith('[pageerror]') || l.startsWith('[error]')), []);
}));
