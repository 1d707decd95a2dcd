'use strict';
// The synthesised sounds, read from a recorder that stands in for the audio context.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED, sleep } = require('./lib');
const { openStage, tones, look, installAudioRecorder } = require('./lib/stage');

const T0 = Date.parse('2025-03-10T06:00:00Z');

// Each tone: frequency, offset, duration, waveform, share of the volume.
const SOUNDS = {
  bell: [[880, 0, 1.6, 'sine', 0.5], [1320, 0, 1.1, 'sine', 0.22], [1760, 0, 0.7, 'sine', 0.12]],
  gong: [[196, 0, 2.6, 'sine', 0.7], [294, 0, 2.0, 'sine', 0.3], [392, 0.02, 1.4, 'triangle', 0.15]],
  soft: [[660, 0, 0.9, 'sine', 0.35], [990, 0.18, 0.9, 'sine', 0.25]],
  beep: [[1000, 0, 0.22, 'square', 0.18]],
};
const DING = [[990, 0, 0.5, 'sine', 0.35], [1320, 0.12, 0.6, 'sine', 0.2]];

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const r6 = (x) => Math.round(x * 1e6) / 1e6;

// What the recorder must hold for `table` played `times` times `space` s apart at volume `vol`.
function expected(table, vol, times = 1, space = 0) {
  const out = [];
  for (let k = 0; k < times; k++) {
    for (const [f, t0, dur, type, share] of table) {
      const at = r6(k * space + t0);
      const peak = Math.max(vol / 100 * share, 0.0002);
      out.push({
        f, type, t0: at, dur, stop: r6(at + dur + 0.05), peak,
        gains: [['set', 0.0001, at], ['exp', peak, r6(at + 0.015)], ['exp', 0.0001, r6(at + dur)]],
        toOutput: true,
      });
    }
  }
  return out;
}

function shape(list) {
  return list.map(({ f, type, t0, dur, stop, peak, gains, toOutput }) => ({
    f, type, t0: r6(t0), dur: r6(dur), stop: r6(stop), peak: r6(peak),
    gains: gains.map(([k, v, at]) => [k, r6(v), r6(at)]), toOutput,
  }));
}

function near(actual, want) {
  assert.deepEqual(shape(actual), shape(want));
}

// A slider moved to `v` and let go: its input events, then its change.
function slide(page, id, v) {
  return page.evaluate(([i, value]) => {
    const e = document.getElementById(i);
    e.value = String(value);
    e.dispatchEvent(new Event('input', { bubbles: true }));
    e.dispatchEvent(new Event('change', { bubbles: true }));
  }, [id, v]);
}

async function openSettings(page) {
  await page.click('#setBtn');
  await page.locator('#setDlg').waitFor({ state: 'visible' });
}

// Picks an end sound in the settings by its label, as a user does.
const pick = (page, kind) => page.click(`#setDlg label:has(input[name="sBell"][value="${kind}"])`);

test('each end sound plays its tones once when chosen and at the test button, at the volume', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  await openSettings(page);
  for (const kind of ['gong', 'soft', 'beep', 'bell']) {
    await pick(page, kind);
    near(await tones(page, true), expected(SOUNDS[kind], 70));
    await page.click('#sTest');
    near(await tones(page, true), expected(SOUNDS[kind], 70));
  }
  // Letting go of the volume slider at 50: the bell's 880 Hz tone peaks at 0.25.
  await slide(page, 'sVol', 50);
  const played = await tones(page);
  near(played, expected(SOUNDS.bell, 50));
  assert.equal(played[0].peak, 0.25);
  assert.equal((await look(page, ['sVolV'])).sVolV.text, '50');
  // Every oscillator and gain node is let go once its tone has ended, not before.
  assert.deepEqual(played.map((x) => x.nodes), [[false, false], [false, false], [false, false]]);
  await page.clock.runFor(800);
  assert.deepEqual((await tones(page)).map((x) => x.nodes), [[false, false], [false, false], [true, true]]);
  await page.clock.runFor(1000);
  assert.deepEqual((await tones(page)).map((x) => x.nodes), [[true, true], [true, true], [true, true]]);
}));

test('the countdown end: the chosen sound three times, beeps 0.35 s apart, gongs 1.1 s apart', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  const cases = [
    { kind: 'beep', space: 0.35 },
    { kind: 'gong', space: 1.1 },
    { kind: 'soft', space: 1.1 },
    { kind: 'bell', space: 1.1 },
  ];
  for (const c of cases) {
    await openSettings(page);
    await pick(page, c.kind);
    await page.click('#setDlg .foot [data-close]');
    await page.click('#tPre [data-min="1"]');
    await tones(page, true);
    await page.click('#tGo');
    await page.clock.runFor(60100);
    near(await tones(page, true), expected(SOUNDS[c.kind], 70, 3, c.space));
  }
}));

test('the reminder: two tones, once', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  await page.click('#tPre [data-min="2"]');
  await page.click('#tGo');
  await page.clock.runFor(60100);
  near(await tones(page, true), expected(DING, 70));
}));

