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
const { openStage, settled } = require('./lib/stage');
const paths = require('./lib/paths');

const { SCREENS: SIZES } = require('./lib/screens');
const MODES = ['timer', 'clock', 'watch', 'noise', 'queue', 'plan'];
const TIMES = [['09:59', 9, 59], ['59:59', 59, 59], ['1:30:00', 90, 0], ['10:00:00', 600, 0]];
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
    document.getElementById('tSec').value = String(s);
    document.getElementById('tMin').value = String(m);
    document.getElementById('tMin').dispatchEvent(new Event('change'));
  }, [min, sec]);
}

test('windowed on each projector and board: the stage and every control of the chosen panel are on screen', (t) => withPage(t, async (page) => {
  await openStage(page, host);
  const faults = [];
  for (const size of SIZES) {
    await page.setViewportSize(size.win);
    for (const m of MODES) {
      await page.click(`nav.modes [data-m="${m}"]`);
      await settled(page);
      await page.screenshot({ path: path.join(shots, `${size.name}-window-${m}.png`) });
      for (const f of await offScreen(page)) faults.push(`${size.name} ${m}: ${f}`);
    }
  }
  assert.deepEqual(faults, []);
}, { reducedMotion: 'reduce' }));

// The rectangles of the digits' text, the stage, the corner widgets, the banner and the signature.
function stageBoxes(page) {
  return page.evaluate(() => {
    const rect = (r) => r && r.width > 0 ? { l: r.left, t: r.top, r: r.right, b: r.bottom } : null;
    const el = (sel) => { const e = document.querySelector(sel); return e && e.getClientRects().length ? rect(e.getBoundingClientRect()) : null; };
    const dig = document.querySelector('.view:not([hidden]) .dig');
    const range = document.createRange();
    range.selectNodeContents(dig);
    return {
      text: dig.textContent,
      size: parseFloat(getComputedStyle(dig).fontSize),
      digits: rect(range.getBoundingClientRect()),
      stage: el('#stage'),
      corner: el('#ccClock'),
      banner: el('#warnbox'),
      signature: el('.sig img'),
    };
  });
}

const inside = (a, b) => a.l >= b.l - 0.5 && a.t >= b.t - 0.5 && a.r <= b.r + 0.5 && a.b <= b.b + 0.5;
const meet = (a, b) => a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;

test('the timer\'s longest texts stay inside the stage and apart from the corner, the banner and the signature, windowed and in full screen', (t) => withPage(t, async (page) => {
  await openStage(page, host, { data: { set: { cClock: true } } });
  const faults = [];
  for (const size of SIZES) {
    for (const full of [false, true]) {
      await page.setViewportSize(full ? size.full : size.win);
      if (full !== await page.evaluate(() => document.body.classList.contains('full'))) await page.keyboard.press('f');
      for (const [text, min, sec] of TIMES) {
        await setTimer(page, min, sec);
        await page.evaluate(() => { const w = document.getElementById('warnbox'); w.textContent = '⏳ נשארה דקה אחת'; w.hidden = false; });
        await settled(page);
        const b = await stageBoxes(page);
        const where = `${size.name} ${full ? 'full' : 'window'} ${text}`;
        if (b.text !== text) faults.push(`${where}: shows ${b.text}`);
        if (!inside(b.digits, b.stage)) faults.push(`${where}: digits ${JSON.stringify(b.digits)} outside ${JSON.stringify(b.stage)}`);
        // Readable from the back row: the digits take a good part of the stage.
        if (b.digits.r - b.digits.l < 0.6 * (b.stage.r - b.stage.l) && b.digits.b - b.digits.t < 0.3 * (b.stage.b - b.stage.t)) faults.push(`${where}: digits small, ${b.size} px`);
        const parts = ['digits', 'corner', 'banner', 'signature'].filter((k) => b[k]);
        for (let i = 0; i < parts.length; i++) {
          for (let j = i + 1; j < parts.length; j++) {
            if (meet(b[parts[i]], b[parts[j]])) faults.push(`${where}: ${parts[i]} meets ${parts[j]}`);
          }
        }
        if (text === '10:00:00') await page.screenshot({ path: path.join(shots, `${size.name}-${full ? 'full' : 'window'}-10h.png`) });
      }
      await page.evaluate(() => { document.getElementById('warnbox').hidden = true; });
    }
  }
  assert.deepEqual(faults, []);
}, { reducedMotion: 'reduce' }));

