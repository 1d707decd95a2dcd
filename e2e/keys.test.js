'use strict';
// The keyboard: each shortcut in its mode and in both layouts, the places where keys are left
// alone (fields, dialogs, modifiers), keyboard users' own Space and Enter, held keys.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, until, ACCEPTED } = require('./lib');
const { openStage } = require('./lib/stage');
const { fakeMic, hebrewKey, toast } = require('./lib/stubs');
const { classDoc, queueState, tap } = require('./fixtures/queue-page');
const { view } = require('./lib/plan');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

async function open(page, data = {}) {
  await page.addInitScript(fakeMic);
  // Records, for every keydown that reaches the window, whether its default was prevented.
  await page.addInitScript(() => {
    window.__keys = [];
    window.addEventListener('keydown', (e) => window.__keys.push([e.key, e.defaultPrevented]));
  });
  await openStage(page, host, { time: '2025-03-10T08:00:00Z', audio: false, data });
}

// What the keys can change, read in one go.
function stage(page) {
  return page.evaluate(() => ({
    mode: document.querySelector('nav.modes [aria-selected="true"]').dataset.m,
    timer: document.getElementById('vDig').textContent,
    // The full-screen bar's first button: ⏸ while the mode's tool runs.
    bar: document.querySelector('#fbar button').textContent,
    laps: document.querySelectorAll('#wLaps > *').length,
    mic: window.__gum.calls,
    full: document.body.classList.contains('full'),
    dialog: [...document.querySelectorAll('.overlay')].some((o) => !o.hidden),
  }));
}

// The last key seen by the window and whether its default was prevented.
const lastKey = (page) => page.evaluate(() => window.__keys.at(-1));

// A click on an empty part of the page: the focus leaves any control, as after a mouse click.
const clickAway = (page) => page.mouse.click(640, 790);

async function mode(page, m) {
  await page.click(`nav.modes [data-m="${m}"]`);
  await clickAway(page);
}

test('Space and Enter start and stop the tool of the mode, and are kept from the page', (t) => withPage(t, async (page) => {
  await open(page);
  const before = await stage(page);
  const cases = [
    { m: 'timer', on: '⏸', off: '▶' },
    { m: 'watch', on: '⏸', off: '▶' },
    { m: 'noise', on: '⏹ כיבוי', off: '🎤 הפעלה' },
    // Nothing runs in the clock mode, and nothing changes.
    { m: 'clock', on: 'יציאה ממסך מלא', off: 'יציאה ממסך מלא' },
  ];
  for (const key of [' ', 'Enter']) {
    for (const c of cases) {
      await mode(page, c.m);
      await page.keyboard.press(key);
      await until(async () => (await stage(page)).bar === c.on, `${JSON.stringify(key)} in ${c.m}`);
      assert.deepEqual(await lastKey(page), [key, true], c.m);
      // The same key again stops what it started.
      await page.keyboard.press(key);
      await until(async () => (await stage(page)).bar === c.off, `${JSON.stringify(key)} again in ${c.m}`);
    }
  }
  const s = await stage(page);
  assert.deepEqual(s, { ...before, mode: 'clock', bar: 'יציאה ממסך מלא', mic: 2 });
}));

// A held key: n presses without a release, the later ones repeats.
async function hold(page, key, n) {
  for (let i = 0; i < n; i++) await page.keyboard.down(key);
  await page.keyboard.up(key);
}

test('Space and Enter call the next in line in the queue, and start, pause and continue the plan', (t) => withPage(t, async (page) => {
  await open(page, classDoc());
  // A random pick would take the last in line.
  await page.evaluate(() => { Math.random = () => 0.99; });
  await mode(page, 'queue');
  for (const i of [2, 0, 1]) await tap(page, i);
  await clickAway(page);
  const q = async () => {
    const s = await queueState(page);
    return [s.who, s.queue];
  };
  assert.deepEqual(await q(), ['—', ['רון', 'דנה', 'יוסי']]);
  await page.keyboard.press(' ');
  assert.deepEqual(await q(), ['רון', ['דנה', 'יוסי']]);
  assert.deepEqual(await lastKey(page), [' ', true]);
  await page.keyboard.press('Enter');
  assert.deepEqual(await q(), ['דנה', ['יוסי']]);
  // Held, it calls one pupil, not the rest of the line.
  await hold(page, ' ', 3);
  assert.deepEqual(await q(), ['יוסי', []]);
  // With nobody left the speaker steps down; once more, the empty queue says so.
  await page.keyboard.press('Enter');
  assert.deepEqual(await q(), ['—', []]);
  assert.equal(await toast(page), null);
  await page.keyboard.press(' ');
  assert.deepEqual(await toast(page), { text: 'התור ריק. לוחצים על שמות כדי להכניס אותם לתור.', bad: true });

  await mode(page, 'plan');
  const plan = async () => {
    const v = await view(page);
    return [v.step, v.dig, v.go];
  };
  assert.deepEqual(await plan(), ['שיעור · 1 דקות', '00:30', '▶ התחלת השיעור']);
  await page.keyboard.press(' ');
  await page.clock.runFor(10000);
  assert.deepEqual(await plan(), ['חלק 1 מתוך 2', '00:20', '⏸ השהיה']);
  assert.deepEqual(await lastKey(page), [' ', true]);
  await page.keyboard.press('Enter');
  await page.clock.runFor(10000);
  assert.deepEqual(await plan(), ['חלק 1 מתוך 2 · ⏸ בהשהיה', '00:20', '▶ המשך']);
  // Held, it continues once: two toggles would leave it paused.
  await hold(page, ' ', 2);
  await page.clock.runFor(5000);
  assert.deepEqual(await plan(), ['חלק 1 מתוך 2', '00:15', '⏸ השהיה']);
  // Nothing skips: the keys keep to the segment running.
  await page.clock.runFor(15100);
  assert.deepEqual(await plan(), ['חלק 2 מתוך 2', '00:30', '⏸ השהיה']);
}));

