'use strict';
// The speaking queue: tapping names, calling in order and at random, the waiting list's
// buttons, the stage view, the speaking-time bar and its end sound, and today's counts across
// midnight. Time is Playwright's clock; sounds are recorded by a stand-in for the audio nodes.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED, toastState, axe } = require('./lib');
const { openWith, list, queueState, tap } = require('./fixtures/queue-page');
const { tones } = require('./lib/stage');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const NAMES = ['נועה', 'איתי', 'מאיה', 'יונתן', 'תמר', 'אורי', 'שירה', 'דניאל', 'יעל', 'עומר', 'גל'];
const IDLE = 'מי מצביע? לוחצים על השמות בצד';
const START = 'לוחצים "▶ הבא בתור" כדי להתחיל';
function doc(set = {}) {
  return { lists: [list('ה1', NAMES)], set };
}

// Waits for the stage to show `want` (the loop draws it within a tick).
async function stageIs(page, want) {
  await page.waitForFunction((w) => {
    const bar = document.getElementById('qvBar');
    const now = {
      who: document.getElementById('qvWho').textContent,
      sub: document.getElementById('qvSub').textContent,
      bar: bar.hidden ? null : bar.className,
    };
    return Object.keys(w).every((k) => now[k] === w[k]);
  }, want, { timeout: 5000 }).catch(async () => {
    assert.fail(`stage ${JSON.stringify(await queueState(page))} is not ${JSON.stringify(want)}`);
  });
}

// The frequencies of the tones recorded since the last look.
async function heard(page) {
  return (await tones(page, true)).map((x) => x.f);
}
const DING = [990, 1320];
const SOFT = [660, 990];

// Opens on a stopped clock (driving the page's loop) with the audio recorder and those
// settings, and calls the first pupil at 08:01:00; the call's tones are taken.
async function speakerCalled(page, set) {
  await openWith(page, host, doc(set), { time: new Date('2026-03-10T08:01:00Z') });
  await tap(page, 0);
  await page.click('#qNext');
  return heard(page);
}

test('tapping, calling in order, the waiting list and the stage', (t) => withPage(t, async (page) => {
  await openWith(page, host, doc());
  let s = await queueState(page);
  assert.equal(s.queueHint, 'התור ריק.');
  assert.equal(s.who, '—');
  assert.equal(s.sub, IDLE);
  await tap(page, 0);
  await tap(page, 1);
  await tap(page, 2);
  s = await queueState(page);
  assert.deepEqual(s.queue, ['נועה', 'איתי', 'מאיה']);
  // Queuing never calls anyone.
  assert.equal(s.who, '—');
  assert.equal(s.sub, START);
  assert.deepEqual(s.upDisabled, [true, false, false]);
  await page.click('#qNext');
  s = await queueState(page);
  assert.equal(s.who, 'נועה');
  assert.deepEqual(s.queue, ['איתי', 'מאיה']);
  assert.deepEqual(s.next, ['1 איתי', '2 מאיה']);
  assert.deepEqual(s.names.slice(0, 3).map((n) => [n.inq, n.now, n.count]), [[true, true, 1], [true, false, 0], [true, false, 0]]);
  // Tapping the speaker does nothing; tapping a waiting pupil takes them out.
  await tap(page, 0);
  await tap(page, 1);
  s = await queueState(page);
  assert.equal(s.who, 'נועה');
  assert.deepEqual(s.queue, ['מאיה']);
  await tap(page, 1);
  await tap(page, 3);
  await page.click('#qList .qi >> nth=2 >> button[data-act="up"]');
  assert.deepEqual((await queueState(page)).queue, ['מאיה', 'יונתן', 'איתי']);
  await page.click('#qList .qi >> nth=0 >> button[data-act="out"]');
  s = await queueState(page);
  assert.deepEqual(s.queue, ['יונתן', 'איתי']);
  assert.deepEqual(s.next, ['1 יונתן', '2 איתי']);
  // The previous speaker is not put back.
  await page.click('#qNext');
  s = await queueState(page);
  assert.equal(s.who, 'יונתן');
  assert.deepEqual(s.queue, ['איתי']);
  assert.equal(s.names[0].inq, false);
  // Clearing empties the queue and the stage; the counts stay.
  await page.click('#qClear');
  s = await queueState(page);
  assert.deepEqual([s.who, s.queue, s.sub], ['—', [], IDLE]);
  assert.equal(s.names[0].count, 1);
}));

test('calling at random, ending a turn, and calling with nobody there', (t) => withPage(t, async (page) => {
  await openWith(page, host, doc());
  await tap(page, 4);
  await page.click('#qRand');
  let s = await queueState(page);
  assert.equal(s.who, 'תמר');
  assert.deepEqual(s.queue, []);
  // Nobody waits: the turn ends.
  await page.click('#qNext');
  s = await queueState(page);
  assert.equal(s.who, '—');
  assert.equal(s.sub, IDLE);
  assert.equal((await toastState(page)).shown, false);
  await page.click('#qNext');
  const toast = await toastState(page);
  assert.equal(toast.text, 'התור ריק. לוחצים על שמות כדי להכניס אותם לתור.');
  assert.equal(toast.bad, true);
  // Random draws reach every place of the queue.
  const seen = new Set();
  for (let i = 0; i < 40 && seen.size < 3; i++) {
    for (const k of [0, 1, 2]) await tap(page, k);
    await page.click('#qRand');
    seen.add((await queueState(page)).who);
    await page.click('#qClear');
  }
  assert.equal(seen.size, 3);
}));

