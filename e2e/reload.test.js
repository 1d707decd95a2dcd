'use strict';
// What runs comes back after a reload, a closed window and a restart of the program: the
// countdown (running, paused, ended meanwhile), the stopwatch with its laps, a running lesson
// plan, the speaking queue with today's turns, and the noise light. Time is Playwright's clock,
// which goes on across the page's reloads.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, openMain, until, sleep, ACCEPTED } = require('./lib');
const { openStage, tones, look } = require('./lib/stage');
const { withMicPage } = require('./lib/mic');
const { docOf, planOf } = require('./lib/plan');
const { list, queueState, tap, storedWhen } = require('./fixtures/queue-page');

const T0 = Date.parse('2025-03-10T06:00:00Z');
const CTX = { timezoneId: 'Asia/Jerusalem' };
const MIN = 60000;

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const run = (page, ms) => page.clock.runFor(ms);
const timer = (page) => look(page, ['vDig', 'vSub', 'tGo']);

// The draft the program has stored, once `ok(draft)` holds: it is written a moment after a change.
const draftWhen = (ok, what) => storedWhen(host, ok, what, 'draft.json');

// Opens the page again on the program (a reload, or a new window after `awayMs` with no window
// open) and waits until it has taken in its state.
async function reopen(page, awayMs = 0) {
  if (awayMs) {
    const now = await page.evaluate(() => Date.now());
    await page.goto('about:blank');
    await page.clock.setSystemTime(now + awayMs);
  }
  await openMain(page, host);
  assert.equal(await page.evaluate(() => window.__loaded), 'ok');
}

// Waits until read(page) deep-equals `want`: the page takes the draft back a moment after its
// state has arrived.
async function shows(page, read, want, what = 'the page') {
  let last;
  try {
    await until(async () => {
      last = await read(page);
      return JSON.stringify(last) === JSON.stringify(want);
    }, `${what} to show ${JSON.stringify(want)}`, 5000);
  } catch {
    assert.deepEqual(last, want, what);
  }
}

const timerLine = async (page) => {
  const s = await timer(page);
  return [s.vDig.text, s.vSub.text, s.tGo.text];
};

// A moment on the page's clock, so that a change is written as the draft.
const settle = (page) => run(page, 600);

async function countdown(page, min) {
  await page.evaluate((m) => {
    tMin.value = String(m);
    tSec.value = '0';
    tSec.dispatchEvent(new Event('change'));
  }, min);
  await page.click('#tGo');
}

// Opens the page and starts a countdown of `min` minutes that has run for `ms` and is in the draft.
async function keptCountdown(page, min, ms) {
  await openStage(page, host, { time: T0 });
  await countdown(page, min);
  await run(page, ms);
  await draftWhen((d) => d.timer.run, 'the running countdown in the draft');
}

test('a running countdown reloaded after 3 s shows 09:57 and runs on', (t) => withPage(t, async (page) => {
  await keptCountdown(page, 10, 3000);
  await page.reload();
  await shows(page, timerLine, ['09:57', 'מסתיים ב-08:10', '⏸ השהיה']);
  await run(page, 2000);
  assert.equal((await timer(page)).vDig.text, '09:55');
  await page.click('#tGo');
  const s = await timer(page);
  assert.deepEqual([s.vDig.text, s.vSub.text], ['09:55', '⏸ בהשהיה']);
}, CTX));

test('a countdown paused just before the reload stays paused at its time', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  await countdown(page, 10);
  await run(page, 2500);
  await page.click('#tGo');
  // At once: the draft goes out as the page goes away.
  await page.reload();
  await shows(page, timerLine, ['09:58', '⏸ בהשהיה', '▶ המשך']);
  await run(page, 5000);
  await shows(page, timerLine, ['09:58', '⏸ בהשהיה', '▶ המשך']);
  await page.click('#tGo');
  await run(page, 1000);
  assert.equal((await timer(page)).vDig.text, '09:57');
}, CTX));

test('a pause whose last write never reached the program still holds after the reload', (t) => withPage(t, async (page) => {
  await keptCountdown(page, 10, 2500);
  // The reload's page reads the stored run before the old page's write arrives, or it never does.
  await page.evaluate(() => {
    const send = window.fetch;
    window.fetch = (url, init) => (String(url).includes('/api/draft') ? new Promise(() => {}) : send(url, init));
  });
  await page.click('#tGo');
  await page.reload();
  await shows(page, timerLine, ['09:58', '⏸ בהשהיה', '▶ המשך']);
  // The kept pause is written again, so a window opened later finds it too.
  await settle(page);
  await draftWhen((d) => d.timer.run === false && d.timer.left < 600, 'the pause in the draft');
}, CTX));

test('a countdown that ended while no window was open shows as ended, silently', (t) => withPage(t, async (page) => {
  await keptCountdown(page, 1, 1000);
  await reopen(page, 2 * MIN);
  await shows(page, timerLine, ['00:00', '⏰ הזמן נגמר!', '▶ שוב']);
  await run(page, 1000);
  assert.deepEqual(await tones(page), [], 'no late end sound');
}, CTX));

