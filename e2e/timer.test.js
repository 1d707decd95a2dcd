'use strict';
// The countdown timer on Playwright's clock: runs, reminders, the end, durations, until-times,
// the stored duration and title.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED, until } = require('./lib');
const { openStage, tones, look, fills, nearFill } = require('./lib/stage');

// 08:00 in Jerusalem (UTC+2 in early March).
const T0 = Date.parse('2025-03-10T06:00:00Z');
const CTX = { timezoneId: 'Asia/Jerusalem' };
const DING = [990, 1320];
const BELL = [880, 1320, 1760];

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const run = (page, ms) => page.clock.runFor(ms);
const stage = (page) => look(page, ['vDig', 'vBar', 'vSub', 'vTitle', 'tGo', 'warnbox']);
const freqs = (list) => list.map((t) => t.f);
const barIs = async (page, want) => {
  const [f] = await fills(page, '#vBar i');
  assert.ok(nearFill(f, want), `the bar at ${f.pct}%, not ${want}%`);
};

// Both fields typed, then one committed change (each field's own change would commit the pair).
async function setMinutes(page, min, sec = 0) {
  await page.evaluate(([m, s]) => {
    tMin.value = m;
    tSec.value = s;
    tSec.dispatchEvent(new Event('change'));
  }, [String(min), String(sec)]);
}

// Starts a countdown of `min` minutes and returns a function that moves the page's clock to
// `s` seconds after the start.
async function started(page, min, sec = 0) {
  await setMinutes(page, min, sec);
  await page.click('#tGo');
  let at = 0;
  // `jump`: one tick at the new time, for long stretches in which nothing is due.
  return async (s, jump = false) => {
    const ms = Math.round((s - at) * 1000);
    if (jump) await page.clock.fastForward(ms);
    else await run(page, ms);
    at = s;
  };
}

test('a 10-minute run: reminder at 05:00, yellow at 01:30, red with the reminder at 01:00, three end sounds', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  assert.equal((await stage(page)).vDig.text, '10:00');
  const to = await started(page, 10);
  let s = await stage(page);
  assert.equal(s.tGo.text, '⏸ השהיה');
  assert.equal(s.vSub.text, 'מסתיים ב-08:10');
  await to(0.9);
  assert.equal((await stage(page)).vDig.text, '10:00', 'rounded up through the first second');
  await to(299.8);
  assert.deepEqual(await tones(page), []);
  assert.equal((await stage(page)).warnbox.shown, false);
  await to(300.1);
  s = await stage(page);
  assert.deepEqual(freqs(await tones(page, true)), DING);
  assert.deepEqual([s.warnbox.shown, s.warnbox.text], [true, '⏳ נשארו 5 דקות']);
  assert.equal(s.vDig.text, '05:00');
  await to(306.2);
  assert.equal((await stage(page)).warnbox.shown, false, 'the banner stays 6 s');
  await to(509.8);
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.vDig.cls, s.vBar.cls], ['01:31', 'dig', 'bar']);
  await to(510.1);
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.vDig.cls, s.vBar.cls], ['01:30', 'dig warn', 'bar warn']);
  await to(539.8);
  assert.deepEqual(await tones(page), []);
  await to(540.1);
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.vDig.cls, s.vBar.cls], ['01:00', 'dig end', 'bar end']);
  assert.deepEqual(freqs(await tones(page, true)), DING);
  assert.equal(s.warnbox.text, '⏳ נשארה דקה אחת');
  await to(599.8);
  assert.equal((await stage(page)).vDig.text, '00:01');
  await to(600.1);
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.vDig.cls, s.vBar.cls, s.vSub.text, s.tGo.text],
    ['00:00', 'dig end flash', 'bar end', '⏰ הזמן נגמר!', '▶ שוב']);
  const end = await tones(page, true);
  assert.deepEqual(freqs(end), [...BELL, ...BELL, ...BELL]);
  assert.deepEqual(end.map((x) => x.t0), [0, 0, 0, 1.1, 1.1, 1.1, 2.2, 2.2, 2.2]);
  assert.equal(await page.evaluate(() => document.querySelector('#vSub .done') !== null), true);
  await to(700);
  assert.deepEqual(await tones(page), [], 'no counting past zero, no further sound');
  assert.equal((await stage(page)).vDig.text, '00:00');
  // ▶ starts the full duration again at once.
  await page.click('#tGo');
  await run(page, 200);
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.vDig.cls, s.tGo.text], ['10:00', 'dig', '⏸ השהיה']);
}, CTX));

