'use strict';
// What could crowd the stage and the dialogs on the screens classrooms have, measured as
// rectangles: long names against the corner widgets, the banners against the plan's lines and
// the corner light, the red toast against a dialog's buttons, the selectors' chosen texts, and
// axe-core on each layout. Screenshots land in test-results/crowding for a person to look at.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, axe, ACCEPTED } = require('./lib');
const { openStage, settled } = require('./lib/stage');
const { withMicPage, setSound } = require('./lib/mic');
const paths = require('./lib/paths');

const { SCREENS: SIZES } = require('./lib/screens');
const shots = path.join(paths.root, 'test-results', 'crowding');
const LONG60 = 'מבחן מסכם בחשבון ובגאומטריה לכיתות ה׳ ו-ו׳ יחד, בלי מחשבונים';
const LONG80 = 'שיעור חזרה ארוך במיוחד על השברים, האחוזים והיחסים לקראת המבחן המסכם של סוף השנה';
const plan = (name, segs) => ({ id: 'p1', name, segs: segs.map(([s, min], k) => ({ id: `s${k}`, name: s, min })) });
const docWith = (extra) => ({ v: 1, lists: [], cur: '', plans: [], plan: '', set: { cClock: true, sideLight: true }, ...extra });

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); fs.mkdirSync(shots, { recursive: true }); });
after(() => host && host.quit());

const meet = (a, b) => a.l < b.r - 0.5 && b.l < a.r - 0.5 && a.t < b.b - 0.5 && b.t < a.b - 0.5;
const inside = (a, b) => a.l >= b.l - 0.5 && a.t >= b.t - 0.5 && a.r <= b.r + 0.5 && a.b <= b.b + 0.5;
// The corner widgets and the banner keep a little ground between them.
const GAP = 8;
const grown = (a, d) => ({ l: a.l - d, t: a.t - d, r: a.r + d, b: a.b + d });
const fmt = (r) => `${Math.round(r.l)},${Math.round(r.t)}–${Math.round(r.r)},${Math.round(r.b)}`;

// The rectangles of the shown view's texts (by their drawn glyphs), the corner widgets, the
// banner and the stage.
function stageRects(page) {
  return page.evaluate(() => {
    const box = (r) => ({ l: r.left, t: r.top, r: r.right, b: r.bottom });
    const shown = (e) => e && !e.hidden && e.getClientRects().length;
    const texts = [];
    for (const e of document.querySelectorAll('.view:not([hidden]) > *, .view:not([hidden]) > * > *')) {
      if (!shown(e) || !e.textContent.trim() || e.children.length > 2) continue;
      const range = document.createRange();
      range.selectNodeContents(e);
      const r = range.getBoundingClientRect();
      // Text cut off (an ellipsis, a clamp) counts as far as the boxes that clip it show it.
      let t = box(r);
      for (let p = e; !p.classList.contains('view'); p = p.parentElement) {
        if (getComputedStyle(p).overflow === 'visible') continue;
        const c = p.getBoundingClientRect();
        t = { l: Math.max(t.l, c.left), t: Math.max(t.t, c.top), r: Math.min(t.r, c.right), b: Math.min(t.b, c.bottom) };
      }
      texts.push({ id: e.id || e.className || e.parentElement.id, ...t });
    }
    const widgets = ['ccClock', 'ccLight', 'warnbox'].map((id) => document.getElementById(id)).filter(shown)
      .map((e) => ({ id: e.id, ...box(e.getBoundingClientRect()) }));
    return { texts, widgets, stage: box(document.getElementById('stage').getBoundingClientRect()) };
  });
}


// The window at this size, in full screen or out of it by the page's own key, laid out anew.
async function setSize(page, size, full) {
  await page.setViewportSize(full ? size.full : size.win);
  // The key goes to the page, not into a field the test has just filled.
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  if (full !== await page.evaluate(() => document.body.classList.contains('full'))) await page.keyboard.press('f');
  assert.equal(await page.evaluate(() => document.body.classList.contains('full')), full);
  await settled(page);
}

// The noise light switched on, so the corner shows its small light beside the clock.
async function lightOn(page) {
  setSound([{ seconds: 1, rms: 0.001 }]);
  await page.click('nav.modes [data-m="noise"]');
  await page.click('#nGo');
  await page.waitForFunction(() => document.getElementById('tl').dataset.s !== 'off');
}

