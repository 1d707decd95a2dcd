'use strict';
// The noise light with Chromium's fake microphone playing sound files of known level: levels,
// colours, the red hold-back and the alarm, calibration, the sliders, quiet time, refusals, and
// that switching off lets go of the microphone.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, useSite, until, sleep, ACCEPTED } = require('./lib');
const { withMicPage, setSound } = require('./lib/mic');
const { ON, OFF, openNoise, light, switchOn, settled } = require('./fixtures/noise-page');
const { toast } = require('./lib/stubs');
const { axe } = require('./lib/axe');
const { rmsOfDb } = require('./lib/wav');

const CAL = '🎯 כיול לפי הכיתה עכשיו';
const FIRST = 'קודם מפעילים את הרמזור.';
// The RMS whose level reads `lvl` at sensitivity 5: the scale runs from -75 dB to -10 dB.
const rmsOfLevel = (lvl) => rmsOfDb(lvl * 0.65 - 75);

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

// Opens the noise mode on the stored settings `set` (see the fixture).
const open = (page, set, opts) => openNoise(page, host, set, opts);

// Runs the loop `n` ticks, each followed by what the light shows then and the page's time.
async function ticks(page, n) {
  const out = [];
  for (let i = 0; i < n; i++) {
    await page.clock.runFor(100);
    out.push({ t: await page.evaluate(() => Date.now()), ...(await light(page)) });
  }
  return out;
}

// The alarms heard: groups of tones that started at the same moment, as [ms, tones].
async function alarms(page) {
  const tones = await page.evaluate(() => window.__mic.tones);
  const groups = new Map();
  for (const tone of tones) groups.set(tone.ms, [...(groups.get(tone.ms) || []), tone]);
  return [...groups.entries()];
}

test('levels: a steady RMS of 0.01 reads 53.8 at sensitivity 5 and 84.6 at 10; the microphone asked as written', (t) => withMicPage(t, async (page) => {
  setSound([{ seconds: 2, rms: 0.01 }]);
  await open(page);
  await switchOn(page);
  const cases = [
    { sens: 5, lvl: 53.8, s: 'yellow', msg: 'קצת יותר בשקט...' },
    { sens: 10, lvl: 84.6, s: 'red', msg: 'רעש מדי!' },
    { sens: 1, lvl: 29.2, s: 'green', msg: 'שקט, יפה מאוד!' },
  ];
  for (const c of cases) {
    await page.fill('#nSens', String(c.sens));
    const l = await settled(page, c.lvl, 0.3, 5000);
    assert.ok(Math.abs(l.lvl - c.lvl) <= 0.3 + l.lvlPx / 2, `sensitivity ${c.sens}: ${l.lvl}`);
    // Both meters show the one level, each to its nearest pixel.
    assert.ok(Math.abs(l.side - l.lvl) <= (l.sidePx + l.lvlPx) / 2 + 1e-6, `the panel's meter ${l.side}, the stage's ${l.lvl}`);
    assert.deepEqual([l.s, l.msg, l.cls], [c.s, c.msg, c.s], `sensitivity ${c.sens}`);
  }
  const mic = await page.evaluate(() => ({
    asked: window.__mic.asked,
    fft: window.__mic.analysers.map((a) => a.fftSize),
    edges: window.__mic.edges,
    recorders: window.__mic.recorders,
  }));
  assert.deepEqual(mic.asked, [{ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false }, video: false }]);
  assert.deepEqual(mic.fft, [2048]);
  // The microphone feeds the analyser and nothing else; the analyser feeds nothing.
  assert.deepEqual(mic.edges.filter((e) => e[0] !== 'OscillatorNode' && e[0] !== 'GainNode'),
    [['MediaStreamAudioSourceNode', 'AnalyserNode']]);
  assert.equal(mic.recorders, 0);
}));

test('a half-second burst above the red threshold shows yellow, never red, and sounds no alarm', (t) => withMicPage(t, async (page) => {
  // Real time: the loop's own timer against the microphone's own clock.
  const quiet = rmsOfLevel(23);
  setSound([{ seconds: 1.5, rms: quiet }, { seconds: 0.5, rms: 0.3 }, { seconds: 4, rms: quiet }]);
  await open(page, {}, { timers: false });
  await page.evaluate(() => {
    window.__seen = { s: [], top: 0 };
    const tl = document.getElementById('tl');
    const meter = document.getElementById('lMeter');
    new MutationObserver(() => {
      window.__seen.s.push(tl.dataset.s);
      window.__seen.top = Math.max(window.__seen.top, (parseFloat(meter.style.getPropertyValue('--fill')) || 0) * 100);
    }).observe(document.querySelector('[data-v="noise"]'), { attributes: true, subtree: true });
  });
  await switchOn(page);
  await sleep(3500);
  const seen = await page.evaluate(() => window.__seen);
  assert.ok(seen.top >= 60, `the level went above the red threshold (${seen.top})`);
  assert.ok(seen.s.includes('yellow'));
  assert.ok(!seen.s.includes('red'), seen.s.join(' '));
  assert.deepEqual(await alarms(page), []);
}));

