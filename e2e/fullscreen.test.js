'use strict';
// Full screen and its button bar, and the corner widgets: entering and leaving by every way,
// a browser that refuses, idling, the bar per mode and what its buttons press, the corner
// clock and light.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, until, sleep, ACCEPTED } = require('./lib');
const { openStage } = require('./lib/stage');
const { fakeMic, hebrewKey, toast } = require('./lib/stubs');
const { axe } = require('./lib/axe');
const { classDoc, queueState, tap } = require('./fixtures/queue-page');
const { view } = require('./lib/plan');

const EXIT = 'יציאה ממסך מלא';

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

// Opens the stage on `data` (the defaults unless given) with the default settings merged with
// `set`; `time` pauses the page's clock. The audio context is the real one, which the noise
// light needs.
async function open(page, { set = {}, time = null, data = {} } = {}) {
  const doc = { ...data, set };
  await openStage(page, host, time ? { time, audio: false, data: doc } : { worker: true, audio: false, data: doc });
}

// The page's layout and the browser's own full-screen state.
function state(page) {
  return page.evaluate(() => {
    const shown = (sel) => getComputedStyle(document.querySelector(sel)).display !== 'none';
    const st = document.getElementById('stage').getBoundingClientRect();
    return {
      layout: document.body.classList.contains('full'),
      browser: !!document.fullscreenElement,
      idle: document.body.classList.contains('idle'),
      top: shown('header.top'),
      modes: shown('nav.modes'),
      side: shown('aside.side'),
      fsX: shown('#fsX'),
      fbar: shown('#fbar'),
      // The window itself scrolls only outside the full-screen layout.
      scrolls: getComputedStyle(document.documentElement).overflow !== 'hidden',
      stage: [Math.round(st.width), Math.round(st.height)],
    };
  });
}

// Waits until the browser's full-screen state has caught up with its requests.
// The browser's changes take their time on a loaded machine: the state counts as settled when it
// has stayed the same for half a second.
async function settled(page) {
  let last = null;
  let since = 0;
  await until(async () => {
    const s = await state(page);
    if (!last || JSON.stringify(s) !== JSON.stringify(last)) since = Date.now();
    last = s;
    await sleep(50);
    return Date.now() - since >= 500;
  }, 'the full-screen state to settle');
  return last;
}

// The bar's buttons: [data-a, text, gold].
function bar(page) {
  return page.evaluate(() => [...document.querySelectorAll('#fbar button')]
    .map((b) => [b.dataset.a, b.textContent, b.classList.contains('btn--gold')]));
}

const NORMAL = { layout: false, browser: false, top: true, modes: true, side: true, fsX: false, fbar: false, scrolls: true };
const FULL = { layout: true, top: false, modes: false, side: false, fsX: true, fbar: true, scrolls: false, stage: [1280, 800] };
const pick = (s, keys) => Object.fromEntries(Object.keys(keys).map((k) => [k, s[k]]));

const LEAVE = [
  ['the X', (page) => page.click('#fsX')],
  ['the bar\'s exit', (page) => page.click('#fbar [data-a="exit"]')],
  ['Escape', (page) => page.keyboard.press('Escape')],
  ['F', (page) => page.keyboard.press('f')],
  ['כ', (page) => hebrewKey(page, 'כ', 'KeyF')],
];

test('full screen: the button enters, the stage alone fills the screen; every way out brings the normal layout back', (t) => withPage(t, async (page) => {
  await open(page);
  assert.deepEqual(pick(await state(page), NORMAL), NORMAL);
  for (const [how, leave] of LEAVE) {
    await page.click('#fullBtn');
    assert.deepEqual(pick(await settled(page), { ...FULL, browser: true }), { ...FULL, browser: true }, how);
    await leave(page);
    assert.deepEqual(pick(await settled(page), NORMAL), NORMAL, how);
  }
  // F enters as well.
  await page.keyboard.press('F');
  assert.deepEqual(pick(await settled(page), { ...FULL, browser: true }), { ...FULL, browser: true });
}));

for (const refusal of ['rejects', 'throws']) {
  test(`a browser that refuses full screen (${refusal}): the layout fills the window, and every way leaves it`, (t) => withPage(t, async (page, log) => {
    await page.addInitScript((how) => {
      Element.prototype.requestFullscreen = function () {
        if (how === 'throws') throw new TypeError('not allowed');
        return Promise.reject(new TypeError('not allowed'));
      };
    }, refusal);
    await open(page);
    for (const [how, leave] of LEAVE) {
      await page.click('#fullBtn');
      assert.deepEqual(pick(await settled(page), { ...FULL, browser: false }), { ...FULL, browser: false }, how);
      await leave(page);
      assert.deepEqual(pick(await settled(page), NORMAL), NORMAL, how);
    }
    assert.deepEqual(log.filter((l) => l.startsWith('[pageerror]')), []);
  }));
}

