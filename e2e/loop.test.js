'use strict';
// The page's loop: driven by a worker's timer together with the alive ping, one step at once
// when the page comes back into view, each step on its own, and draws that write only changes.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED, until } = require('./lib');
const { openStage, tones, look } = require('./lib/stage');

const T0 = Date.parse('2025-03-10T06:00:00Z');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

test('a worker keeps the loop and the alive ping going while the page\'s own timers stand still', (t) => withPage(t, async (page) => {
  const pings = [];
  page.on('request', (r) => { if (r.url().endsWith('/alive')) pings.push(Date.now()); });
  await openStage(page, host, { time: T0, worker: true });
  await page.click('nav.modes [data-m="watch"]');
  await page.click('#wGo');
  // The page's clock moves, but no timer of the page fires: only the worker wakes the loop.
  await page.clock.setSystemTime(T0 + 2000);
  await until(async () => (await look(page, ['wvDig'])).wvDig.text === '00:02.00', 'a step of the loop');
  await until(() => pings.length >= 1, 'an alive ping', 8000);
}));

test('back in view the stage is brought up to date at once', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  await page.click('nav.modes [data-m="watch"]');
  await page.click('#wGo');
  await page.clock.setSystemTime(T0 + 3000);
  assert.equal((await look(page, ['wvDig'])).wvDig.text, '00:00.00');
  await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
  assert.equal((await look(page, ['wvDig'])).wvDig.text, '00:03.00');
}));

test('a tool that fails in every draw does not stop the countdown, its sounds or the other draws', (t) => withPage(t, async (page, log) => {
  await openStage(page, host, { time: T0 });
  await page.click('#tPre [data-min="1"]');
  await page.click('#tGo');
  await page.click('nav.modes [data-m="clock"]');
  await page.evaluate(() => document.getElementById('cvTitle').remove());
  await page.clock.runFor(60100);
  assert.equal((await tones(page)).length, 9);
  assert.ok(log.some((l) => l.startsWith('[error]')), 'the error reaches the console');
  await page.click('nav.modes [data-m="timer"]');
  assert.equal((await look(page, ['vDig'])).vDig.cls, 'dig end flash');
}));

// Text and structure changes on the stage while the page's clock runs for `ms`, by element id.
async function changes(page, ms) {
  await page.evaluate(() => {
    window.__muts = [];
    window.__obs = new MutationObserver((list) => {
      for (const m of list) {
        if (m.type === 'attributes' && m.attributeName === 'style') continue;
        const el = m.target.nodeType === 1 ? m.target : m.target.parentElement;
        window.__muts.push(`${el.closest('[id]').id} ${m.type}${m.attributeName ? ` ${m.attributeName}` : ''}`);
      }
    });
    window.__obs.observe(document.getElementById('stage'), { subtree: true, childList: true, characterData: true, attributes: true });
  });
  await page.clock.runFor(ms);
  return page.evaluate(() => {
    window.__obs.disconnect();
    return [...new Set(window.__muts)].map((k) => [k, window.__muts.filter((x) => x === k).length]);
  });
}

test('screen readers: the moving digits are not announced, and a draw writes only what changed', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  assert.equal(await page.getAttribute('#stage', 'aria-live'), 'polite');
  for (const id of ['vDig', 'cvTime', 'wvDig']) assert.equal(await page.getAttribute(`#${id}`, 'aria-live'), 'off', id);
  assert.deepEqual(await changes(page, 2000), [], 'a ready timer');
  await page.click('#tGo');
  await page.clock.runFor(250);
  assert.deepEqual(await changes(page, 1000), [['vDig childList', 1]], 'a running timer, one second');
  await page.click('nav.modes [data-m="clock"]');
  await page.clock.runFor(250);
  assert.deepEqual(await changes(page, 1000), [['cvTime childList', 1]], 'the clock, one second');
  await page.click('nav.modes [data-m="watch"]');
  assert.deepEqual(await changes(page, 1000), [], 'a stopwatch at zero');
}));
