'use strict';
// The print window: a print job posted to the host, its page laid out, printed by itself after
// 500 ms and closed 200 ms after printing; and the same page without auto=1.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const { startHost, withPage, until, ACCEPTED, axe } = require('./lib');
const paths = require('./lib/paths');

let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const PLAN = {
  name: 'שיעור <b>מודגש</b> & "ציטוט"',
  segs: [
    { name: 'פתיחה', min: 1.25 },
    { name: 'עבודה <i>בקבוצות</i>', min: 2.25 },
    { name: 'סיכום', min: 'x' },
  ],
};

// Posts a print job and returns the address of the window the host opened for it.
async function printJob(body) {
  const before = host.calls('chromium').length;
  const r = await fetch(`${host.url}api/print`, {
    method: 'POST', headers: { 'X-Token': host.token }, body: JSON.stringify(body),
  });
  assert.equal(r.status, 200);
  assert.deepEqual(await r.json(), { ok: true });
  const args = await until(() => host.calls('chromium')[before], 'the print window');
  assert.ok(args.includes('--window-size=1000,800'), args.join(' '));
  const app = args.find((a) => a.startsWith('--app='));
  assert.match(app, /^--app=http:\/\/127\.0\.0\.1:\d+\/kit\?auto=1&job=[0-9a-f]{20}$/);
  return app.slice('--app='.length);
}

// Stands in for the browser's print dialog and window closing, and records both; the page's
// timers run on Playwright's clock, paused, unless realTime.
async function stubWindow(page, realTime = false) {
  await page.addInitScript(() => {
    window.__calls = [];
    window.print = () => window.__calls.push('print');
    window.close = () => window.__calls.push('close');
    window.resizeTo = (w, h) => window.__calls.push(`resize ${w}x${h}`);
  });
  if (realTime) return;
  await page.clock.install({ time: new Date('2025-03-10T08:00:00Z') });
  await page.clock.pauseAt(new Date('2025-03-10T08:00:01Z'));
}

const calls = (page) => page.evaluate(() => window.__calls);

test('auto=1: prints 500 ms after load and closes 200 ms after printing; a reload prints again', async (t) => {
  const url = await printJob({ data: { plan: PLAN }, parts: [] });
  await withPage(t, async (page) => {
    await stubWindow(page);
    await page.goto(url);
    // The window takes the print window's size at once, whatever size the browser gave it.
    assert.deepEqual(await calls(page), ['resize 1000x800']);
    await page.clock.runFor(499);
    assert.deepEqual(await calls(page), ['resize 1000x800']);
    await page.clock.runFor(1);
    assert.deepEqual(await calls(page), ['resize 1000x800', 'print']);
    await page.clock.runFor(5000);
    assert.deepEqual(await calls(page), ['resize 1000x800', 'print'], 'nothing closes before printing has ended');
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    await page.clock.runFor(199);
    assert.deepEqual(await calls(page), ['resize 1000x800', 'print']);
    await page.clock.runFor(1);
    assert.deepEqual(await calls(page), ['resize 1000x800', 'print', 'close']);

    await page.reload();
    await page.clock.runFor(500);
    assert.deepEqual(await calls(page), ['resize 1000x800', 'print']);
  });
});

test('the sheet: names as text, rounded minutes, title in plain text', async (t) => {
  const url = await printJob({ data: { plan: PLAN } });
  await withPage(t, async (page) => {
    await stubWindow(page);
    await page.goto(url);
    assert.equal(await page.title(), `${PLAN.name} - מהלך השיעור`);
    assert.equal(await page.locator('.hd b').textContent(), PLAN.name);
    assert.equal(await page.locator('.hd b *').count(), 0, 'no markup from the name');
    const rows = await page.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(rows, [
      ['1', 'פתיחה', '1.3', '0–1.3'],
      ['2', 'עבודה <i>בקבוצות</i>', '2.3', '1.3–3.5'],
      ['3', 'סיכום', '5', '3.5–8.5'],
    ]);
    assert.match(await page.locator('.hd span').textContent(), /^מהלך השיעור · 8\.5 דקות\d{2}\.\d{2}\.\d{4}$/);
    assert.match(await page.locator('.ft').textContent(), /הופק בתוכנה החינמית "טיקורה" של זורבק · /);
    assert.match(await page.locator('.ft img').getAttribute('src'), /^data:image\/png;base64,/);
    // Each range reads left to right on the right-to-left sheet: its first number stands left
    // of its second.
    const order = await page.locator('td.c bdi').evaluateAll((cells) => cells.map((c) => {
      const text = c.firstChild;
      const dash = text.data.indexOf('\u2013');
      const left = (from, to) => { const r = document.createRange(); r.setStart(text, from); r.setEnd(text, to); return r.getBoundingClientRect().left; };
      return left(0, dash) < left(dash + 1, text.data.length);
    }));
    assert.deepEqual(order, [true, true, true]);
    fs.mkdirSync(paths.results, { recursive: true });
    await page.screenshot({ path: path.join(paths.results, 'print--sheet.png'), fullPage: true });
  });
});

test('without auto=1 the page stays: no print, no close, and it keeps the host alive', async (t) => {
  const url = (await printJob({ data: { plan: PLAN } })).replace('auto=1&', '');
  await withPage(t, async (page) => {
    const alive = [];
    page.on('request', (r) => { if (new URL(r.url()).pathname === '/alive') alive.push(r.method()); });
    await stubWindow(page);
    await page.goto(url);
    await page.clock.runFor(10000);
    await until(() => alive.length >= 2, 'two /alive requests');
    assert.deepEqual(await calls(page), []);
    assert.deepEqual(alive, ['GET', 'GET']);
  });
});

test('jobs without a plan, or without data, show an empty sheet', async (t) => {
  for (const body of [{}, { data: null, parts: null }, { data: 'text' }, { data: [1, 2] }, { data: { plan: 5 } }]) {
    const url = await printJob(body);
    await withPage(t, async (page) => {
      await stubWindow(page);
      await page.goto(url);
      assert.equal(await page.title(), 'מהלך שיעור - מהלך השיעור', JSON.stringify(body));
      assert.equal(await page.locator('tbody td').textContent(), 'אין חלקים');
    });
  }
});

test('an unknown job: the page says the window is no longer active', async (t) => {
  await withPage(t, async (page) => {
    const r = await page.goto(`${host.url}kit?auto=1&job=00000000000000000000`);
    assert.equal(r.status(), 404);
    assert.equal(await page.locator('body').textContent(), 'החלון הזה כבר לא פעיל. אפשר לפתוח אותו שוב מהתוכנה.\n');
  });
});

test('accessibility of the print page: no serious or critical findings', async (t) => {
  const url = await printJob({ data: { plan: PLAN } });
  await withPage(t, async (page) => {
    // axe-core waits on timers of its own.
    await stubWindow(page, true);
    await page.goto(url);
    assert.deepEqual(await axe(page), []);
  });
});