test('the letter keys in their modes, in the Latin and the Hebrew layout', (t) => withPage(t, async (page) => {
  await open(page);
  const press = (k) => (k.code ? hebrewKey(page, k.key, k.code) : page.keyboard.press(k.key));
  const cases = [
    { m: 'timer', key: { key: '+' }, timer: '11:00' },
    { m: 'timer', key: { key: '=' }, timer: '12:00' },
    { m: 'timer', key: { key: '-' }, timer: '11:00' },
    { m: 'timer', key: { key: '-' }, timer: '10:00' },
    { m: 'timer', key: { key: '-' }, timer: '09:00' },
    // Back to the duration chosen, not the 12 minutes the plus keys made.
    { m: 'timer', key: { key: 'r' }, timer: '10:00' },
    { m: 'timer', key: { key: '-' }, timer: '09:00' },
    { m: 'timer', key: { key: 'R' }, timer: '10:00' },
    { m: 'timer', key: { key: '-' }, timer: '09:00' },
    { m: 'timer', key: { key: 'ר', code: 'KeyR' }, timer: '10:00' },
    // Elsewhere these keys do nothing and keep their default.
    { m: 'watch', key: { key: '+' }, timer: '10:00', untouched: true },
    { m: 'clock', key: { key: 'r' }, timer: '10:00', untouched: true },
    { m: 'watch', key: { key: 'l' }, laps: 0, untouched: true },
  ];
  for (const c of cases) {
    await mode(page, c.m);
    await press(c.key);
    const s = await stage(page);
    if (c.timer) assert.equal(s.timer, c.timer, `${c.key.key} in ${c.m}`);
    if (c.laps !== undefined) assert.equal(s.laps, c.laps, `${c.key.key} in ${c.m}`);
    if (c.untouched) assert.deepEqual(await lastKey(page), [c.key.key, false], `${c.key.key} in ${c.m}`);
  }
  // Laps while the stopwatch runs.
  await mode(page, 'watch');
  await page.click('#wGo');
  await page.clock.runFor(1000);
  await clickAway(page);
  for (const k of [{ key: 'l' }, { key: 'L' }, { key: 'ך', code: 'KeyL' }]) await press(k);
  assert.equal((await stage(page)).laps, 3);
  // F, and כ on the same key, in any mode.
  for (const k of [{ key: 'f' }, { key: 'F' }, { key: 'כ', code: 'KeyF' }]) {
    const was = (await stage(page)).full;
    await press(k);
    assert.equal((await stage(page)).full, !was, k.key);
  }
}));