test('the 5- and 1-minute timers, 90 minutes and the warning windows', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  // The 5-minute preset: no five-minute reminder, red from 01:00 with the one-minute reminder.
  await page.click('#tPre [data-min="5"]');
  assert.equal((await stage(page)).vDig.text, '05:00');
  let to = await started(page, 5);
  await to(238.8);
  let s = await stage(page);
  assert.deepEqual([s.vDig.text, s.vDig.cls], ['01:02', 'dig']);
  assert.deepEqual(await tones(page), []);
  await to(240.1);
  s = await stage(page);
  assert.deepEqual([s.vDig.cls, s.warnbox.text], ['dig end', '⏳ נשארה דקה אחת']);
  assert.deepEqual(freqs(await tones(page, true)), DING);

  // A 60-second timer is red while ready and gives no reminder.
  await setMinutes(page, 1);
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.vDig.cls, s.vBar.cls, s.vSub.text], ['01:00', 'dig end', 'bar end', 'מוכן להתחלה']);
  to = await started(page, 1);
  await to(60.1);
  assert.deepEqual(freqs(await tones(page, true)), [...BELL, ...BELL, ...BELL]);

  // 90 minutes: H:MM:SS, and the warning window is the last 13:30.
  await setMinutes(page, 90);
  assert.equal((await stage(page)).vDig.text, '1:30:00');
  to = await started(page, 90);
  await to(5400 - 811, true);
  await to(5400 - 810.2);
  assert.equal((await stage(page)).vDig.cls, 'dig');
  await to(5400 - 809.9);
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.vDig.cls, s.vBar.cls], ['13:30', 'dig warn', 'bar warn']);
}, CTX));

test('minus and plus a minute, pause and continue, the bar and the line under it', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  const to = await started(page, 10);
  await to(570);
  await page.click('#tMinus');
  let s = await stage(page);
  assert.equal(s.vDig.text, '00:01', 'a minute away with 30 s left leaves 1 s');
  await to(571.2);
  assert.equal((await stage(page)).vDig.text, '00:00');
  // Plus a minute after the end: paused at 01:00.
  await page.click('#tPlus');
  await to(580);
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.tGo.text, s.vSub.text, s.vDig.cls], ['01:00', '▶ המשך', '⏸ בהשהיה', 'dig end']);
  await barIs(page, 10);
  // Continue, pause, and the paused time stands still.
  await page.click('#tGo');
  await to(590);
  await page.click('#tGo');
  await to(700);
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.tGo.text], ['00:50', '▶ המשך']);
  await page.click('#tPlus');
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.tGo.text, s.vSub.text], ['01:50', '▶ המשך', '⏸ בהשהיה']);
  await barIs(page, 18.33);
  // Adding to a paused timer beyond its total makes the total grow: Ready.
  const to2 = await started(page, 1);
  await to2(30);
  await page.click('#tGo');
  await page.click('#tPlus');
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.tGo.text, s.vSub.text], ['01:30', '▶ התחלה', 'מוכן להתחלה']);
  await barIs(page, 100);
  // Reset: back to the minute chosen, not the length grown by plus, stopped; the stored
  // duration stays the one chosen.
  await page.click('#tGo');
  await to2(40);
  await page.click('#tReset');
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.tGo.text], ['01:00', '▶ התחלה']);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('tMin').value, document.getElementById('tSec').value]), ['1', '0']);
  // A preset while running stops the countdown and shows the new duration ready.
  await page.click('#tGo');
  await to2(45);
  await page.click('#tPre [data-min="3"]');
  await to2(50);
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.tGo.text, s.vSub.text], ['03:00', '▶ התחלה', 'מוכן להתחלה']);
}, CTX));

