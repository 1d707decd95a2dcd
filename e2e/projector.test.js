'use strict';
// The main page on the screens classrooms have (projectors and boards), windowed and in full
// screen, in every mode: the chosen tool's controls on screen without scrolling, the digits
// inside the stage at their longest, and the stage's corner, banner, signature and digits
// apart from each other. Screenshots of each land in test-results/projector for a person.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED } = require('./lib');
const { openStage } = require('./lib/stage');
const paths = require('./lib/paths');

const SIZES = [
  { name: '1024x768', win: { width: 1024, height: 738 }, full: { width: 1024, height: 768 } },
  { name: '1280x720', win: { width: 1280, height: 690 }, full: { width: 1280, height: 720 } },
  { name: '1366x768', win: { width: 1366, height: 738 }, full: { width: 1366, height: 768 } },
  { name: '1920x1080', win: { width: 1920, height: 1050 }, full: { width: 1920, height: 1080 } },
];
const MODES = ['timer', 'clock', 'watch', 'noise', 'queue', 'plan'];
const TIMES = [['9:59', 9, 59], ['59:59', 59, 59], ['1:30:00', 90, 0], ['10:00:00', 600, 0]];
const shots = path.join(paths.root, 'test-results', 'projector');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); fs.mkdirSync(shots, { recursive: true }); });
after(() => host && host.quit());

// Every control of the shown panel and the mode strip that lies outside the window; a control
// inside a scrolled list counts by the list's box.
function offScreen(page) {
  return page.evaluate(() => {
    const W = innerWidth;
    const H = innerHeight;
    const out = [];
    const panel = document.querySelector('.ctl:not([hidden])');
    const els = [...document.querySelectorAll('nav.modes button, #stage'), ...(panel ? panel.querySelectorAll('button, input, select, textarea') : [])];
    for (const el of els) {
      if (!el.getClientRects().length) continue;
      let box = el;
      for (let p = el.parentElement; p && p !== panel; p = p.parentElement) {
        const oy = getComputedStyle(p).overflowY;
        if (oy === 'auto' || oy === 'scroll') box = p;
      }
      const r = box.getBoundingClientRect();
      if (r.left < -1 || r.top < -1 || r.right > W + 1 || r.bottom > H + 1) {
        out.push(`${el.id || el.textContent.trim().slice(0, 14) || el.tagName} ${Math.round(r.left)},${Math.round(r.top)}–${Math.round(r.right)},${Math.round(r.bottom)}`);
      }
    }
    if (document.documentElement.scrollHeight > H + 1) out.push(`page scrolls: ${document.documentElement.scrollHeight} > ${H}`);
    return out;
  });
}

async function setTimer(page, min, sec) {
  await page.evaluate(([m, s]) => {
    const put = (id, v) => { const e = document.getElementById(id); e.value = String(v); e.dispatchEvent(new Event('change')); };
    put('tSec', s);
    put('tMin', m);
  }, [min, sec]);
}

test('windowed on each projector and board: the stage and every control of the chosen panel are on screen', (t) => withPage(t, async (page) => {
  await openStage(page, host);
  const faults = [];
  for (const size of SIZES) {
    await page.setViewportSize(size.win);
    for (const m of MODES) {
      await page.click(`nav.modes [data-m="${m}"]`);
      await page.screenshot({ path: path.join(shots, `${size.name}-window-${m}.png`) });
      for (const f of await offScreen(page)) faults.push(`${size.name} ${m}: ${f}`);
    }
  }
  assert.deepEqual(faults, []);
}, { reducedMotion: 'reduce' }));
