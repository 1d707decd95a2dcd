'use strict';
// The talk-level sign of the noise tool: its chips, the sign on the stage and in the corner,
// the thresholds each level sets on the light (measured with Chromium's fake microphone), the
// full-screen bar's level button, the level kept through a reload, and axe-core's findings.
const fs = require('node:fs');
const path = require('node:path');
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, useSite, until, ACCEPTED } = require('./lib');
const { withMicPage, setSound } = require('./lib/mic');
const { openStage, storeData } = require('./lib/stage');
const { axe } = require('./lib/axe');
const { rmsOfDb } = require('./lib/wav');
const paths = require('./lib/paths');
const { openNoise, switchOn, settled } = require('./fixtures/noise-page');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const open = (page, set, opts) => openNoise(page, host, set, opts);

const TALK = ['🤫 שקט', '🗣️ לחישה', '👥 בזוגות', '🙌 בקבוצה'];
// Steady sounds of a classroom, in dB of the microphone's full scale.
const ROOM = { quiet: -62, whisper: -50, pairs: -38, group: -28 };

// The chips, the sign on the stage and in the corner, the thresholds.
function talk(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      pressed: [...document.querySelectorAll('#nTalk [data-talk]')].filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.textContent),
      stage: $('nvTalk').hidden ? null : `${$('nvTalkSym').textContent} ${$('nvTalkWord').textContent}`,
      corner: $('ccTalk').hidden ? null : $('ccTalk').textContent,
      lo: +$('nLo').value,
      hi: +$('nHi').value,
    };
  });
}

const chip = (page, text) => page.click(`#nTalk button:text-is("${text}")`);

test('talk level: the chips, the sign above the light and in the corner, chosen again or "ללא" to hide', (t) => withMicPage(t, async (page) => {
  await open(page, { sideLight: true });
  assert.deepEqual(await page.$$eval('#nTalk [data-talk]', (bs) => bs.map((b) => [b.dataset.talk, b.textContent])),
    [['0', TALK[0]], ['1', TALK[1]], ['2', TALK[2]], ['3', TALK[3]], ['', 'ללא']]);
  assert.deepEqual(await talk(page), { pressed: ['ללא'], stage: null, corner: null, lo: 35, hi: 60 });
  await chip(page, TALK[1]);
  // With the light off the thresholds stay as they are.
  assert.deepEqual(await talk(page), { pressed: [TALK[1]], stage: TALK[1], corner: null, lo: 35, hi: 60 });
  // The sign stands above the light.
  const [sign, light] = await page.evaluate(() => ['nvTalk', 'tl'].map((id) => document.getElementById(id).getBoundingClientRect().bottom));
  assert.ok(sign < light);
  await chip(page, TALK[1]);
  assert.deepEqual((await talk(page)).stage, null);
  await chip(page, TALK[0]);
  await page.click('nav.modes [data-m="timer"]');
  assert.deepEqual((await talk(page)).corner, TALK[0]);
  await page.click('#setBtn');
  await page.click('#sCLight');
  await page.keyboard.press('Escape');
  assert.deepEqual((await talk(page)).corner, null);
  await page.click('nav.modes [data-m="noise"]');
  await chip(page, 'ללא');
  assert.deepEqual(await talk(page), { pressed: ['ללא'], stage: null, corner: null, lo: 35, hi: 60 });
}));

test('talk level with the light on: its preset sets the thresholds; a whisper in a quiet room is green under "לחישה", red under "שקט"', (t) => withMicPage(t, async (page) => {
  // Each sound: the level it reads at sensitivity 5, and the colour under each level.
  const cases = [
    { room: 'quiet', lvl: 20, colours: ['green', 'green', 'green', 'green'] },
    { room: 'whisper', lvl: 38.5, colours: ['red', 'green', 'green', 'green'] },
    { room: 'pairs', lvl: 56.9, colours: ['red', 'red', 'green', 'green'] },
    { room: 'group', lvl: 72.3, colours: ['red', 'red', 'red', 'green'] },
  ];
  await open(page);
  for (const c of cases) {
    setSound([{ seconds: 2, rms: rmsOfDb(ROOM[c.room]), hz: 2500 }]);
    await switchOn(page);
    for (let level = 0; level < TALK.length; level++) {
      await chip(page, TALK[level]);
      // Red is held back 0.7 s after the level has settled. The fake microphone may fall a
      // little behind on a loaded machine; the colours are what this checks.
      const l = await settled(page, c.lvl, 2, 3000);
      assert.ok(Math.abs(l.lvl - c.lvl) <= 2, `${c.room}: ${l.lvl}`);
      assert.equal(l.s, c.colours[level], `${c.room} under ${TALK[level]} at ${l.lvl}`);
    }
    await page.click('#nGo');
  }
  // Silence lowest, group work highest; the teacher can still move them, and the move stays.
  const presets = [];
  await switchOn(page, { sound: false });
  for (const level of TALK) {
    await chip(page, level);
    const s = await talk(page);
    presets.push([s.lo, s.hi]);
  }
  presets.reduce((a, b) => { assert.ok(b[0] > a[0] && b[1] > a[1], JSON.stringify(presets)); return b; });
  const posted = page.waitForRequest((r) => r.url().endsWith('/api/data') && JSON.parse(r.postData()).set.noiseHi === 95);
  await page.fill('#nHi', '95');
  await page.clock.runFor(1000);
  assert.deepEqual(await talk(page), { pressed: [TALK[3]], stage: TALK[3], corner: null, lo: presets[3][0], hi: 95 });
  await posted;
  // A level chosen while the light is off sets its thresholds when the light comes on.
  await page.click('#nGo');
  await chip(page, TALK[0]);
  assert.equal((await talk(page)).hi, 95);
  await switchOn(page, { sound: false });
  assert.deepEqual([(await talk(page)).lo, (await talk(page)).hi], presets[0]);
}));

