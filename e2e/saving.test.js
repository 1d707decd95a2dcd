'use strict';
// Saving the document: one post per burst, never before the stored document arrived, one post
// in flight at a time, a failed save shown, the pending save sent on the way out.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { withHost, withPage, useSite, ACCEPTED, until } = require('./lib');
const { openStage, storeData } = require('./lib/stage');

const T0 = Date.parse('2025-03-10T06:00:00Z');
const NO_ANSWER = 'התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.';
// A stored document with a list, so that it can be told from the defaults.
const STORED = {
  lists: [{ id: 'l1', name: 'כיתה ו׳', items: [{ id: 'p1', name: 'דנה' }, { id: 'p2', name: 'יואב' }] }],
  cur: 'l1',
  set: { lastMin: 7, lastSec: 0, lastTitle: 'מבחן' },
};

useSite();

// Each test has a program of its own: some stop it.
const withStage = (fn) => (t) => withHost({ prefs: ACCEPTED }, (host) => withPage(t, (page) => fn(page, host)));

// Requests to the API in order, with the posted documents.
function record(page) {
  const list = [];
  page.on('request', (r) => {
    const p = new URL(r.url()).pathname;
    if (p.startsWith('/api/')) list.push({ path: p, body: r.method() === 'POST' ? r.postDataJSON() : null });
  });
  return list;
}
const posted = (list) => list.filter((r) => r.path === '/api/data').map((r) => r.body);

function stored(host) {
  try {
    return JSON.parse(fs.readFileSync(path.join(host.configDir, 'data.json'), 'utf8'));
  } catch {
    return null;
  }
}

// Types text into the title field one character at a time, `every` ms apart on the page's clock.
async function typeTitle(page, text, every) {
  for (const ch of text) {
    await page.type('#tTitle', ch);
    await page.clock.runFor(every);
  }
}

function toast(page) {
  return page.evaluate(() => ({ shown: !toast.hidden, text: toastText.textContent, bad: toast.classList.contains('bad') }));
}

// A state request held until the test lets it go (or fails it).
async function holdState(page, { fail = 0 } = {}) {
  let release;
  const held = new Promise((r) => { release = r; });
  let calls = 0;
  await page.route('**/api/state', async (route) => {
    calls++;
    if (calls <= fail) {
      await route.fulfill({ status: 400, json: { error: 'לא הצלחנו לקרוא את הנתונים' } });
      return;
    }
    const res = await route.fetch();
    await held;
    await route.fulfill({ response: res });
  });
  return { release, calls: () => calls };
}

async function openClocked(page, host) {
  await page.addInitScript(() => { window.Worker = undefined; });
  await page.clock.install({ time: T0 - 10000 });
  await page.goto(host.url);
  await page.clock.pauseAt(T0);
}

test('a burst of typing is one post, 400 ms after the last key, with the whole document', withStage(async (page, host) => {
  await storeData(host, STORED);
  await openStage(page, host, { time: T0, data: null });
  const reqs = record(page);
  await page.fill('#tTitle', '');
  await typeTitle(page, 'הפסקה קצרה', 150);
  await page.clock.runFor(240);
  assert.deepEqual(posted(reqs), []);
  await page.clock.runFor(10);
  const [doc] = posted(reqs);
  assert.equal(posted(reqs).length, 1);
  assert.equal(doc.set.lastTitle, 'הפסקה קצרה');
  assert.deepEqual(doc.lists, STORED.lists);
  assert.equal(doc.plans.length, 1, 'the demo plan reaches the file with the first save');
  await until(() => stored(host)?.set?.lastTitle === 'הפסקה קצרה', 'the stored title');
}));

test('no post before the stored document arrived; the waiting save posts the stored one', withStage(async (page, host) => {
  await storeData(host, STORED);
  const state = await holdState(page);
  const reqs = record(page);
  await openClocked(page, host);
  await page.fill('#tTitle', 'על ברירת המחדל');
  await page.click('#tPre [data-min="3"]');
  await page.clock.runFor(2000);
  assert.deepEqual(posted(reqs), []);
  state.release();
  await until(() => posted(reqs).length === 1, 'the save after the state arrived');
  const [doc] = posted(reqs);
  assert.deepEqual(doc.lists, STORED.lists);
  assert.equal(doc.set.lastTitle, 'מבחן');
  assert.equal(await page.inputValue('#tTitle'), 'מבחן');
  assert.equal(await page.textContent('#vDig'), '07:00');
  assert.deepEqual(stored(host).lists, STORED.lists);
}));

test('a failed state: the next save asks for it again and posts only once it came', withStage(async (page, host) => {
  await storeData(host, STORED);
  const state = await holdState(page, { fail: 1 });
  state.release();
  const reqs = record(page);
  await openClocked(page, host);
  await until(async () => (await toast(page)).text === 'לא הצלחנו לקרוא את הנתונים', 'the failure toast');
  assert.equal(await page.textContent('#vDig'), '10:00', 'the defaults');
  await page.click('#tPre [data-min="5"]');
  await page.clock.runFor(400);
  await until(() => posted(reqs).length === 1, 'the save');
  assert.deepEqual(reqs.map((r) => r.path), ['/api/state', '/api/state', '/api/data']);
  const [doc] = posted(reqs);
  assert.deepEqual(doc.lists, STORED.lists, 'the stored document replaced the defaults');
  assert.equal(await page.textContent('#vDig'), '07:00');
}));