test('the stopwatch goes on with its laps', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  await page.click('nav.modes [data-m="watch"]');
  await page.click('#wGo');
  await run(page, 5000);
  await page.click('#wLap');
  await run(page, 2500);
  await page.click('#wLap');
  await settle(page);
  await draftWhen((d) => d.watch.laps.length === 2, 'two laps in the draft');
  await reopen(page, 1500);
  const watch = async () => {
    await page.click('nav.modes [data-m="watch"]');
    return page.evaluate(() => ({
      go: wGo.textContent,
      laps: [...wvLaps.children].map((l) => l.textContent),
      rows: wLaps.children.length,
    }));
  };
  await shows(page, watch, { go: '⏸ השהיה', laps: ['100:05.00', '200:02.50'], rows: 2 });
  await run(page, 1000);
  // 7.5 s before, 0.6 s to the draft, 1.5 s away, 1 s now.
  assert.equal(await page.evaluate(() => wvDig.textContent), '00:10.60');
}, CTX));

test('a running plan goes on at its segment, and at the right one after a longer close', (t) => withPage(t, async (page) => {
  const plan = planOf('שיעור', [['פתיחה', 1], ['הסבר', 2], ['תרגול', 3]]);
  await openStage(page, host, { time: T0, data: docOf([plan]) });
  await page.click('nav.modes [data-m="plan"]');
  await page.click('#pGo');
  await run(page, 70000);
  await draftWhen((d) => d.plan && d.plan.i === 1, 'the second segment in the draft');
  const stage = async () => {
    await page.click('nav.modes [data-m="plan"]');
    return page.evaluate(() => [pvStep.textContent, pvName.textContent, pvDig.textContent]);
  };
  await page.reload();
  await shows(page, stage, ['חלק 2 מתוך 3', 'הסבר', '01:50']);
  await reopen(page, 150000);
  await shows(page, stage, ['חלק 3 מתוך 3', 'תרגול', '02:20']);
  assert.deepEqual(await tones(page), [], 'the segments passed while closed make no sound');
}, CTX));

test('a queue of two, the speaker and today\'s turns survive a reload and a restart; the turns not a new day', (t) => withPage(t, async (page) => {
  const l = list('ה1', ['נועה', 'איתי', 'מאיה', 'יונתן']);
  await openStage(page, host, { time: T0, data: { lists: [l], cur: l.id, set: {} } });
  await page.click('nav.modes [data-m="queue"]');
  for (const i of [0, 1, 2]) await tap(page, i);
  await page.click('#qNext');
  const want = {
    queue: ['איתי', 'מאיה'], who: 'נועה',
    counts: [1, 0, 0, 0],
  };
  const seen = async () => {
    await page.click('nav.modes [data-m="queue"]');
    await run(page, 200);
    const q = await queueState(page);
    return { queue: q.queue, who: q.who, counts: q.names.map((n) => n.count) };
  };
  assert.deepEqual(await seen(), want);
  await settle(page);
  await draftWhen((d) => d.queue.q.length === 2, 'the queue in the draft');
  await page.reload();
  await shows(page, seen, want, 'after a reload');
  await host.restart();
  await reopen(page, 1000);
  await shows(page, seen, want, 'after a restart of the program');
  await reopen(page, 24 * 60 * MIN);
  await shows(page, seen, { ...want, counts: [0, 0, 0, 0] }, 'the next day');
}, CTX));

test('a second window on the same program starts nothing of the first one\'s', (t) => withPage(t, async (page) => {
  await keptCountdown(page, 10, 1000);
  const second = await page.context().newPage();
  await openMain(second, host);
  await second.clock.runFor(1000);
  const s = await timer(second);
  assert.deepEqual([s.vDig.text, s.tGo.text], ['10:00', '▶ התחלה']);
  // Still the first window's: the second writes no draft while the first is open.
  await second.evaluate(() => { tMin.value = '3'; tSec.dispatchEvent(new Event('change')); document.getElementById('tGo').click(); });
  await second.clock.runFor(2000);
  assert.equal(JSON.parse(fs.readFileSync(path.join(host.configDir, 'draft.json'), 'utf8')).timer.total, 600);
  await second.close();
}, CTX));

test('the noise light that was on asks for the microphone again after a reload; one that was off does not', (t) => withMicPage(t, async (page) => {
  await openStage(page, host, { audio: false, worker: true });
  await page.click('nav.modes [data-m="noise"]');
  await page.click('#nGo');
  await until(() => page.evaluate(() => nGo.textContent === '⏹ כיבוי הרמזור'), 'the light to switch on');
  await draftWhen((d) => d.noise === true, 'the light in the draft');
  await page.reload();
  await until(() => page.evaluate(() => nGo.textContent === '⏹ כיבוי הרמזור'), 'the light on again');
  assert.equal(await page.evaluate(() => window.__mic.asked.length), 1);
  await page.click('nav.modes [data-m="noise"]');
  await page.click('#nGo');
  await draftWhen((d) => d.noise === false, 'the light off in the draft');
  await page.reload();
  await page.evaluate(() => window.__loaded);
  // Time for a request that would come.
  await sleep(500);
  assert.deepEqual(await page.evaluate(() => [window.__mic.asked.length, nGo.textContent]), [0, '🎤 הפעלת הרמזור']);
}));