test('ten waiting pupils: eight on the stage and a last pill for the other two', (t) => withPage(t, async (page) => {
  await openWith(page, host, doc());
  for (let i = 0; i < 10; i++) await tap(page, i);
  const s = await queueState(page);
  assert.equal(s.queue.length, 10);
  assert.deepEqual(s.next, [...NAMES.slice(0, 8).map((n, i) => `${i + 1} ${n}`), 'ועוד 2']);
  assert.equal(s.sub, START);
}));

test('speaking time 60 s: warning look at 50 s, the end words and one soft sound at 60 s', (t) => withPage(t, async (page) => {
  assert.deepEqual(await speakerCalled(page, { speakSec: 60, bell: 'gong' }), DING);
  await stageIs(page, { who: 'נועה', sub: 'נשארו 01:00', bar: 'bar' });
  const steps = [
    [30000, 'נשארו 00:30', 'bar', []],
    [19500, 'נשארו 00:11', 'bar', []],
    [500, 'נשארו 00:10', 'bar warn', []],
    [9900, 'נשארו 00:01', 'bar warn', []],
    // The soft sound, whatever end sound the settings choose, once.
    [100, 'הזמן נגמר, תודה!', 'bar end', SOFT],
    [60000, 'הזמן נגמר, תודה!', 'bar end', []],
  ];
  for (const [ms, sub, bar, sound] of steps) {
    await page.clock.runFor(ms);
    await stageIs(page, { sub, bar });
    assert.deepEqual(await heard(page), sound, sub);
  }
  const s = await queueState(page);
  assert.equal(s.subEnd, true);
  assert.equal(s.bar.width, 0);
  // Shown again after another mode, the stage makes no second sound.
  await page.click('nav.modes [data-m="timer"]');
  await page.click('nav.modes [data-m="queue"]');
  await page.clock.runFor(1000);
  assert.deepEqual(await heard(page), []);
}));

test('the end sound waits for the queue view: it comes when the teacher returns to it', (t) => withPage(t, async (page) => {
  await speakerCalled(page, { speakSec: 30 });
  await page.click('nav.modes [data-m="clock"]');
  await page.clock.runFor(40000);
  assert.deepEqual(await heard(page), []);
  await page.click('nav.modes [data-m="queue"]');
  await stageIs(page, { sub: 'הזמן נגמר, תודה!', bar: 'bar end' });
  assert.deepEqual(await heard(page), SOFT);
}));

test('speaking time 0: no bar, no line, no end sound', (t) => withPage(t, async (page) => {
  assert.deepEqual(await speakerCalled(page, { speakSec: 0 }), DING);
  await page.clock.runFor(700000);
  await stageIs(page, { who: 'נועה', sub: '', bar: null });
  assert.deepEqual(await heard(page), []);
}));

test('sounds off: the call and the end of the time are silent', (t) => withPage(t, async (page) => {
  assert.deepEqual(await speakerCalled(page, { speakSec: 5, sound: false }), []);
  await page.clock.runFor(6000);
  await stageIs(page, { sub: 'הזמן נגמר, תודה!' });
  assert.deepEqual(await heard(page), []);
}));

test('a clock set back never fills the bar past full', (t) => withPage(t, async (page) => {
  await speakerCalled(page, { speakSec: 60 });
  await page.clock.setSystemTime(new Date('2026-03-10T07:59:00Z'));
  await stageIs(page, { sub: 'נשארו 01:00', bar: 'bar' });
  assert.equal((await queueState(page)).bar.width, 100);
}));

test('today\'s counts: badges, reset by the button, and gone at the first drawing after midnight', (t) => withPage(t, async (page) => {
  await openWith(page, host, doc(), { time: new Date('2026-03-10T23:59:00+02:00'), audio: true });
  // Called twice and once: the speaker cannot be queued, so someone else speaks between.
  const callTurns = async () => {
    for (const i of [0, 1, 0]) {
      await tap(page, i);
      await page.click('#qNext');
    }
  };
  await callTurns();
  assert.deepEqual((await queueState(page)).names.slice(0, 3).map((n) => n.count), [2, 1, 0]);
  await page.click('#qCounts');
  assert.equal((await toastState(page)).text, 'הספירה של היום אופסה.');
  assert.deepEqual((await queueState(page)).names.map((n) => n.count).filter(Boolean), []);
  await page.click('#qClear');
  await callTurns();
  assert.deepEqual((await queueState(page)).names.slice(0, 3).map((n) => n.count), [2, 1, 0]);
  // Midnight passes while nothing is clicked: the stage's next drawing clears the badges.
  await page.clock.runFor(61000);
  await page.waitForFunction(() => !document.querySelector('#qNames .qc'), null, { timeout: 5000 });
  await tap(page, 2);
  await page.click('#qNext');
  assert.deepEqual((await queueState(page)).names.slice(0, 3).map((n) => n.count), [0, 0, 1]);
}, { timezoneId: 'Asia/Jerusalem' }));

test('accessibility: the queue mode with names, a queue and a speaker has no serious or critical findings', (t) => withPage(t, async (page) => {
  await openWith(page, host, doc());
  for (let i = 0; i < 4; i++) await tap(page, i);
  await page.click('#qNext');
  await page.click('#qNext');
  assert.deepEqual(await axe(page), []);
}));