for (const alarm of [true, false]) {
  test(`a loud level held: red after 0.7 s, ${alarm ? 'three beeps at about 3 s and 13 s' : 'no beeps with the alarm off'}`, (t) => withMicPage(t, async (page) => {
    setSound([{ seconds: 2, rms: 0.3 }]);
    await open(page, { noiseAlarm: alarm });
    assert.equal(await page.isChecked('#nAlarm'), alarm);
    await switchOn(page);
    const run = await ticks(page, 145);
    // The reading that first reached the red threshold (60).
    const hit = run.find((r) => r.lvl >= 60);
    const red = run.find((r) => r.s === 'red');
    assert.equal(red.t - hit.t, 700);
    assert.ok(run.filter((r) => r.t >= red.t).every((r) => r.s === 'red'));
    assert.ok(run.filter((r) => r.t < red.t).every((r) => r.s !== 'red'));
    const heard = (await alarms(page)).map(([ms, tones]) => ({
      after: ms - hit.t,
      tones: tones.map((x) => [x.hz, x.type]),
      // Each beep's start within the alarm, in seconds; the real audio clock moves on by a few
      // milliseconds between the tones being scheduled.
      starts: tones.map((x) => x.when - tones[0].when),
    }));
    const beep = [1000, 'square'];
    assert.deepEqual(heard.map((h) => [h.after, h.tones]), alarm ? [[3100, [beep, beep, beep]], [13200, [beep, beep, beep]]] : []);
    for (const h of heard) h.starts.forEach((x, i) => assert.ok(Math.abs(x - i * 0.35) < 0.02, `beep ${i} at ${x}`));
  }));
}

test('calibration: the room\'s 80th percentile plus 10 and 25, within their bounds, saved', (t) => withMicPage(t, async (page) => {
  const cases = [
    { sound: rmsOfLevel(30), lo: 40, hi: 55 },
    { sound: 0, lo: 30, hi: 45 },
    { sound: rmsOfLevel(80), lo: 90, hi: 99 },
  ];
  await open(page);
  for (const c of cases) {
    setSound([{ seconds: 2, rms: c.sound }]);
    await switchOn(page, { sound: c.sound > 0 });
    const done = `✓ הרמזור כויל. צהוב מ-${c.lo}, אדום מ-${c.hi}.`;
    // On the paused clock a whole calibration reads the microphone within a few real
    // milliseconds, and the fake microphone may fall behind for a moment on a loaded machine:
    // up to three calibrations, a moment apart, for the thresholds of the steady sound.
    let posted;
    for (let round = 0; round < 3; round++) {
      if (round) await sleep(300);
      await page.clock.runFor(5000);
      await page.click('#nCal');
      assert.deepEqual(await page.evaluate(() => [document.getElementById('nCal').disabled, document.getElementById('nCal').textContent]),
        [true, '🎯 מקשיבים 5 שניות...']);
      await page.clock.runFor(5000);
      // Still listening: it ends with the first sample more than 5 s after the start.
      assert.equal(await page.isDisabled('#nCal'), true);
      posted = page.waitForRequest((r) => r.url().endsWith('/api/data'));
      posted.catch(() => {});
      await page.clock.runFor(100);
      assert.deepEqual(await page.evaluate(() => [document.getElementById('nCal').disabled, document.getElementById('nCal').textContent]), [false, CAL]);
      if ((await toast(page) || {}).text === done) break;
    }
    assert.deepEqual(await toast(page), { text: done, bad: false });
    assert.deepEqual(await page.evaluate(() => ['nLo', 'nLoV', 'nHi', 'nHiV'].map((id) => {
      const e = document.getElementById(id);
      return 'value' in e && e.tagName === 'INPUT' ? e.value : e.textContent;
    })), [c.lo, c.lo, c.hi, c.hi].map(String));
    await page.clock.runFor(400);
    const set = JSON.parse((await posted).postData()).set;
    assert.deepEqual([set.noiseLo, set.noiseHi], [c.lo, c.hi]);
    await page.click('#nGo');
  }
  // With the light off it does not start.
  await page.click('#nCal');
  assert.deepEqual(await toast(page), { text: FIRST, bad: true });
  assert.equal(await page.isDisabled('#nCal'), false);
}));