// Every text of the view that runs under a corner widget or the banner, or out of the stage.
function crowding(r) {
  const out = [];
  for (const t of r.texts) {
    if (!inside(t, r.stage)) out.push(`${t.id} ${fmt(t)} out of the stage ${fmt(r.stage)}`);
    for (const w of r.widgets) if (meet(t, w)) out.push(`${t.id} ${fmt(t)} under ${w.id} ${fmt(w)}`);
  }
  for (let i = 0; i < r.widgets.length; i++) {
    for (let j = i + 1; j < r.widgets.length; j++) {
      if (meet(grown(r.widgets[i], GAP), r.widgets[j])) out.push(`${r.widgets[i].id} ${fmt(r.widgets[i])} within ${GAP} px of ${r.widgets[j].id} ${fmt(r.widgets[j])}`);
    }
  }
  return out;
}

const showBanner = async (page, text) => {
  await page.evaluate((t) => { const w = document.getElementById('warnbox'); w.textContent = t; w.hidden = false; }, text);
  await settled(page);
};
const hideBanner = (page) => page.evaluate(() => { document.getElementById('warnbox').hidden = true; });

const CASES = [
  { mode: 'timer', what: 'a 60-character timer title', banner: '⏳ נשארה דקה אחת', set: (page) => page.fill('#tTitle', LONG60) },
  { mode: 'clock', what: 'a 60-character clock title', banner: '⏳ נשארו 5 דקות', set: (page) => page.fill('#cTitle', LONG60) },
  { mode: 'plan', what: 'an 80-character plan and segment names', banner: '✓ השיעור הסתיים', set: () => {} },
];

test('long names stay inside the stage and clear of the corner widgets and the banner, windowed and in full screen', (t) => withMicPage(t, async (page) => {
  await openStage(page, host, { audio: false, data: docWith({ plans: [plan(LONG80, [[LONG80, 5], [LONG80.slice(0, 70), 10]])], plan: 'p1' }) });
  await lightOn(page);
  const faults = [];
  for (const c of CASES) {
    await page.click(`nav.modes [data-m="${c.mode}"]`);
    await c.set(page);
    for (const size of SIZES) {
      for (const full of [false, true]) {
        await setSize(page, size, full);
        for (const banner of [null, c.banner]) {
          if (banner) await showBanner(page, banner); else await hideBanner(page);
          const where = `${size.name} ${full ? 'full' : 'window'} ${c.what}${banner ? ' with the banner' : ''}`;
          for (const f of crowding(await stageRects(page))) faults.push(`${where}: ${f}`);
          if (banner) await page.screenshot({ path: path.join(shots, `${size.name}-${full ? 'full' : 'window'}-${c.mode}-long.png`) });
        }
      }
    }
    await setSize(page, SIZES[0], false);
  }
  await hideBanner(page);
  assert.deepEqual(faults, []);
}, { reducedMotion: 'reduce' }));

const DIALOGS = ['setDlg', 'bkDlg', 'nameDlg', 'impDlg', 'about', 'askDlg'];
const RED = 'השמירה לא הצליחה: התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.';
const LONG_RED = `${RED} ${RED} ${RED}`;

// The toast against the open dialog: each control's shown part it covers, and whether its ×
// shares a line with the text.
function toastOverDialog(page, id) {
  return page.evaluate((dlgId) => {
    const box = (r) => ({ l: r.left, t: r.top, r: r.right, b: r.bottom });
    const toast = box(document.getElementById('toast').getBoundingClientRect());
    const dlg = box(document.querySelector(`#${dlgId} .dlg`).getBoundingClientRect());
    const covered = [];
    for (const e of document.querySelectorAll(`#${dlgId} .dlg button, #${dlgId} .dlg input, #${dlgId} .dlg select, #${dlgId} .dlg textarea`)) {
      if (!e.getClientRects().length) continue;
      const r = box(e.getBoundingClientRect());
      const shown = { l: Math.max(r.l, dlg.l), t: Math.max(r.t, dlg.t), r: Math.min(r.r, dlg.r), b: Math.min(r.b, dlg.b) };
      if (shown.b <= shown.t) continue;
      if (shown.l < toast.r && toast.l < shown.r && shown.t < toast.b && toast.t < shown.b) covered.push(e.id || e.textContent.trim() || e.getAttribute('aria-label'));
    }
    const x = document.getElementById('toastX').getBoundingClientRect();
    const text = document.getElementById('toastText').getBoundingClientRect();
    return { covered, xOnTextLine: x.top < text.bottom && text.top < x.bottom };
  }, id);
}