test('until a time of day, at 08:00', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  const BAD = 'כותבים שעה כמו 10:30.';
  const PASSED = 'השעה הזאת כבר עברה היום.';
  const cases = [
    { text: '8:45', dig: '45:00', toast: 'הטיימר נקבע עד 8:45. לוחצים ▶ התחלה.', bad: false },
    { text: '7:59', dig: '45:00', toast: PASSED, bad: true },
    { text: '21:00', dig: '45:00', toast: PASSED, bad: true },
    { text: '18:30', dig: '10:00:00', toast: 'הטיימר נקבע עד 18:30. לוחצים ▶ התחלה.', bad: false },
    { text: '8:5', dig: '10:00:00', toast: BAD, bad: true, focus: true },
    { text: '24:00', dig: '10:00:00', toast: BAD, bad: true, focus: true },
    { text: '09:00', dig: '1:00:00', toast: 'הטיימר נקבע עד 09:00. לוחצים ▶ התחלה.', bad: false, enter: true },
  ];
  for (const c of cases) {
    await page.fill('#tUntil', c.text);
    if (c.enter) await page.press('#tUntil', 'Enter');
    else await page.click('#tUntilB');
    const s = await look(page, ['vDig', 'toastText', 'tGo']);
    assert.equal(s.vDig.text, c.dig, c.text);
    assert.equal(s.toastText.text, c.toast, c.text);
    assert.equal(await page.evaluate(() => document.getElementById('toast').classList.contains('bad')), c.bad, c.text);
    assert.equal(s.tGo.text, '▶ התחלה', 'the countdown waits for ▶');
    if (c.focus) assert.equal(await page.evaluate(() => document.activeElement.id), 'tUntil', c.text);
  }
  assert.deepEqual(await page.evaluate(() => [tMin.value, tSec.value]), ['60', '0']);
}, CTX));

test('minutes and seconds typed: held to their ranges, all-zero ignored, ten hours at most', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  const cases = [
    { min: '700', sec: '75', dig: '10:00:00', fields: ['600', '0'] },
    { min: '2', sec: '5', dig: '02:05', fields: ['2', '5'] },
    { min: '0', sec: '0', dig: '02:05', fields: ['0', '0'] },
    { min: '', sec: '30', dig: '00:30', fields: ['0', '30'] },
    { min: '-4', sec: '', dig: '00:30', fields: ['-4', ''] },
  ];
  for (const c of cases) {
    await setMinutes(page, c.min, c.sec);
    const s = await stage(page);
    assert.equal(s.vDig.text, c.dig, `${c.min}:${c.sec}`);
    assert.deepEqual(await page.evaluate(() => [tMin.value, tSec.value]), c.fields, `${c.min}:${c.sec}`);
  }
}, CTX));

test('a reload brings back the last duration and title, not minutes added in a run, and the run itself', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  await page.click('#tPre [data-min="15"]');
  await page.fill('#tTitle', '  מבחן   <b>בחשבון</b> ');
  await page.click('#tGo');
  await page.click('#tPlus');
  await page.click('nav.modes [data-m="clock"]');
  const saved = page.waitForResponse((r) => r.url().endsWith('/api/data'));
  await run(page, 500);
  await saved;
  let s = await stage(page);
  // The title reaches the stage as text, cleaned.
  assert.equal(s.vTitle.text, 'מבחן <b>בחשבון</b>');
  await page.reload();
  await page.evaluate(() => window.__loaded);
  // The run comes back a moment after the state, with the minute added in it.
  await until(async () => (await stage(page)).tGo.text === '⏸ השהיה', 'the countdown to run again');
  s = await stage(page);
  assert.deepEqual([s.vDig.text, s.tGo.text, s.vTitle.text, s.vTitle.shown], ['16:00', '⏸ השהיה', 'מבחן <b>בחשבון</b>', true]);
  assert.equal(await page.evaluate(() => document.querySelector('#vTitle b')), null);
  assert.equal(await page.inputValue('#tTitle'), '  מבחן   <b>בחשבון</b> ');
  assert.deepEqual(await page.evaluate(() => [tMin.value, tSec.value]), ['15', '0']);
  assert.equal(await page.evaluate(() => document.querySelector('[data-m="timer"]').getAttribute('aria-selected')), 'true');
  // A title chip replaces the title; a click between the chips changes nothing.
  await page.click('#tTitles [data-t="הפסקה"]');
  await page.evaluate(() => document.getElementById('tTitles').click());
  await page.evaluate(() => document.getElementById('tPre').click());
  s = await stage(page);
  assert.deepEqual([s.vTitle.text, s.vDig.text], ['הפסקה', '16:00']);
  await page.fill('#tTitle', '');
  assert.equal((await stage(page)).vTitle.shown, false);
}, CTX));