test('sound off or volume 0: nothing plays, the signals on the stage still come', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  for (const off of [
    async () => page.uncheck('#sSound'),
    async () => { await page.check('#sSound'); await slide(page, 'sVol', 0); },
  ]) {
    await openSettings(page);
    await off();
    await pick(page, 'gong');
    await page.click('#sTest');
    await page.click('#setDlg .foot [data-close]');
    await page.click('#tPre [data-min="2"]');
    await page.click('#tGo');
    await page.clock.runFor(120100);
    assert.deepEqual(await tones(page), []);
    const s = await look(page, ['vDig', 'warnbox']);
    assert.deepEqual([s.vDig.cls, s.warnbox.text], ['dig end flash', '⏳ נשארה דקה אחת']);
    await openSettings(page);
    await slide(page, 'sVol', 70);
    await page.click('#setDlg .foot [data-close]');
    await tones(page, true);
  }
}));

test('one audio context, made in the click that starts the countdown', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  assert.equal(await page.evaluate(() => window.__acMade), 0, 'no context before the user acts');
  await page.click('#tPre [data-min="1"]');
  assert.equal(await page.evaluate(() => window.__acMade), 0);
  await page.click('#tGo');
  assert.equal(await page.evaluate(() => window.__acMade), 1);
  await page.clock.runFor(60100);
  await page.click('#tGo');
  await page.clock.runFor(60100);
  assert.equal((await tones(page)).length, 18);
  assert.equal(await page.evaluate(() => window.__acMade), 1, 'the same context throughout');
}));

test('the audio context sleeps a few seconds after its last sound has ended and wakes for the next', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  const ac = () => page.evaluate(() => ({ state: window.__acState, suspends: window.__acSuspends, resumes: window.__acResumes }));
  await page.click('#tPre [data-min="1"]');
  await page.click('#tGo');
  await page.clock.runFor(3000);
  assert.deepEqual(await ac(), { state: 'running', suspends: 0, resumes: 0 }, 'awake just after the click');
  await page.clock.runFor(3000);
  assert.deepEqual(await ac(), { state: 'suspended', suspends: 1, resumes: 0 }, 'asleep while the countdown runs');
  // Woken a moment before the end, so the bell is not late by the wake-up; then, outside any
  // gesture, the three bells, 3.85 s of sound in all.
  await page.clock.runFor(52500);
  assert.deepEqual(await ac(), { state: 'running', suspends: 1, resumes: 1 }, 'awake before the end');
  await page.clock.runFor(1600);
  assert.deepEqual(await ac(), { state: 'running', suspends: 1, resumes: 1 });
  near(await tones(page, true), expected(SOUNDS.bell, 70, 3, 1.1));
  await page.clock.runFor(5000);
  assert.equal((await ac()).state, 'running', 'still sounding, then resting');
  await page.clock.runFor(4000);
  assert.deepEqual(await ac(), { state: 'suspended', suspends: 2, resumes: 1 });
  // A sound asked for meanwhile keeps it awake until that one has ended too.
  await openSettings(page);
  await page.click('#sTest');
  assert.deepEqual(await ac(), { state: 'running', suspends: 2, resumes: 2 });
  assert.equal((await tones(page)).length, 3);
}));

// On the real clock: every call Playwright makes into the page counts as a user's gesture for a
// few seconds (waiting on a locator included), so the countdown must end well after the last.
test('a suspended context outside a gesture skips the sound instead of keeping it for the next click', (t) => withPage(t, async (page) => {
  await openStage(page, host, { worker: true });
  await page.evaluate(() => {
    tMin.value = '0';
    tSec.value = '7';
    tSec.dispatchEvent(new Event('change'));
    tGo.click();
    window.__acState = 'suspended';
    window.__acWakes = false;
  });
  // No call into the page meanwhile: each would count as a gesture again.
  await sleep(8500);
  assert.equal((await look(page, ['vDig'])).vDig.cls, 'dig end flash');
  assert.deepEqual(await tones(page), []);
  // Within a click the sound is scheduled: it plays when the context wakes.
  await openSettings(page);
  await page.click('#sTest');
  assert.equal((await tones(page)).length, 3);
}));

test('no audio context at all: every sound is skipped quietly, the next use tries again', (t) => withPage(t, async (page) => {
  // The recorder first, and a constructor that refuses in front of it.
  await page.addInitScript(installAudioRecorder);
  await page.addInitScript(() => {
    window.__refuse = true;
    const Real = window.AudioContext;
    window.AudioContext = function () {
      if (window.__refuse) throw new Error('no audio');
      return new Real();
    };
  });
  await openStage(page, host, { time: T0, audio: false });
  await page.click('#tPre [data-min="1"]');
  await page.click('#tGo');
  await page.clock.runFor(60100);
  assert.deepEqual(await tones(page), []);
  assert.equal((await look(page, ['vDig'])).vDig.cls, 'dig end flash');
  await page.evaluate(() => { window.__refuse = false; });
  await openSettings(page);
  await page.click('#sTest');
  assert.equal((await tones(page)).length, 3);
}));