test('a quick double or triple F leaves layout and browser agreeing, in full screen after an odd count', (t) => withPage(t, async (page) => {
  await open(page);
  for (const n of [2, 3, 2, 4]) {
    for (let i = 0; i < n; i++) await page.keyboard.press('f');
    const s = await settled(page);
    assert.equal(s.browser, s.layout, `${n} presses: ${JSON.stringify(s)}`);
    assert.equal(s.layout, n % 2 === 1, `${n} presses, the layout`);
    if (s.layout) await page.keyboard.press('Escape');
    assert.equal((await settled(page)).layout, false);
  }
}));

test('idle: 3.5 s without activity hides the bar, the X and the pointer; the mouse, a touch, Tab or a handled key bring them back', (t) => withPage(t, async (page) => {
  await open(page, { time: '2025-03-10T08:00:00Z' });
  await page.click('#fullBtn');
  const look = () => page.evaluate(() => ({
    idle: document.body.classList.contains('idle'),
    clicks: getComputedStyle(document.getElementById('fbar')).pointerEvents !== 'none' &&
      getComputedStyle(document.getElementById('fsX')).pointerEvents !== 'none',
    cursor: getComputedStyle(document.getElementById('stage')).cursor,
  }));
  const active = { idle: false, clicks: true, cursor: 'auto' };
  const gone = { idle: true, clicks: false, cursor: 'none' };
  const wake = [
    ['mouse', () => page.mouse.move(300, 300)],
    ['touch', () => page.evaluate(() => document.dispatchEvent(new Event('touchstart')))],
    ['Tab', () => page.keyboard.press('Tab')],
    ['a handled key (+)', () => page.keyboard.press('+')],
  ];
  let x = 100;
  for (const [how, act] of wake) {
    await page.clock.runFor(3499);
    assert.deepEqual(await look(), active, how);
    await page.clock.runFor(1);
    assert.deepEqual(await look(), gone, how);
    // A key the stage does not handle is no activity.
    await page.keyboard.press('x');
    assert.deepEqual(await look(), gone, how);
    await act();
    assert.deepEqual(await look(), active, how);
    await page.mouse.move(x += 10, 200);
  }
  // Out of full screen nothing idles.
  await page.keyboard.press('Escape');
  await page.clock.runFor(10000);
  assert.equal((await look()).idle, false);
}));

test('the bar holds the buttons of the mode, the first gold, and follows what runs', (t) => withPage(t, async (page) => {
  await page.addInitScript(fakeMic);
  await open(page);
  const modes = {
    timer: [['tGo', '▶'], ['tPlus', '＋1'], ['tMinus', '－1'], ['tReset', '↺']],
    watch: [['wGo', '▶'], ['wLap', '🏁'], ['wReset', '↺']],
    noise: [['nGo', '🎤 הפעלה']],
    queue: [['qNext', '▶ הבא'], ['qRand', '🎲']],
    plan: [['pGo', '▶'], ['pSkip', '⏭']],
    clock: [],
  };
  const expect = (list) => [...list.map(([a, text], i) => [a, text, i === 0]), ['exit', EXIT, false]];
  // Built for the mode whether or not the page is in full screen.
  for (const [m, list] of Object.entries(modes)) {
    await page.click(`nav.modes [data-m="${m}"]`);
    assert.deepEqual(await bar(page), expect(list), m);
  }
  // The lesson plan's second press pauses it: ▶ until it continues.
  const running = [
    ['timer', '#tGo', 'tGo', '⏸', '▶'],
    ['watch', '#wGo', 'wGo', '⏸', '▶'],
    ['noise', '#nGo', 'nGo', '⏹ כיבוי', '🎤 הפעלה'],
    ['plan', '#pGo', 'pGo', '⏸', '▶'],
  ];
  for (const [m, button, a, on, off] of running) {
    await page.click(`nav.modes [data-m="${m}"]`);
    await page.click(button);
    await until(async () => (await bar(page))[0][1] === on, `${m} running in the bar`);
    assert.deepEqual((await bar(page))[0], [a, on, true]);
    await page.click(button);
    await until(async () => (await bar(page))[0][1] === off, `${m} stopped in the bar`);
  }
  await page.click('#pGo');
  assert.deepEqual((await bar(page))[0], ['pGo', '⏸', true]);
}));