test('keys are left alone while typing, with Ctrl, Alt or Meta, and while a dialog is open', (t) => withPage(t, async (page) => {
  await open(page);
  const before = await stage(page);
  await page.evaluate(() => {
    const side = document.querySelector('[data-c="timer"]');
    const area = document.createElement('textarea');
    area.id = 'xArea';
    area.setAttribute('aria-label', 'x');
    const edit = document.createElement('div');
    edit.id = 'xEdit';
    edit.contentEditable = 'true';
    side.append(area, edit);
  });
  for (const field of ['#tTitle', '#xArea', '#xEdit']) {
    await page.click(field);
    await page.keyboard.type('f +r');
    await page.keyboard.press('Enter');
    assert.deepEqual(await stage(page), before, field);
    const typed = await page.evaluate((f) => {
      const e = document.querySelector(f);
      return 'value' in e ? e.value : e.textContent;
    }, field);
    assert.ok(typed.startsWith('f +r'), `${field}: ${typed}`);
  }
  await clickAway(page);
  // Modifier combinations stay the browser's (Ctrl+R reloads, Ctrl+F finds); dispatched by the
  // page, so that nothing reloads here.
  const combos = await page.evaluate(() => [['r', 'ctrlKey'], ['f', 'ctrlKey'], [' ', 'altKey'], ['Enter', 'metaKey'], ['+', 'ctrlKey']]
    .map(([key, mod]) => {
      const e = new KeyboardEvent('keydown', { key, [mod]: true, bubbles: true, cancelable: true });
      document.body.dispatchEvent(e);
      return e.defaultPrevented;
    }));
  assert.deepEqual(combos, [false, false, false, false, false]);
  // Shift is not looked at: Shift+F is F.
  await page.keyboard.press('Shift+F');
  assert.equal((await stage(page)).full, true);
  await page.keyboard.press('Escape');
  assert.deepEqual(await stage(page), before);
  // With the settings dialog open the stage takes no key; closed, it does again.
  await page.click('#setBtn');
  await page.clock.runFor(50);
  await page.keyboard.press(' ');
  await page.keyboard.press('f');
  assert.deepEqual(await stage(page), { ...before, dialog: true });
  await page.keyboard.press('Escape');
  await clickAway(page);
  await page.keyboard.press(' ');
  assert.equal((await stage(page)).bar, '⏸');
}));

test('keyboard users keep their keys: a control focused with Tab takes its own Space and Enter', (t) => withPage(t, async (page) => {
  await open(page);
  const before = await stage(page);
  const tabTo = async (sel) => {
    for (let i = 0; i < 40; i++) {
      if (await page.evaluate((s) => document.activeElement.matches(s), sel)) return;
      await page.keyboard.press('Tab');
    }
    throw new Error(`Tab never reached ${sel}`);
  };
  // A mode tab: Enter chooses it; the timer does not start.
  await clickAway(page);
  await tabTo('nav.modes [data-m="watch"]');
  await page.keyboard.press('Enter');
  assert.deepEqual(await stage(page), { ...before, mode: 'watch' });
  // The settings button: Space opens the dialog.
  await tabTo('#setBtn');
  await page.keyboard.press(' ');
  await page.clock.runFor(50);
  assert.equal((await stage(page)).dialog, true);
  await page.keyboard.press('Escape');
  // The focus is back on the settings button, still from the keyboard: Enter opens it again.
  await page.keyboard.press('Enter');
  await page.clock.runFor(50);
  assert.equal((await stage(page)).dialog, true);
  await page.keyboard.press('Escape');
  // The stopwatch's own start button, by Tab: one press starts it once (not twice).
  await tabTo('#wGo');
  await page.keyboard.press(' ');
  assert.equal((await stage(page)).bar, '⏸');
  await page.keyboard.press('Enter');
  assert.equal((await stage(page)).bar, '▶');
  // After a mouse click on a button the stage's keys hold: Space on the clicked lap button
  // starts and stops the stopwatch, it takes no lap.
  await page.click('#wReset');
  await page.click('#wLap');
  await page.keyboard.press(' ');
  assert.equal((await stage(page)).bar, '⏸');
  assert.deepEqual(await lastKey(page), [' ', true]);
  assert.equal((await stage(page)).laps, 0);
}));

test('a held key acts once; the minute keys repeat', (t) => withPage(t, async (page) => {
  await open(page);
  await clickAway(page);
  await hold(page, ' ', 4);
  assert.equal((await stage(page)).bar, '⏸');
  assert.deepEqual(await page.evaluate(() => window.__keys.filter((k) => k[0] === ' ').map((k) => k[1])), [true, true, true, true]);
  await page.keyboard.press(' ');
  await hold(page, 'f', 3);
  assert.equal((await stage(page)).full, true);
  await page.keyboard.press('Escape');
  await hold(page, '+', 3);
  assert.equal((await stage(page)).timer, '13:00');
  await mode(page, 'watch');
  await page.click('#wGo');
  await page.clock.runFor(1000);
  await clickAway(page);
  await hold(page, 'l', 3);
  assert.equal((await stage(page)).laps, 1);
}));

test('Escape closes an open dialog first, then leaves the full-screen layout', (t) => withPage(t, async (page) => {
  // A browser that refuses full screen, so Escape is the page's alone.
  await page.addInitScript(() => {
    Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('not allowed'));
  });
  await open(page);
  await page.keyboard.press('f');
  await page.evaluate(() => Base.open('setDlg'));
  await page.keyboard.press('Escape');
  assert.deepEqual([(await stage(page)).dialog, (await stage(page)).full], [false, true]);
  await page.keyboard.press('Escape');
  assert.equal((await stage(page)).full, false);
}));
