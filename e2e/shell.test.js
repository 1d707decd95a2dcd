'use strict';
// The shell's host calls, toasts and busy veil in the real main page.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, openMain, toastState, ACCEPTED } = require('./lib');

const NO_ANSWER = 'התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.';
const FAILED = 'משהו לא הצליח. נסו שוב.';
const T0 = new Date('2025-03-10T08:00:00Z').getTime();

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

// Calls Base.api in the page; {ok, value} or {ok: false, message}.
function call(page, path, ...body) {
  return page.evaluate(([p, b]) => (b.length ? Base.api(p, b[0]) : Base.api(p)).then(
    (value) => ({ ok: true, value }), (e) => ({ ok: false, message: e.message })), [path, body]);
}

test('api: GET without a body, POST with its JSON text, both headers every time', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  const cases = [
    { body: [], method: 'GET', sent: null },
    { body: [{}], method: 'POST', sent: '{}' },
    { body: [{ a: [1, 'ב'] }], method: 'POST', sent: '{"a":[1,"ב"]}' },
    { body: [null], method: 'POST', sent: 'null' },
    { body: [''], method: 'POST', sent: '""' },
  ];
  for (const c of cases) {
    const req = page.waitForRequest((r) => r.url().endsWith('/api/ping'));
    const res = await call(page, '/api/ping', ...c.body);
    const r = await req;
    const h = r.headers();
    assert.equal(r.method(), c.method, c.sent);
    assert.equal(r.postData(), c.sent);
    assert.equal(h['x-token'], host.token);
    assert.equal(h['content-type'], 'application/json');
    assert.deepEqual(res, { ok: true, value: { ok: true } });
  }
}));

test('api: replies that are not JSON and error statuses', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  const cases = [
    // A success without a JSON body resolves with an empty object.
    { path: '/alive', expect: { ok: true, value: {} } },
    // Plain-text refusals give the general text.
    { path: '/api/nothing-here', expect: { ok: false, message: FAILED } },
    // A call refused for its token reads the host's token from the main page and is asked again.
    { path: '/api/ping', token: 'f'.repeat(48), expect: { ok: true, value: { ok: true } } },
    // An error reply's own text is the message.
    { path: '/api/link', body: [{ url: 'http://example.org/' }], expect: { ok: false, message: 'קישור לא תקין' } },
    { path: '/api/link', expect: { ok: false, message: 'המידע שנשלח לא תקין' } },
  ];
  for (const c of cases) {
    if (c.token) await page.evaluate((tk) => { TOKEN = tk; }, c.token);
    const res = await call(page, c.path, ...(c.body || []));
    if (c.token) assert.equal(await page.evaluate(() => TOKEN), host.token, 'the token read anew');
    assert.deepEqual(res, c.expect, c.path);
  }
}));

// Opens the page on a paused clock, past the start-up timers.
async function pausedPage(page) {
  await page.clock.install({ time: T0 });
  await openMain(page, host);
  await page.clock.pauseAt(T0 + 10000);
}

test('toast: hides after 5000 ms, or 12000 ms with a button', (t) => withPage(t, async (page) => {
  await pausedPage(page);
  const cases = [
    { buttons: null, life: 5000 },
    { buttons: [], life: 5000 },
    { buttons: [{ label: 'אחת' }], life: 12000 },
    { buttons: [{ label: 'אחת' }, { label: 'שתיים' }], life: 12000 },
  ];
  for (const c of cases) {
    await page.evaluate((b) => Base.toast('נשמר', b), c.buttons);
    await page.clock.runFor(c.life - 1);
    const before = await toastState(page);
    assert.equal(before.shown, true, `${c.life} ms`);
    assert.deepEqual(before.buttons, (c.buttons || []).map((b) => b.label));
    await page.clock.runFor(1);
    assert.equal((await toastState(page)).shown, false, `${c.life} ms`);
  }
}));