test('calibration ends with the light: switched off meanwhile, nothing changes', (t) => withMicPage(t, async (page) => {
  setSound([{ seconds: 2, rms: rmsOfLevel(50) }]);
  await open(page);
  const posts = [];
  page.on('request', (r) => { if (r.url().endsWith('/api/data')) posts.push(r.postData()); });
  await switchOn(page);
  await page.click('#nCal');
  await page.clock.runFor(2000);
  await page.click('#nGo');
  assert.deepEqual(await toast(page), { text: FIRST, bad: true });
  assert.deepEqual(await page.evaluate(() => [document.getElementById('nCal').disabled, document.getElementById('nCal').textContent]), [false, CAL]);
  await page.clock.runFor(6000);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('nLo').value, document.getElementById('nHi').value]), ['35', '60']);
  assert.deepEqual(posts, []);
  assert.notEqual((await toast(page) || {}).text, '✓ הרמזור כויל. צהוב מ-30, אדום מ-45.');
  // A new calibration can start once the light is on again.
  await switchOn(page);
  await page.click('#nCal');
  assert.equal(await page.isDisabled('#nCal'), true);
}));

test('sliders: a threshold pushed past the other stops one short of it; every move is shown and saved', (t) => withMicPage(t, async (page) => {
  await open(page);
  const cases = [
    { id: 'nLo', value: 80, expect: { lo: 59, hi: 60 } },
    { id: 'nHi', value: 10, expect: { lo: 59, hi: 60 } },
    { id: 'nHi', value: 90, expect: { lo: 59, hi: 90 } },
    { id: 'nLo', value: 20, expect: { lo: 20, hi: 90 } },
    { id: 'nHi', value: 2, expect: { lo: 20, hi: 21 } },
    { id: 'nSens', value: 8, expect: { lo: 20, hi: 21, sens: 8 } },
  ];
  for (const c of cases) {
    const posted = page.waitForRequest((r) => r.url().endsWith('/api/data'));
    await page.fill(`#${c.id}`, String(c.value));
    const shown = await page.evaluate(() => {
      const $ = (id) => document.getElementById(id);
      return {
        lo: +$('nLo').value, loV: +$('nLoV').textContent, hi: +$('nHi').value, hiV: +$('nHiV').textContent,
        sens: +$('nSens').value, marks: ['nM1', 'nM2', 'lm1', 'lm2'].map((id) => $(id).style.left),
      };
    });
    const e = { sens: 5, ...c.expect };
    assert.deepEqual(shown, { lo: e.lo, loV: e.lo, hi: e.hi, hiV: e.hi, sens: e.sens, marks: [`${e.lo}%`, `${e.hi}%`, `${e.lo}%`, `${e.hi}%`] }, `${c.id} ${c.value}`);
    await page.clock.runFor(400);
    const set = JSON.parse((await posted).postData()).set;
    assert.deepEqual([set.noiseLo, set.noiseHi, set.noiseSens], [e.lo, e.hi, e.sens]);
  }
  const posted = page.waitForRequest((r) => r.url().endsWith('/api/data'));
  await page.uncheck('#nAlarm');
  await page.clock.runFor(400);
  assert.equal(JSON.parse((await posted).postData()).set.noiseAlarm, false);
}));

test('quiet time: counted while green, kept while off, the words for none, under a minute, one and many', (t) => withMicPage(t, async (page) => {
  setSound([{ seconds: 2, rms: 0 }]);
  await open(page);
  const quiet = async () => page.evaluate(() => {
    const q = document.getElementById('lQuiet');
    return [q.textContent, q.querySelector('b') && q.querySelector('b').textContent];
  });
  assert.deepEqual(await quiet(page), ['מפעילים בלחיצה על "🎤 הפעלת הרמזור"', null]);
  await switchOn(page, { sound: false });
  const line = (q) => [`🌟 זמן שקט היום: ${q}`, q];
  assert.deepEqual(await quiet(page), line('פחות מדקה'));
  await page.clock.runFor(59000);
  assert.deepEqual(await quiet(page), line('פחות מדקה'));
  await page.clock.runFor(31000);
  assert.deepEqual(await quiet(page), line('דקה אחת'));
  await page.clock.runFor(210000);
  assert.deepEqual(await quiet(page), line('5 דקות'));
  await page.click('#nGo');
  assert.deepEqual((await light(page)).go, OFF);
  assert.deepEqual(await quiet(page), line('5 דקות'));
  // The pause adds nothing: 40 s off, then 30 s on, still under six minutes.
  await page.clock.runFor(40000);
  await switchOn(page, { sound: false });
  await page.clock.runFor(30000);
  assert.deepEqual(await quiet(page), line('5 דקות'));
  await page.clock.runFor(30000);
  assert.deepEqual(await quiet(page), line('6 דקות'));
}));