test('talk level: the full-screen bar steps through the levels while the light is on; a reload keeps the level', (t) => withMicPage(t, async (page) => {
  await open(page);
  await page.click('#fullBtn');
  const bar = () => page.$$eval('#fbar button', (bs) => bs.map((b) => b.textContent));
  assert.deepEqual(await bar(), ['🎤 הפעלה', 'יציאה ממסך מלא']);
  await page.click('#fsX');
  await switchOn(page, { sound: false });
  await page.click('#fullBtn');
  assert.deepEqual(await bar(), ['⏹ כיבוי', '💬 ללא', 'יציאה ממסך מלא']);
  const seen = [];
  for (let i = 0; i < 5; i++) {
    await page.click('#fbar [data-a="nTalkNext"]');
    seen.push([(await bar())[1], (await talk(page)).stage]);
  }
  assert.deepEqual(seen, [...TALK.map((x) => [x, x]), ['💬 ללא', null]]);
  assert.equal(await page.getAttribute('#fbar [data-a="nTalkNext"]', 'title'), 'רמת הדיבור הבאה');
  await page.click('#fbar [data-a="nTalkNext"]');
  await page.click('#fbar [data-a="nTalkNext"]');
  assert.equal((await talk(page)).stage, TALK[1]);
  await page.click('#fsX');
  const kept = page.waitForRequest((r) => r.url().endsWith('/api/draft') && JSON.parse(r.postData()).talk === 1);
  await page.clock.runFor(1000);
  await kept;
  await page.reload();
  await until(() => page.evaluate(() => window.__loaded), 'the page to take in its state');
  await page.click('nav.modes [data-m="noise"]');
  assert.deepEqual((await talk(page)).pressed, [TALK[1]]);
  assert.equal((await talk(page)).stage, TALK[1]);
}));

test('accessibility: no serious or critical findings with the talk sign shown and the light on', (t) => withMicPage(t, async (page) => {
  setSound([{ seconds: 2, rms: rmsOfDb(ROOM.whisper), hz: 2500 }]);
  await open(page, { sideLight: true });
  await switchOn(page);
  await chip(page, TALK[1]);
  await page.clock.runFor(3000);
  fs.mkdirSync(paths.results, { recursive: true });
  await page.setViewportSize({ width: 1280, height: 720 });
  await page.screenshot({ path: path.join(paths.results, 'talk-level.png') });
  await page.click('#fullBtn');
  await page.screenshot({ path: path.join(paths.results, 'talk-level-full.png') });
  await page.click('#fsX');
  await page.click('nav.modes [data-m="timer"]');
  await page.clock.runFor(200);
  await page.screenshot({ path: path.join(paths.results, 'talk-level-corner.png') });
  await page.click('nav.modes [data-m="noise"]');
  await page.clock.resume();
  assert.deepEqual(await axe(page), []);
}));

test('talk level from a draft: a level comes back, anything else shows none', (t) => withMicPage(t, async (page) => {
  for (const [talkValue, want] of [[2, TALK[2]], ['1', null], ['constructor', null], [7, null], [1.5, null], [null, null]]) {
    // The page before goes first, so that what it leaves as it goes is not this draft's place.
    await page.goto('about:blank');
    await storeData(host, {});
    const res = await fetch(`${host.url}api/draft`, {
      method: 'POST', headers: { 'X-Token': host.token, 'Content-Type': 'application/json' },
      body: JSON.stringify({ v: 1, talk: talkValue }),
    });
    assert.equal(res.status, 200);
    await openStage(page, host, { audio: false, data: null });
    await page.click('nav.modes [data-m="noise"]');
    const s = await talk(page);
    assert.deepEqual([s.stage, s.pressed], [want, [want || 'ללא']], JSON.stringify(talkValue));
  }
}));