test('toast: a new toast replaces the shown one and restarts the time', (t) => withPage(t, async (page) => {
  await pausedPage(page);
  const cases = [
    { first: null, second: null, gap: 3000, life: 5000 },
    { first: [{ label: 'א' }], second: null, gap: 1000, life: 5000 },
    { first: null, second: [{ label: 'ב' }], gap: 4000, life: 12000 },
  ];
  for (const c of cases) {
    await page.evaluate((b) => Base.toast('ראשון', b), c.first);
    await page.clock.runFor(c.gap);
    await page.evaluate((b) => Base.toast('שני', b), c.second);
    await page.clock.runFor(c.life - 1);
    const s = await toastState(page);
    assert.equal(s.shown, true);
    assert.equal(s.text, 'שני');
    assert.deepEqual(s.buttons, (c.second || []).map((b) => b.label));
    await page.clock.runFor(1);
    assert.equal((await toastState(page)).shown, false);
  }
}));

test('toast: a button hides the toast before its action, so the action may show its own', (t) => withPage(t, async (page) => {
  await pausedPage(page);
  await page.evaluate(() => {
    window.ran = [];
    Base.toast('לבטל?', [{ label: 'ביטול', run: () => { window.ran.push(!document.getElementById('toast').hidden); Base.toast('בוטל'); } }]);
  });
  await page.click('#toastBtns button');
  assert.deepEqual(await page.evaluate(() => window.ran), [false]);
  const s = await toastState(page);
  assert.equal(s.shown, true);
  assert.equal(s.text, 'בוטל');
  assert.deepEqual(s.buttons, []);
  await page.clock.runFor(5000);
  assert.equal((await toastState(page)).shown, false);
}));

test('toast: plain text, the red form only when asked, the X hides it', (t) => withPage(t, async (page) => {
  await pausedPage(page);
  await page.evaluate(() => Base.toast('<b>שגיאה</b>', null, true));
  let s = await toastState(page);
  assert.equal(s.text, '<b>שגיאה</b>');
  assert.equal(s.bad, true);
  assert.equal(s.ground, 'rgb(255, 228, 224)');
  for (const flag of [undefined, false, 1, 'yes']) {
    await page.evaluate((f) => Base.toast('רגיל', null, f), flag);
    s = await toastState(page);
    assert.equal(s.bad, false, String(flag));
    assert.equal(s.ground, 'rgb(255, 255, 255)');
  }
  await page.click('#toastX');
  assert.equal((await toastState(page)).shown, false);
}));

test('busy: shows the veil with its text; empty or absent hides it and resets the text', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  const state = () => page.evaluate(() => ({
    shown: !document.getElementById('busy').hidden,
    text: document.getElementById('busyText').textContent,
  }));
  assert.deepEqual(await state(), { shown: false, text: 'רגע...' });
  const cases = [
    { args: ['קוראים את קובץ האקסל...'], expect: { shown: true, text: 'קוראים את קובץ האקסל...' } },
    { args: [''], expect: { shown: false, text: 'רגע...' } },
    { args: ['שומרים...'], expect: { shown: true, text: 'שומרים...' } },
    { args: [], expect: { shown: false, text: 'רגע...' } },
  ];
  for (const c of cases) {
    await page.evaluate((a) => Base.busy(...a), c.args);
    assert.deepEqual(await state(), c.expect, JSON.stringify(c.args));
  }
  // The veil covers the page: a click on a top-bar button lands on the veil.
  await page.evaluate(() => Base.busy('רגע'));
  const box = await page.locator('#aboutBtn').boundingBox();
  const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y).closest('#busy') !== null,
    [box.x + box.width / 2, box.y + box.height / 2]);
  assert.equal(hit, true);
}));

// Last in the file: it ends the file's program.
test('api: a host that no longer answers', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await host.quit();
  assert.deepEqual(await call(page, '/api/ping'), { ok: false, message: NO_ANSWER });
}));
