'use strict';
// The settings dialog: stored values in its controls, every change applied and saved at once.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED } = require('./lib');
const { openStage, storeData, tones } = require('./lib/stage');

const T0 = Date.parse('2025-03-10T06:00:00Z');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

// The documents posted to /api/data, in order.
function posts(page) {
  const list = [];
  page.on('request', (r) => { if (r.url().endsWith('/api/data')) list.push(r.postDataJSON()); });
  return list;
}

function controls(page) {
  return page.evaluate(() => ({
    sound: sSound.checked,
    bell: document.querySelector('input[name="sBell"]:checked')?.value,
    vol: sVol.value,
    volText: sVolV.textContent,
    w5: sW5.checked,
    w1: sW1.checked,
    digits: document.querySelector('input[name="sDig"]:checked')?.value,
    cClock: sCClock.checked,
    cLight: sCLight.checked,
    speak: sSpeak.value,
    speakText: sSpeakV.textContent,
    secs: cSecs.checked,
  }));
}

// Picks a choice of a segmented group by its label, as a user clicks it.
const choose = (page, name) => page.locator('#setDlg .seg label', { hasText: name }).click();

// Moves a slider to each value in turn, `every` ms apart on the page's clock, then lets go.
async function drag(page, id, values, every) {
  for (const v of values) {
    await page.evaluate(([i, x]) => {
      const e = document.getElementById(i);
      e.value = String(x);
      e.dispatchEvent(new Event('input', { bubbles: true }));
    }, [id, v]);
    await page.clock.runFor(every);
  }
  await page.evaluate((i) => document.getElementById(i).dispatchEvent(new Event('change', { bubbles: true })), id);
}

test('opening shows the stored values; 0 shows "בלי", 90 shows 01:30, 400 stays shown as stored', (t) => withPage(t, async (page) => {
  const set = { sound: false, bell: 'gong', vol: 35, warn5: false, warn1: true, digits: 'sky', sideClock: false, sideLight: true, speakSec: 90, secs: false };
  await openStage(page, host, { time: T0, data: { set } });
  await page.click('#setBtn');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'setBtn', 'the focus moves 30 ms later');
  await page.clock.runFor(30);
  // On the heading, which a Space meant for the timer cannot change.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'sT');
  assert.deepEqual(await controls(page), {
    sound: false, bell: 'gong', vol: '35', volText: '35', w5: false, w1: true, digits: 'sky',
    cClock: false, cLight: true, speak: '90', speakText: '01:30', secs: false,
  });
  for (const [speakSec, slider, text] of [[0, '0', 'בלי'], [400, '300', '06:40']]) {
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#setDlg'), true);
    await storeData(host, { set: { speakSec } });
    await page.reload();
    await page.evaluate(() => window.__loaded);
    await page.click('#setBtn');
    const c = await controls(page);
    assert.deepEqual([c.speak, c.speakText], [slider, text], String(speakSec));
  }
  // Moving the slider replaces the stored 400 by its own value.
  const sent = posts(page);
  await drag(page, 'sSpeak', [285], 10);
  await page.clock.runFor(400);
  assert.equal((await controls(page)).speakText, '04:45');
  assert.equal(sent.at(-1).set.speakSec, 285);
}));

test('every control sets its field; a burst of changes is one save, 400 ms after the last', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  const sent = posts(page);
  await page.click('#setBtn');
  const cases = [
    { act: () => page.uncheck('#sSound'), field: 'sound', value: false },
    { act: () => page.check('#sSound'), field: 'sound', value: true },
    { act: () => page.uncheck('#sW5'), field: 'warn5', value: false },
    { act: () => page.uncheck('#sW1'), field: 'warn1', value: false },
    { act: () => page.uncheck('#sCClock'), field: 'sideClock', value: false },
    { act: () => page.check('#sCLight'), field: 'sideLight', value: true },
    { act: () => choose(page, 'רך'), field: 'bell', value: 'soft' },
    { act: () => choose(page, 'תכלת'), field: 'digits', value: 'sky' },
    { act: () => drag(page, 'sVol', [40], 10), field: 'vol', value: 40 },
    { act: () => drag(page, 'sSpeak', [0], 10), field: 'speakSec', value: 0 },
  ];
  for (const c of cases) {
    await c.act();
    await page.clock.runFor(100);
  }
  assert.equal(sent.length, 0);
  await page.clock.runFor(300);
  assert.equal(sent.length, 1);
  for (const c of cases.slice(1)) assert.equal(sent[0].set[c.field], c.value, c.field);
  assert.equal((await controls(page)).speakText, 'בלי');
  // The stored document comes back into the dialog after a reload.
  await page.reload();
  await page.evaluate(() => window.__loaded);
  await page.click('#setBtn');
  assert.deepEqual(await controls(page), {
    sound: true, bell: 'soft', vol: '40', volText: '40', w5: false, w1: false, digits: 'sky',
    cClock: false, cLight: true, speak: '0', speakText: 'בלי', secs: true,
  });
}));

