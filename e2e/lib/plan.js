'use strict';
// The lesson plan as a test sees it: a stored document to start from, the page opened on the
// plan mode under Playwright's clock, the stage and panel read as the user sees them, the
// sounds it plays and the documents it saves.
const { until } = require('./index');
const { openStage, tones } = require('./stage');

const T0 = new Date('2025-03-10T08:00:00Z').getTime();
const MIN = 60000;
// The demo plan's segments, in order.
const DEMO = ['חזרה על השיעור הקודם', 'הסבר החומר החדש', 'תרגול בזוגות', 'סיכום ושאלות'];

// Keeps a copy of every document the page posts to /api/data, in the order posted.
function recordSaves() {
  window.__saves = [];
  const send = window.fetch;
  window.fetch = function (url, init) {
    if (String(url).endsWith('/api/data') && init && init.method === 'POST') window.__saves.push(JSON.parse(init.body));
    return send.apply(this, arguments);
  };
}

// The documents posted so far, once there are at least n of them.
async function saves(page, n = 0) {
  return until(async () => {
    const list = await page.evaluate(() => window.__saves);
    return list.length >= n && list;
  }, `${n} save(s)`);
}

// A document holding these plans, the first current.
function docOf(plans) {
  return { v: 1, lists: [], cur: '', plans, plan: plans.length ? plans[0].id : '', set: {} };
}

let n = 0;
// A plan record from a name and a list of [name, minutes].
function planOf(name, segs, id) {
  n++;
  return { id: id || `p${n}`, name, segs: segs.map(([s, min], k) => ({ id: `p${n}s${k}`, name: s, min })) };
}

// Opens the main page on the plan mode with `data` stored first (no plans unless given), the
// clock paused at T0: time moves only through page.clock; the sounds are recorded and so is
// every save.
async function openPlan(page, host, { data = docOf([]) } = {}) {
  await page.addInitScript(recordSaves);
  await openStage(page, host, { time: T0, data });
  await page.click('[data-m="plan"]');
}

// The stage and the panel as they stand now. The plan's mode button is pressed first: choosing
// the mode shown redraws it at the clock's present moment, not at the last tick.
function view(page) {
  return page.evaluate(() => {
    document.querySelector('[data-m="plan"]').click();
    const $ = (id) => document.getElementById(id);
    const dig = $('pvDig');
    const blocks = [...$('pvSegs').children];
    return {
      step: $('pvStep').textContent,
      name: $('pvName').textContent,
      dig: dig.textContent,
      look: dig.classList.contains('end') ? 'end' : dig.classList.contains('warn') ? 'warn' : '',
      next: $('pvNext').textContent,
      go: $('pGo').textContent,
      tot: $('pTot').textContent,
      cur: [...$('pSegs').children].findIndex((r) => r.classList.contains('cur')),
      done: blocks.filter((b) => b.classList.contains('done')).length,
      // Each block's fill in whole percent (drawn to the pixel, a block is a few hundred wide).
      fill: blocks.map((b) => Math.round((parseFloat(b.firstElementChild.style.getPropertyValue('--fill')) || 0) * 100)),
    };
  });
}

// The panel's plans and the current plan's rows.
function panel(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      plans: [...$('pSel').options].map((o) => o.textContent),
      sel: $('pSel').selectedIndex,
      name: $('pName').value,
      rows: [...$('pSegs').children].map((r) => {
        const f = r.querySelectorAll('input');
        return [f[0].value, f[1].value];
      }),
    };
  });
}

// Tones played so far: end-sound strikes (the bell's 880 Hz tone) and reminders (990 Hz).
async function sounds(page) {
  const list = await tones(page);
  return {
    bells: list.filter((t) => t.f === 880).length,
    dings: list.filter((t) => t.f === 990).length,
  };
}

// The row's field or button: k from 0, what one of 'name', 'min', 'up', 'del'.
function row(page, k, what) {
  const sel = { name: 'input[type=text]', min: 'input[type=number]', up: 'button >> nth=0', del: 'button >> nth=1' }[what];
  return page.locator('#pSegs .sg').nth(k).locator(sel);
}

module.exports = { T0, MIN, DEMO, saves, docOf, planOf, openPlan, view, panel, sounds, row };