test('a failed state and a failed retry: the save fails with its toast, nothing is posted', withStage(async (page, host) => {
  await storeData(host, STORED);
  await holdState(page, { fail: 2 });
  const reqs = record(page);
  await openClocked(page, host);
  await until(async () => (await toast(page)).text === 'לא הצלחנו לקרוא את הנתונים', 'the failure toast');
  await page.click('#tPre [data-min="5"]');
  await page.clock.runFor(400);
  await until(async () => (await toast(page)).text === 'השמירה לא הצליחה: לא הצלחנו לקרוא את הנתונים', 'the save toast');
  assert.equal((await toast(page)).bad, true);
  assert.deepEqual(posted(reqs), []);
  assert.deepEqual(stored(host).lists, STORED.lists);
}));

test('two saves racing: the second waits for the first, then carries the latest document', withStage(async (page, host) => {
  await openStage(page, host, { time: T0 });
  const reqs = record(page);
  let release;
  const held = new Promise((r) => { release = r; });
  let first = true;
  await page.route('**/api/data', async (route) => {
    if (first) {
      first = false;
      await held;
    }
    await route.continue();
  });
  await page.fill('#tTitle', 'א');
  await page.clock.runFor(400);
  await until(() => posted(reqs).length === 1, 'the first post');
  await page.fill('#tTitle', 'אב');
  await page.clock.runFor(400);
  await page.fill('#tTitle', 'אבג');
  await page.clock.runFor(400);
  assert.equal(posted(reqs).length, 1, 'no second post while the first is on its way');
  release();
  await until(() => posted(reqs).length === 2, 'the second post');
  assert.deepEqual(posted(reqs).map((d) => d.set.lastTitle), ['א', 'אבג']);
  await until(() => stored(host)?.set?.lastTitle === 'אבג', 'the latest title stored');
  await page.clock.runFor(2000);
  assert.equal(posted(reqs).length, 2);
}));

test('a failed save: the red toast, the document kept and posted again whole with the next save', withStage(async (page, host) => {
  await openStage(page, host, { time: T0 });
  const reqs = record(page);
  await page.route('**/api/data', (route) => route.fulfill({ status: 400, json: { error: 'השמירה לא הצליחה' } }));
  await page.fill('#tTitle', 'א');
  await page.clock.runFor(400);
  await until(async () => (await toast(page)).text === 'השמירה לא הצליחה: השמירה לא הצליחה', 'the host error');
  await page.unroute('**/api/data');
  // The program is gone: the shared script's no-answer text.
  await host.quit();
  await page.fill('#tTitle', 'אב');
  await page.clock.runFor(400);
  await until(async () => (await toast(page)).text === `השמירה לא הצליחה: ${NO_ANSWER}`, 'the no-answer toast');
  assert.equal((await toast(page)).bad, true);
  assert.deepEqual(posted(reqs).map((d) => d.set.lastTitle), ['א', 'אב']);
}));

// Records whether each post of the document asked to outlive the page.
function watchKeepalive() {
  window.__keep = [];
  const f = window.fetch;
  window.fetch = function (url, init) {
    if (String(url).endsWith('/api/data')) window.__keep.push(!!(init && init.keepalive));
    return f.apply(this, arguments);
  };
}

test('on the way out a pending save goes at once: keepalive when it fits 64 KiB, plain otherwise', withStage(async (page, host) => {
  await page.addInitScript(watchKeepalive);
  await openStage(page, host, { time: T0 });
  const reqs = record(page);
  // Hidden: the pending save goes out at once, asking to outlive the page.
  await page.fill('#tTitle', 'יציאה');
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await until(() => posted(reqs).length === 1, 'the save on hiding');
  assert.deepEqual(await page.evaluate(() => window.__keep), [true]);
  // Nothing pending: nothing more is sent.
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
  await page.clock.runFor(1000);
  assert.equal(posted(reqs).length, 1);
  // The request is seen when it leaves the page; it must have been stored before the next
  // document replaces it, or it would overwrite that one.
  await until(() => stored(host)?.set?.lastTitle === 'יציאה', 'the save on hiding stored');
  // A document larger than keepalive allows goes as a plain request.
  const names = Array.from({ length: 300 }, (_, i) => ({ id: `p${i}`, name: `${'שם ארוך מאוד של תלמיד '.repeat(3)}${i}` }));
  await storeData(host, { lists: [1, 2, 3, 4].map((n) => ({ id: `l${n}`, name: `כיתה ${n}`, items: names })) });
  await page.reload();
  await page.evaluate(() => window.__loaded);
  await page.fill('#tTitle', 'גדול');
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
  await until(() => posted(reqs).length === 2, 'the big save');
  assert.deepEqual(await page.evaluate(() => window.__keep), [false]);
  assert.ok(JSON.stringify(posted(reqs)[1]).length > 65536);
  await until(() => stored(host)?.set?.lastTitle === 'גדול', 'the big document stored');
}));

test('closing the window within 400 ms of an edit still stores it', withStage(async (page, host) => {
  await openStage(page, host, { time: T0 });
  await page.fill('#tTitle', 'לפני הסגירה');
  await page.close({ runBeforeUnload: true });
  await until(() => stored(host)?.set?.lastTitle === 'לפני הסגירה', 'the edit stored');
}));