test('dragging the volume for two seconds: one save 400 ms after the drag, one sound when let go', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  const sent = posts(page);
  await page.click('#setBtn');
  await choose(page, 'גונג');
  assert.equal((await tones(page, true)).length, 3, 'choosing the gong plays it once');
  await page.clock.runFor(400);
  sent.length = 0;
  const values = Array.from({ length: 21 }, (_, i) => 70 - Math.round(i * 2.5));
  await drag(page, 'sVol', values, 100);
  assert.equal(sent.length, 0);
  // The gong once, at the new volume, when the slider is let go.
  const played = await tones(page, true);
  assert.deepEqual(played.map((x) => x.f), [196, 294, 392]);
  assert.equal(played[0].peak, 0.7 * 0.2);
  await page.clock.runFor(299);
  assert.equal(sent.length, 0);
  await page.clock.runFor(1);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].set.vol, 20);
  await page.clock.runFor(2000);
  assert.equal(sent.length, 1);
  // The test button plays the chosen sound; with sound off neither it nor a choice plays.
  await page.click('#sTest');
  assert.equal((await tones(page, true)).length, 3);
  await page.uncheck('#sSound');
  await choose(page, 'פעמון');
  await page.click('#sTest');
  assert.deepEqual(await tones(page), []);
}));

test('the digits take the chosen colour at once, except in the warning and end colours', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  const colour = () => page.evaluate(() => getComputedStyle(vDig).color);
  await page.click('#setBtn');
  await choose(page, 'זהב');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => vDig.style.getPropertyValue('--dc')), '#f7d06c');
  assert.equal(await colour(), 'rgb(247, 208, 108)');
  await page.click('#tPre [data-min="1"]');
  assert.equal(await colour(), 'rgb(255, 107, 107)');
  await page.click('#tPre [data-min="10"]');
  await page.click('#tGo');
  await page.clock.runFor(520100);
  assert.equal(await colour(), 'rgb(255, 211, 77)');
  // The other views' digits follow the setting too.
  for (const [m, id] of [['clock', 'cvTime'], ['watch', 'wvDig']]) {
    await page.click(`nav.modes [data-m="${m}"]`);
    assert.equal(await page.evaluate((i) => getComputedStyle(document.getElementById(i)).color, id), 'rgb(247, 208, 108)', m);
  }
}, { reducedMotion: 'reduce' }));

test('the radio buttons are hidden from sight only: reachable by keyboard and by name', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0 });
  await page.click('#setBtn');
  for (const name of ['פעמון', 'גונג', 'רך', 'צפצוף', 'לבן', 'זהב', 'ירוק', 'תכלת']) {
    assert.equal(await page.getByRole('radio', { name }).count(), 1, name);
  }
  assert.equal(await page.getByRole('radiogroup', { name: 'צליל הסיום' }).count(), 1);
  assert.equal(await page.getByRole('radiogroup', { name: 'צבע הספרות' }).count(), 1);
  assert.equal(await page.getByRole('dialog', { name: '⚙️ הגדרות' }).count(), 1);
  // Arrow keys move the choice within a group, as with any radio group.
  await page.getByRole('radio', { name: 'פעמון' }).focus();
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.querySelector('input[name="sBell"]:checked').value), 'gong');
  // The backdrop and the two close buttons close it; closing changes nothing.
  await page.keyboard.press('Escape');
  for (const close of [() => page.click('#setDlg .x'), () => page.click('#setDlg .foot .btn'), () => page.mouse.click(5, 5)]) {
    await page.click('#setBtn');
    await close();
    assert.equal(await page.isHidden('#setDlg'), true);
  }
}));