test('full screen at each size shows the whole content of every mode on the stage', (t) => withPage(t, async (page) => {
  await openStage(page, host);
  const faults = [];
  for (const size of SIZES) {
    await page.setViewportSize(size.full);
    for (const m of MODES) {
      if (await page.evaluate(() => document.body.classList.contains('full'))) await page.keyboard.press('f');
      await page.click(`nav.modes [data-m="${m}"]`);
      await page.keyboard.press('f');
      await page.screenshot({ path: path.join(shots, `${size.name}-full-${m}.png`) });
      const out = await page.evaluate(() => {
        const st = document.getElementById('stage').getBoundingClientRect();
        const bad = [];
        for (const e of document.querySelectorAll('.view:not([hidden]) *, #fbar .btn')) {
          if (!e.getClientRects().length || !e.textContent.trim()) continue;
          const r = e.getBoundingClientRect();
          if (r.left < st.left - 0.5 || r.top < st.top - 0.5 || r.right > st.right + 0.5 || r.bottom > st.bottom + 0.5) bad.push(`${e.id || e.className} ${Math.round(r.top)}–${Math.round(r.bottom)}`);
        }
        return bad;
      });
      for (const f of out) faults.push(`${size.name} ${m}: ${f}`);
    }
  }
  assert.deepEqual(faults, []);
}, { reducedMotion: 'reduce' }));

test('below 1000 px the stage comes first, wholly in the window', (t) => withPage(t, async (page) => {
  await openStage(page, host);
  for (const m of MODES) {
    await page.click(`nav.modes [data-m="${m}"]`);
    const [stage, side, H] = await page.evaluate(() => [document.getElementById('stage').getBoundingClientRect().toJSON(),
      document.querySelector('.side').getBoundingClientRect().toJSON(), innerHeight]);
    assert.ok(stage.bottom <= side.top && stage.bottom <= H, `${m}: stage ${stage.top}–${stage.bottom}, panel from ${side.top}`);
  }
}, { viewport: { width: 900, height: 738 } }));

test('the speaker\'s end words are bold red, and the noise sliders run left to right like the meter', (t) => withPage(t, async (page) => {
  await openStage(page, host);
  const look = await page.evaluate(() => {
    const end = document.createElement('b');
    end.className = 'qend';
    end.textContent = 'הזמן נגמר, תודה!';
    document.getElementById('qvSub').replaceChildren(end);
    const cs = getComputedStyle(end);
    return { color: cs.color, weight: cs.fontWeight, dirs: ['nSens', 'nLo', 'nHi'].map((id) => getComputedStyle(document.getElementById(id)).direction) };
  });
  assert.deepEqual(look, { color: 'rgb(255, 107, 107)', weight: '800', dirs: ['ltr', 'ltr', 'ltr'] });
  // Yellow at 30 and red at 45: the red thumb stands right of the yellow one.
  await page.click('nav.modes [data-m="noise"]');
  const at = async (id, v) => {
    const box = await page.locator(`#${id}`).boundingBox();
    const min = Number(await page.getAttribute(`#${id}`, 'min'));
    const max = Number(await page.getAttribute(`#${id}`, 'max'));
    await page.mouse.click(box.x + 8 + (box.width - 16) * (v - min) / (max - min), box.y + box.height / 2);
    return Number(await page.inputValue(`#${id}`));
  };
  const lo = await at('nLo', 30);
  const hi = await at('nHi', 45);
  assert.ok(Math.abs(lo - 30) <= 2 && Math.abs(hi - 45) <= 2, `${lo} ${hi}`);
}));
