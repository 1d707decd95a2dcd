'use strict';
// The clock and the stopwatch on Playwright's clock.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED } = require('./lib');
const { openStage, look } = require('./lib/stage');

const CTX = { timezoneId: 'Asia/Jerusalem' };

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const clockView = (page) => page.evaluate(() => ({
  time: document.getElementById('cvTime').innerHTML,
  day: document.getElementById('cvDay').textContent,
  date: document.getElementById('cvDate').textContent,
  title: document.getElementById('cvTitle').textContent,
  titleShown: !document.getElementById('cvTitle').hidden,
}));

test('the clock: seconds on and off, kept after a reload; the title is not', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: Date.parse('2025-03-10T08:05:07Z') });
  await page.click('nav.modes [data-m="clock"]');
  let c = await clockView(page);
  assert.equal(c.time, '10:05<small>:07</small>');
  assert.deepEqual([c.day, c.date, c.titleShown], ['יום שני · י׳ אדר תשפ״ה', '10.3.2025', false]);
  await page.clock.runFor(1000);
  assert.equal((await clockView(page)).time, '10:05<small>:08</small>');
  await page.fill('#cTitle', ' בוקר   טוב <i>כיתה</i> ');
  c = await clockView(page);
  assert.deepEqual([c.title, c.titleShown], ['בוקר טוב <i>כיתה</i>', true]);
  assert.equal(await page.evaluate(() => document.querySelector('#cvTitle i')), null);
  await page.uncheck('#cSecs');
  assert.equal((await clockView(page)).time, '10:05');
  const saved = page.waitForResponse((r) => r.url().endsWith('/api/data'));
  await page.clock.runFor(500);
  assert.equal((await (await saved).request().postDataJSON()).set.secs, false);
  await page.reload();
  await page.evaluate(() => window.__loaded);
  await page.click('nav.modes [data-m="clock"]');
  c = await clockView(page);
  assert.equal(await page.isChecked('#cSecs'), false);
  assert.match(c.time, /^\d\d:\d\d$/);
  assert.deepEqual([await page.inputValue('#cTitle'), c.titleShown], ['', false]);
  // The digits take the chosen colour.
  assert.equal(await page.evaluate(() => document.getElementById('cvTime').style.getPropertyValue('--dc')), '#ffffff');
}, CTX));

test('the clock across midnight: the day, the Hebrew and the Gregorian date change on time', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: Date.parse('2025-03-10T21:59:59Z') });
  await page.click('nav.modes [data-m="clock"]');
  assert.deepEqual(await clockView(page), {
    time: '23:59<small>:59</small>', day: 'יום שני · י׳ אדר תשפ״ה', date: '10.3.2025', title: '', titleShown: false,
  });
  await page.clock.runFor(1000);
  assert.deepEqual(await clockView(page), {
    time: '00:00<small>:00</small>', day: 'יום שלישי · י״א אדר תשפ״ה', date: '11.3.2025', title: '', titleShown: false,
  });
}, CTX));

const watch = (page) => page.evaluate(() => ({
  dig: document.getElementById('wvDig').textContent,
  go: document.getElementById('wGo').textContent,
  strip: [...document.querySelectorAll('#wvLaps > *')].map((p) => [p.querySelector('b').textContent, p.textContent]),
  panel: [...document.querySelectorAll('#wLaps .qi')].map((r) => [...r.children].map((c) => c.textContent)),
}));

test('the stopwatch: start, pause, continue, reset, its time from the clock', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: Date.parse('2025-03-10T06:00:00Z') });
  await page.click('nav.modes [data-m="watch"]');
  let w = await watch(page);
  assert.deepEqual([w.dig, w.go], ['00:00.00', '▶ התחלה']);
  // A lap before the first start does nothing.
  await page.click('#wLap');
  assert.deepEqual((await watch(page)).panel, []);
  await page.click('#wGo');
  assert.equal((await watch(page)).go, '⏸ השהיה');
  await page.clock.runFor(61234);
  await page.click('#wGo');
  w = await watch(page);
  assert.deepEqual([w.dig, w.go], ['01:01.23', '▶ המשך']);
  await page.clock.runFor(5000);
  assert.equal((await watch(page)).dig, '01:01.23', 'paused');
  // It keeps running while another mode is shown.
  await page.click('#wGo');
  await page.click('nav.modes [data-m="timer"]');
  await page.clock.fastForward(3538766);
  await page.click('nav.modes [data-m="watch"]');
  assert.equal((await watch(page)).dig, '1:00:00.00');
  await page.click('#wReset');
  w = await watch(page);
  assert.deepEqual([w.dig, w.go, w.panel], ['00:00.00', '▶ התחלה', []]);
  await page.clock.runFor(1000);
  assert.equal((await watch(page)).dig, '00:00.00', 'reset while running stops it');
}));

test('laps: while running and paused, 11 laps on the stage and in the panel', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: Date.parse('2025-03-10T06:00:00Z') });
  await page.click('nav.modes [data-m="watch"]');
  await page.click('#wGo');
  for (let k = 1; k <= 9; k++) {
    await page.clock.runFor(k * 1000);
    await page.click('#wLap');
  }
  // Two laps in one pause: the second one is zero long.
  await page.click('#wGo');
  await page.click('#wLap');
  await page.click('#wLap');
  const w = await watch(page);
  assert.equal(w.panel.length, 11);
  assert.deepEqual(w.panel[0], ['11', '00:00.00', '00:45.00', '']);
  assert.deepEqual(w.panel[1], ['10', '00:00.00', '00:45.00', '']);
  assert.deepEqual(w.panel[2], ['9', '00:09.00', '00:45.00', '']);
  assert.deepEqual(w.panel[10], ['1', '00:01.00', '00:01.00', '']);
  assert.deepEqual(w.strip.map((p) => p[0]), ['4', '5', '6', '7', '8', '9', '10', '11']);
  assert.deepEqual(w.strip[0], ['4', '400:04.00']);
  assert.deepEqual(w.strip[7], ['11', '1100:00.00']);
  // Lap times reach the page as text, inside pills that read left to right.
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#wvLaps > *')).direction), 'ltr');
}));
