'use strict';
// The first-run terms: shown until accepted, stored for real in prefs.json, never shown again;
// and a start whose state request fails.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { withHost, withPage, useSite, openMain, until, shown } = require('./lib');

useSite();

const newsCheck = (page) => page.waitForRequest((r) => new URL(r.url()).pathname === '/api/news');

test('first run: the terms must be ticked and accepted once, and stay accepted', (t) => withHost({}, (host) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.locator('#about').waitFor({ state: 'visible' });
  assert.equal(await shown(page, 'firstRun'), true);
  assert.equal(await shown(page, 'aboutX'), false);
  assert.match(await page.textContent('#aboutText'), /^טיקורה: טיימר גדול/);
  assert.equal(await page.isDisabled('#startBtn'), true);

  // Nothing else closes it: not Escape, not the backdrop. Escape hides a toast instead.
  await page.keyboard.press('Escape');
  await page.mouse.click(8, 8);
  assert.equal(await shown(page, 'about'), true);
  await page.evaluate(() => Base.toast('שלום'));
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'toast'), false);
  assert.equal(await shown(page, 'about'), true);

  for (const [tick, disabled] of [[true, false], [false, true], [true, false]]) {
    await page.setChecked('#agree', tick);
    assert.equal(await page.isDisabled('#startBtn'), disabled, `ticked ${tick}`);
  }
  const before = host.prefs();
  assert.ok(!before || before.accepted !== true);
  const accept = page.waitForRequest((r) => r.url().endsWith('/api/accept'));
  await page.click('#startBtn');
  assert.equal((await accept).postData(), '{}');
  assert.equal(await shown(page, 'about'), false);
  await until(() => host.prefs() && host.prefs().accepted === true, 'prefs.json to record the acceptance');

  // Opened again from the top bar, the box has its X and no terms.
  await page.click('#aboutBtn');
  assert.equal(await shown(page, 'firstRun'), false);
  assert.equal(await shown(page, 'aboutX'), true);

  // After a reload the state says accepted: by the time the quiet check runs, no box came up.
  const check = newsCheck(page);
  await openMain(page, host);
  await check;
  assert.equal(await shown(page, 'about'), false);
})));

test('first run: the page\'s ready hook runs once the terms are accepted', (t) => withHost({}, (host) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.locator('#about').waitFor({ state: 'visible' });
  // A second start wires the button anew with this hook.
  await page.evaluate(() => {
    window.done = 0;
    return Base.start('אחר', { firstRunDone: () => { window.done += 1; } });
  });
  assert.equal(await page.textContent('#aboutText'), 'אחר');
  await page.check('#agree');
  await page.click('#startBtn');
  assert.equal(await page.evaluate(() => window.done), 1);
  assert.equal(await shown(page, 'about'), false);
})));

test('a failed state request: a red toast, no terms and no checks, the alive ping goes on', (t) => withHost({}, (host) => withPage(t, async (page) => {
  const seen = [];
  page.on('request', (r) => seen.push({ path: new URL(r.url()).pathname, token: r.headers()['x-token'] }));
  await page.route('**/api/state', (route) => route.fulfill({
    status: 400, contentType: 'application/json', body: JSON.stringify({ error: 'לא הצלחנו לקרוא את הנתונים' }),
  }));
  // The page's clock stands still from its first moment. Without workers the ping runs on the
  // page's own timers, which that clock drives.
  await page.addInitScript(() => { window.Worker = undefined; });
  await page.clock.install({ time: new Date('2025-03-10T08:00:00Z') });
  await page.clock.pauseAt(new Date('2025-03-10T08:00:01Z'));
  await page.goto(host.url);
  await page.locator('#toast').waitFor({ state: 'visible' });
  assert.equal(await page.textContent('#toastText'), 'לא הצלחנו לקרוא את הנתונים');
  assert.equal(await page.evaluate(() => document.getElementById('toast').classList.contains('bad')), true);
  const pings = () => seen.filter((r) => r.path === '/alive');
  await page.clock.runFor(4999);
  assert.equal(pings().length, 0);
  await page.clock.runFor(1);
  await until(() => pings().length === 1, 'an alive ping');
  await page.clock.runFor(5000);
  await until(() => pings().length === 2, 'a second alive ping');
  // The ping carries no token.
  assert.deepEqual(pings().map((r) => r.token), [undefined, undefined]);
  assert.equal(seen.some((r) => r.path === '/api/news'), false);
  assert.equal(await shown(page, 'about'), false);
})));