test('the bar\'s buttons press the panel\'s: the same effect, the same messages', (t) => withPage(t, async (page) => {
  await open(page);
  // The timer: ＋1 and －1 as the panel's minute buttons, ▶ as its start.
  await page.click('#fullBtn');
  const dig = () => page.textContent('#vDig');
  assert.equal(await dig(), '10:00');
  await page.click('#fbar [data-a="tPlus"]');
  assert.equal(await dig(), '11:00');
  await page.click('#fbar [data-a="tMinus"]');
  await page.click('#fbar [data-a="tMinus"]');
  assert.equal(await dig(), '09:00');
  // The bar's reset, like the panel's, goes back to the duration chosen.
  await page.click('#fbar [data-a="tReset"]');
  assert.equal(await dig(), '10:00');
  await page.click('#fbar [data-a="tGo"]');
  await until(async () => (await bar(page))[0][1] === '⏸', 'the countdown running');
  await page.click('#fbar [data-a="tGo"]');
  await until(async () => (await bar(page))[0][1] === '▶', 'the countdown paused');
  // Every bar button clicks its panel button once.
  await page.evaluate(() => {
    window.__clicks = {};
    for (const id of ['tGo', 'tPlus', 'tMinus', 'tReset', 'wGo', 'wLap', 'wReset', 'nGo']) {
      window.__clicks[id] = 0;
      document.getElementById(id).addEventListener('click', () => { window.__clicks[id]++; });
    }
  });
  const modes = { timer: ['tPlus', 'tMinus', 'tReset'], watch: ['wLap', 'wReset'] };
  for (const [m, ids] of Object.entries(modes)) {
    await page.evaluate((mode) => document.querySelector(`nav.modes [data-m="${mode}"]`).click(), m);
    for (const id of ids) await page.click(`#fbar [data-a="${id}"]`);
  }
  const counts = await page.evaluate(() => window.__clicks);
  for (const [id, n] of Object.entries(counts)) assert.equal(n, Object.values(modes).flat().includes(id) ? 1 : 0, id);

  // The noise light's message comes the same way as from the panel.
  await page.evaluate(() => {
    navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('no', 'NotAllowedError'));
    document.querySelector('nav.modes [data-m="noise"]').click();
  });
  await page.click('#fbar [data-a="nGo"]');
  await until(() => toast(page), 'the refusal message');
  assert.deepEqual(await toast(page), { text: 'לא ניתנה הרשאה למיקרופון. מאשרים את המיקרופון בחלון שקופץ, ומנסים שוב.', bad: true });
}));

// The queue's and the plan's presses with what each must leave: the speaker and the line, or
// the plan's step, time and the bar's first label. A random pick would take the last in line.
const PRESSES = [
  ['queue', 'qNext', ['רון', ['דנה', 'יוסי']]],
  ['queue', 'qRand', ['יוסי', ['דנה']]],
  ['queue', 'qNext', ['דנה', []]],
  ['queue', 'qNext', ['—', []]],
  ['plan', 'pGo', ['חלק 1 מתוך 2', '00:20', '⏸']],
  ['plan', 'pGo', ['חלק 1 מתוך 2 · ⏸ בהשהיה', '00:20', '▶']],
  ['plan', 'pGo', ['חלק 1 מתוך 2', '00:10', '⏸']],
  ['plan', 'pSkip', ['חלק 2 מתוך 2', '00:20', '⏸']],
  ['plan', 'pSkip', ['שיעור · 1 דקות', '00:30', '▶']],
];

for (const via of ['panel', 'bar']) {
  test(`the queue and the plan by the ${via}: the next in line or at random, the plan started, paused, continued and skipped`, (t) => withPage(t, async (page) => {
    await open(page, { time: '2025-03-10T08:00:00Z', data: classDoc() });
    await page.evaluate(() => { Math.random = () => 0.99; });
    await page.click('nav.modes [data-m="queue"]');
    for (const i of [2, 0, 1]) await tap(page, i);
    const read = async (m) => {
      if (m === 'queue') {
        const q = await queueState(page);
        return [q.who, q.queue];
      }
      const v = await view(page);
      return [v.step, v.dig, (await bar(page))[0][1]];
    };
    for (const [k, [m, id, want]] of PRESSES.entries()) {
      await page.evaluate((mode) => document.querySelector(`nav.modes [data-m="${mode}"]`).click(), m);
      if (via === 'bar' && !(await state(page)).layout) await page.click('#fullBtn');
      // The bar has hidden itself while the plan ran: the teacher moves the mouse first.
      if (via === 'bar') await page.mouse.move(300 + k, 300);
      await page.click(via === 'bar' ? `#fbar [data-a="${id}"]` : `#${id}`);
      if (m === 'plan') await page.clock.runFor(10000);
      assert.deepEqual(await read(m), want, `${id} → ${JSON.stringify(want)}`);
    }
  }));
}