const REFUSALS = [
  { name: 'NotAllowedError', text: 'לא ניתנה הרשאה למיקרופון. מאשרים את המיקרופון בחלון שקופץ, ומנסים שוב.' },
  { name: 'NotFoundError', text: 'לא נמצא מיקרופון במחשב. מחברים מיקרופון (או מצלמת רשת עם מיקרופון) ומנסים שוב.' },
  { name: 'NotReadableError', text: 'לא הצלחנו להפעיל את המיקרופון.' },
  { name: 'throws', text: 'לא הצלחנו להפעיל את המיקרופון.' },
  { name: 'no interface', text: 'אין גישה למיקרופון במחשב הזה.' },
  // Granted, but no audio context can be made: the microphone is released at once.
  { name: 'no audio', text: 'לא הצלחנו להפעיל את המיקרופון.' },
];
for (const c of REFUSALS) {
  test(`refused (${c.name}): its message, the light stays off, no microphone kept`, (t) => withMicPage(t, async (page) => {
    await page.addInitScript((name) => {
      if (name === 'no interface') {
        Object.defineProperty(navigator, 'mediaDevices', { value: undefined });
      } else if (name === 'no audio') {
        window.AudioContext = function () { throw new Error('no audio here'); };
      } else {
        navigator.mediaDevices.getUserMedia = name === 'throws' ? () => { throw new TypeError('bad'); }
          : () => Promise.reject(new DOMException('refused', name));
      }
    }, c.name);
    await open(page);
    await page.click('#nGo');
    await until(() => toast(page), 'the message');
    assert.deepEqual(await toast(page), { text: c.text, bad: true });
    const l = await light(page);
    assert.deepEqual([l.go, l.s, l.msg], [OFF, 'off', 'הרמזור כבוי']);
    const tracks = await page.evaluate(() => window.__mic.streams.flatMap((s) => s.getTracks()).map((tr) => tr.readyState));
    assert.deepEqual(tracks, c.name === 'no audio' ? ['ended'] : []);
    // It can be tried again.
    await page.click('#toastX');
    await page.click('#nGo');
    await until(() => toast(page), 'the message again');
  }));
}

test('one request at a time; switching off stops every track and disconnects the analyser, the audio stays', (t) => withMicPage(t, async (page) => {
  setSound([{ seconds: 2, rms: 0.01 }]);
  await open(page);
  await page.evaluate(() => {
    const md = navigator.mediaDevices;
    const ask = md.getUserMedia;
    window.__grants = [];
    md.getUserMedia = (c) => new Promise((resolve, reject) => {
      window.__grants.push(() => ask.call(md, c).then(resolve, reject));
    });
  });
  await page.click('#nGo');
  // The prompt is open: another click, Space and the full-screen bar's button ask nothing more.
  await page.click('#nGo');
  await page.mouse.click(5, 400);
  await page.keyboard.press(' ');
  await page.click('#fullBtn');
  await page.click('#fbar [data-a="nGo"]');
  await page.click('#fsX');
  assert.equal(await page.evaluate(() => window.__grants.length), 1);
  await page.evaluate(() => window.__grants[0]());
  await until(async () => (await light(page)).go === ON, 'the light to switch on');
  await page.clock.runFor(1000);
  await page.click('#nGo');
  const after = await page.evaluate(() => ({
    tracks: window.__mic.streams.flatMap((s) => s.getTracks()).map((tr) => tr.readyState),
    cuts: window.__mic.cuts.sort(),
    audio: window.__mic.contexts.map((c) => c.state),
  }));
  assert.deepEqual(after, { tracks: ['ended'], cuts: ['AnalyserNode', 'MediaStreamAudioSourceNode'], audio: ['running'] });
  const l = await light(page);
  assert.deepEqual([l.go, l.s, l.lvl, l.side], [OFF, 'off', 0, 0]);
  assert.equal(await page.evaluate(() => document.getElementById('nInfo').textContent), '');
  // Off again, it asks anew.
  await page.click('#nGo');
  assert.equal(await page.evaluate(() => window.__grants.length), 2);
}));