test('the end sound and the reminders come while another mode is shown', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  const to = await started(page, 2);
  await page.click('nav.modes [data-m="clock"]');
  await to(60.1);
  assert.deepEqual(freqs(await tones(page, true)), DING);
  assert.equal((await look(page, ['warnbox'])).warnbox.text, '⏳ נשארה דקה אחת');
  await page.click('nav.modes [data-m="watch"]');
  await to(120.1);
  assert.deepEqual(freqs(await tones(page, true)), [...BELL, ...BELL, ...BELL]);
  await page.click('nav.modes [data-m="timer"]');
  const s = await stage(page);
  assert.deepEqual([s.vDig.text, s.vDig.cls, s.tGo.text], ['00:00', 'dig end flash', '▶ שוב']);
}, CTX));

test('a late tick: at or past zero the end rings alone; with a minute or less left only that reminder', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  // One tick that finds the time already up.
  await started(page, 10);
  await page.clock.fastForward(700000);
  let s = await stage(page);
  assert.deepEqual(freqs(await tones(page, true)), [...BELL, ...BELL, ...BELL]);
  assert.deepEqual([s.vDig.text, s.warnbox.shown], ['00:00', false]);
  // One tick that finds 50 s left: the one-minute reminder only.
  await started(page, 10);
  await page.clock.fastForward(550000);
  s = await stage(page);
  assert.deepEqual(freqs(await tones(page, true)), DING);
  assert.equal(s.warnbox.text, '⏳ נשארה דקה אחת');
  await run(page, 50000);
  assert.deepEqual(freqs(await tones(page, true)), [...BELL, ...BELL, ...BELL]);
}, CTX));

test('reminders off: marked done silently; the end still blinks', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  await page.click('#setBtn');
  await page.uncheck('#sW5');
  await page.uncheck('#sW1');
  await page.click('#setDlg .foot [data-close]');
  const to = await started(page, 7);
  await to(420.1);
  const s = await stage(page);
  assert.deepEqual(freqs(await tones(page)), [...BELL, ...BELL, ...BELL]);
  assert.deepEqual([s.warnbox.shown, s.vDig.cls], [false, 'dig end flash']);
}, CTX));

test('the stored duration arrives while the timer runs: the run is left alone', (t) => withPage(t, async (page) => {
  let release;
  const held = new Promise((r) => { release = r; });
  await page.route('**/api/state', async (route) => {
    const res = await route.fetch();
    const st = await res.json();
    st.data = { set: { lastMin: 3, lastSec: 0, lastTitle: 'הפסקה' } };
    await held;
    await route.fulfill({ response: res, json: st });
  });
  await page.addInitScript(() => { window.Worker = undefined; });
  await page.clock.install({ time: T0 - 10000 });
  await page.goto(host.url);
  await page.clock.pauseAt(T0);
  await page.click('#tGo');
  await run(page, 30000);
  release();
  await until(async () => (await page.inputValue('#tTitle')) === 'הפסקה', 'the stored document');
  await run(page, 1000);
  const s = await stage(page);
  assert.deepEqual([s.vDig.text, s.tGo.text], ['09:29', '⏸ השהיה']);
  assert.deepEqual(await page.evaluate(() => [tMin.value, tSec.value]), ['10', '0']);
  // Once reset, the stored duration is not forced on it either: reset goes back to the run's.
  await page.click('#tReset');
  assert.equal((await stage(page)).vDig.text, '10:00');
}, CTX));

test('a ready timer takes the stored duration when it arrives', (t) => withPage(t, async (page) => {
  await page.route('**/api/state', async (route) => {
    const res = await route.fetch();
    const st = await res.json();
    st.data = { set: { lastMin: 4, lastSec: 30 } };
    await route.fulfill({ response: res, json: st });
  });
  await openStage(page, host, { time: T0 });
  const s = await stage(page);
  assert.deepEqual([s.vDig.text, s.vDig.cls], ['04:30', 'dig']);
  assert.deepEqual(await page.evaluate(() => [tMin.value, tSec.value]), ['4', '30']);
  // 4:30 is inside the five-minute window: no five-minute reminder; one-minute reminder comes.
  const to = await started(page, 4, 30);
  await to(210.1);
  assert.deepEqual(freqs(await tones(page, true)), DING);
}, CTX));