test('the bar follows a lesson plan that ends by itself within one tick', (t) => withPage(t, async (page) => {
  await open(page, { time: '2025-03-10T08:00:00Z', data: classDoc() });
  await page.click('nav.modes [data-m="plan"]');
  await page.click('#fullBtn');
  await page.click('#fbar [data-a="pGo"]');
  // Two half-minute segments: the second starts on the tick the first runs out.
  await page.clock.runFor(59999);
  assert.deepEqual((await bar(page))[0], ['pGo', '⏸', true]);
  await page.clock.runFor(101);
  assert.deepEqual((await bar(page))[0], ['pGo', '▶', true]);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.a), 'pGo');
}));

test('the bar follows the end of a countdown within one tick', (t) => withPage(t, async (page) => {
  await open(page, { time: '2025-03-10T08:00:00Z' });
  await page.fill('#tMin', '0');
  await page.fill('#tSec', '3');
  await page.press('#tSec', 'Tab');
  await page.click('#fullBtn');
  await page.click('#fbar [data-a="tGo"]');
  assert.equal((await bar(page))[0][1], '⏸');
  await page.clock.runFor(2999);
  assert.equal((await bar(page))[0][1], '⏸');
  await page.clock.runFor(101);
  assert.equal((await bar(page))[0][1], '▶');
  // The button was relabelled in place: the focus stays on it.
  assert.equal(await page.evaluate(() => document.activeElement.dataset.a), 'tGo');
}));

test('corner clock: hours and minutes in every mode but the clock, in full screen too, off with its setting', (t) => withPage(t, async (page) => {
  await open(page, { time: '2025-03-10T06:59:30Z' });
  const cc = () => page.evaluate(() => {
    const c = document.getElementById('ccClock');
    return c.hidden ? null : c.textContent;
  });
  for (const m of ['timer', 'watch', 'noise', 'queue', 'plan']) {
    await page.click(`nav.modes [data-m="${m}"]`);
    assert.equal(await cc(), '08:59', m);
  }
  await page.click('nav.modes [data-m="clock"]');
  assert.equal(await cc(), null);
  await page.click('nav.modes [data-m="timer"]');
  await page.clock.runFor(30000);
  assert.equal(await cc(), '09:00');
  await page.click('#fullBtn');
  assert.equal(await page.isVisible('#ccClock'), true);
  await page.keyboard.press('Escape');
  await page.click('#setBtn');
  await page.uncheck('#sCClock');
  assert.equal(await cc(), null);
  await page.check('#sCClock');
  assert.equal(await cc(), '09:00');
}, { timezoneId: 'Asia/Jerusalem' }));

test('corner light: only with its setting, while the light is on and another mode is shown', (t) => withPage(t, async (page) => {
  await page.addInitScript(fakeMic);
  await open(page, { time: '2025-03-10T08:00:00Z' });
  const cl = () => page.evaluate(() => {
    const c = document.getElementById('ccLight');
    return c.hidden ? null : c.dataset.s;
  });
  await page.click('nav.modes [data-m="noise"]');
  await page.click('#nGo');
  await until(async () => (await page.textContent('#nGo')) === '⏹ כיבוי הרמזור', 'the light on');
  await page.click('nav.modes [data-m="timer"]');
  await page.clock.runFor(100);
  // Off by default.
  assert.equal(await cl(), null);
  await page.click('#setBtn');
  await page.check('#sCLight');
  assert.equal(await cl(), 'green');
  assert.equal(await page.getAttribute('#ccLight', 'aria-label'), 'שקט, יפה מאוד!');
  await page.keyboard.press('Escape');
  for (const m of ['queue', 'plan']) {
    await page.click(`nav.modes [data-m="${m}"]`);
    assert.equal(await cl(), 'green', m);
  }
  await page.click('nav.modes [data-m="noise"]');
  assert.equal(await cl(), null);
  await page.click('#nGo');
  await page.click('nav.modes [data-m="watch"]');
  assert.equal(await cl(), null);
}));

test('accessibility: no serious or critical findings in full screen, active and idle', (t) => withPage(t, async (page) => {
  await open(page);
  await page.click('#fullBtn');
  await settled(page);
  assert.deepEqual(await axe(page), [], 'full screen');
  await page.evaluate(() => document.body.classList.add('idle'));
  assert.deepEqual(await axe(page), [], 'idle');
}));