test('the audio context runs while the light listens, and sleeps a few seconds after it is off', (t) => withMicPage(t, async (page) => {
  setSound([{ seconds: 2, rms: 0.01 }]);
  await open(page);
  await switchOn(page);
  const state = () => page.evaluate(() => window.__mic.contexts.map((c) => c.state));
  await page.clock.runFor(10000);
  assert.deepEqual(await state(), ['running']);
  await page.click('#nGo');
  await page.clock.runFor(2000);
  assert.deepEqual(await state(), ['running']);
  await page.clock.runFor(3000);
  await until(async () => (await state())[0] === 'suspended', 'the context to sleep');
  // On again: it wakes and the meter reads the room once more.
  await switchOn(page);
  assert.deepEqual(await state(), ['running']);
}));

test('the meters follow a changing level without starting a transition each tick', (t) => withMicPage(t, async (page) => {
  setSound([{ seconds: 0.3, rms: rmsOfLevel(20) }, { seconds: 0.3, rms: rmsOfLevel(70) }]);
  await open(page, {}, { timers: false });
  await switchOn(page);
  await page.evaluate(() => {
    window.__runs = 0;
    window.__moves = 0;
    const meter = document.getElementById('lMeter');
    // The light's own colours change with the level, a transition each: only the meters count.
    document.addEventListener('transitionrun', (e) => { if (e.target.closest('.lmtr, .mtr2')) window.__runs++; }, true);
    new MutationObserver(() => { window.__moves++; }).observe(meter, { attributes: true });
  });
  await sleep(2000);
  const seen = await page.evaluate(() => ({ runs: window.__runs, moves: window.__moves }));
  assert.ok(seen.moves >= 10, `the meter moved ${seen.moves} times`);
  assert.ok(seen.runs <= 2, `${seen.runs} transitions`);
}));

test('a microphone that goes away switches the light off with a message', (t) => withMicPage(t, async (page) => {
  setSound([{ seconds: 2, rms: 0.01 }]);
  await open(page);
  await switchOn(page);
  await page.click('#nCal');
  await page.clock.runFor(1000);
  await page.evaluate(() => window.__mic.streams[0].getAudioTracks()[0].dispatchEvent(new Event('ended')));
  assert.deepEqual(await toast(page), { text: 'המיקרופון נותק. הרמזור כבה.', bad: true });
  const l = await light(page);
  assert.deepEqual([l.go, l.s], [OFF, 'off']);
  assert.equal(await page.isDisabled('#nCal'), false);
  assert.deepEqual(await page.evaluate(() => window.__mic.streams[0].getTracks().map((tr) => tr.readyState)), ['ended']);
}));

test('the corner light follows the colour in other modes; the alarm still sounds there', (t) => withMicPage(t, async (page) => {
  setSound([{ seconds: 2, rms: 0.3 }]);
  await open(page, { sideLight: true });
  const corner = () => page.evaluate(() => {
    const c = document.getElementById('ccLight');
    return c.hidden ? 'hidden' : c.dataset.s;
  });
  assert.equal(await corner(), 'hidden');
  await switchOn(page);
  // The noise mode itself shows the big light only.
  await page.clock.runFor(100);
  assert.equal(await corner(), 'hidden');
  await page.click('nav.modes [data-m="timer"]');
  const start = await page.evaluate(() => Date.now());
  const seen = [];
  for (let i = 0; i < 40; i++) {
    await page.clock.runFor(100);
    seen.push(await corner());
  }
  // Green for the one reading in the noise mode, then rising: yellow, and red once held.
  assert.equal(seen[0], 'yellow');
  assert.equal(seen.at(-1), 'red');
  const heard = await alarms(page);
  assert.equal(heard.length, 1);
  assert.ok(heard[0][0] - start <= 4000);
  await page.click('nav.modes [data-m="noise"]');
  await page.click('#nGo');
  await page.click('nav.modes [data-m="clock"]');
  assert.equal(await corner(), 'hidden');
}));

test('accessibility: no serious or critical findings in the noise mode, off and on', (t) => withMicPage(t, async (page) => {
  setSound([{ seconds: 2, rms: 0.01 }]);
  await open(page);
  await switchOn(page);
  await page.clock.runFor(3000);
  // axe-core waits on timers of its own.
  await page.clock.resume();
  assert.deepEqual(await axe(page), [], 'on');
  await page.click('#nGo');
  assert.deepEqual(await axe(page), [], 'off');
}));