test('a red toast covers no control of an open dialog and keeps its × beside the text, at each size', (t) => withPage(t, async (page) => {
  await openStage(page, host, { data: docWith({}) });
  const faults = [];
  for (const size of SIZES) {
    await page.setViewportSize(size.win);
    for (const id of DIALOGS) {
      for (const [what, text, buttons] of [['short', RED, null], ['long', LONG_RED, null], ['with a button', RED, ['לנסות שוב']]]) {
        await page.evaluate(([d, tx, b]) => {
          Base.open(d);
          Base.toast(tx, b && b.map((label) => ({ label, run() {} })), true);
        }, [id, text, buttons]);
        await settled(page);
        const r = await toastOverDialog(page, id);
        const where = `${size.name} ${id} ${what} toast`;
        if (r.covered.length) faults.push(`${where} covers ${r.covered.join(', ')}`);
        if (!r.xOnTextLine) faults.push(`${where}: × on a line of its own`);
        if (what === 'long' && id === 'setDlg') await page.screenshot({ path: path.join(shots, `${size.name}-toast-${id}.png`) });
        await page.evaluate((d) => Base.close(d), id);
      }
    }
  }
  assert.deepEqual(faults, []);
}, { reducedMotion: 'reduce' }));

// The chosen option's text against the room its select gives it (the arrow takes the rest).
function selectFits(page, id) {
  return page.evaluate((sel) => {
    const e = document.getElementById(sel);
    const cs = getComputedStyle(e);
    const ctx = document.createElement('canvas').getContext('2d');
    ctx.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
    const text = e.options[e.selectedIndex].text;
    const room = e.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight) - 16;
    return { text, width: Math.ceil(ctx.measureText(text).width), room, scrolls: e.scrollWidth > e.clientWidth };
  }, id);
}

test('the list and plan selectors show their chosen text whole, and axe-core finds nothing serious in any layout', (t) => withPage(t, async (page) => {
  const names = Array.from({ length: 28 }, (_, k) => ({ id: `n${k}`, name: `תלמיד ${k + 1}` }));
  await openStage(page, host, { data: docWith({
    lists: [{ id: 'l1', name: 'שכבה ט׳ – כולם', items: names }], cur: 'l1',
    plans: [plan('שיעור לדוגמה בחשבון', [['פתיחה', 5]])], plan: 'p1',
  }) });
  const faults = [];
  for (const size of SIZES) {
    for (const full of [false, true]) {
      for (const m of ['timer', 'clock', 'watch', 'noise', 'queue', 'plan']) {
        await setSize(page, size, false);
        await page.click(`nav.modes [data-m="${m}"]`);
        await setSize(page, size, full);
        const where = `${size.name} ${full ? 'full' : 'window'} ${m}`;
        const sel = { queue: 'lSel', plan: 'pSel' }[m];
        if (sel && !full) {
          const f = await selectFits(page, sel);
          if (f.scrolls || f.width > f.room) faults.push(`${where}: ${sel} "${f.text}" ${f.width} px in ${f.room} px`);
        }
        for (const v of await axe(page)) faults.push(`${where}: ${v}`);
      }
    }
  }
  assert.deepEqual(faults, []);
}, { reducedMotion: 'reduce' }));

test('at 1000 px the signature stays clear of the timer\'s buttons wherever they are scrolled into view', (t) => withPage(t, async (page) => {
  await openStage(page, host, { data: docWith({}) });
  const faults = [];
  for (const id of ['tGo', 'tPlus', 'tMinus', 'tReset']) {
    await page.locator(`#${id}`).scrollIntoViewIfNeeded();
    const [b, s] = await page.evaluate((x) => [document.getElementById(x), document.querySelector('.sig img')].map((e) => e.getBoundingClientRect().toJSON()), id);
    if (b.left < s.right && s.left < b.right && b.top < s.bottom && s.top < b.bottom) faults.push(`${id} ${Math.round(b.left)},${Math.round(b.top)} under the signature`);
  }
  await page.screenshot({ path: path.join(shots, '1000-window-timer.png') });
  assert.deepEqual(faults, []);
}, { viewport: { width: 1000, height: 738 } }));
