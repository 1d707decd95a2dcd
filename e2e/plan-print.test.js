'use strict';
// The plan panel's print and PDF buttons against the real host, and the plan mode's
// accessibility.
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { startHost, withPage, toastState, until, ACCEPTED } = require('./lib');
const { onPath } = require('./lib/browser');
const { docOf, planOf, openPlan, MIN } = require('./lib/plan');

const NO_ANSWER = 'התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.';
const PDF_FAILED = 'שמירת ה-PDF לא הצליחה. אפשר להשתמש ב"הדפסה" ולבחור שם "Microsoft Print to PDF".';

let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const PLAN = planOf('חשבון <ה׳> & "שברים"', [['חזרה', 5], ['שברים פשוטים', 12.5]]);

// Makes the host's stand-in browser run the real one for a headless print (on), or only
// record its arguments again (off).
let recorder = null;
function realPrinting(on) {
  const file = path.join(host.bin, 'chromium');
  if (recorder === null) recorder = fs.readFileSync(file, 'utf8');
  const print = `for a in "$@"; do case "$a" in --print-to-pdf=*)
  exec '${onPath('chromium')}' --disable-background-networking --disable-component-update --disable-sync --disable-quic "$@";;
esac; done
`;
  fs.writeFileSync(file, on ? recorder.replace('#!/bin/sh\n', `#!/bin/sh\n${print}`) : recorder, { mode: 0o755 });
}

// The body of each request of the page to that API path, in order.
function posts(page, p) {
  const list = [];
  page.on('request', (r) => {
    if (new URL(r.url()).pathname === p) list.push(r.postDataJSON());
  });
  return list;
}

test('print posts the current plan as stored with no parts, and the host opens the print window on it', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([PLAN]) });
  const sent = posts(page, '/api/print');
  const before = host.calls('chromium').length;
  await page.click('#pPrint');
  await until(async () => (await toastState(page)).text === 'נפתח חלון ההדפסה.', 'the print toast');
  assert.equal((await toastState(page)).bad, false);
  assert.deepEqual(sent, [{ data: { plan: PLAN }, parts: [] }]);

  const call = await until(() => host.calls('chromium').slice(before).find((c) => c.some((a) => a.includes('/kit?'))), 'the print window');
  const app = call.find((a) => a.startsWith('--app='));
  const m = /^--app=(http:\/\/127\.0\.0\.1:\d+\/kit)\?auto=1&job=([0-9a-f]{20})$/.exec(app);
  assert.ok(m, app);
  assert.ok(call.includes('--window-size=1000,800'), call.join(' '));
  // The same job without auto=1: the sheet, neither printed nor closed.
  await page.goto(`${m[1]}?job=${m[2]}`);
  assert.equal(await page.title(), `${PLAN.name} - מהלך השיעור`);
  const rows = await page.locator('tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
  assert.deepEqual(rows, [['1', 'חזרה', '5', '0–5'], ['2', 'שברים פשוטים', '12.5', '5–17.5']]);
}));

test('print refuses a plan without segments and shows the host\'s refusal or silence in red', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('ריק', []), PLAN]) });
  const sent = posts(page, '/api/print');
  await page.click('#pPrint');
  assert.deepEqual(await toastState(page).then((s) => [s.text, s.bad]), ['אין מה להדפיס עדיין.', true]);

  await page.selectOption('#pSel', { index: 1 });
  // [how the request ends, the red toast]
  const cases = [
    [(r) => r.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ error: 'המידע שנשלח לא תקין' }) }), 'המידע שנשלח לא תקין'],
    [(r) => r.abort(), NO_ANSWER],
  ];
  for (const [answer, text] of cases) {
    await page.route('**/api/print', answer);
    await page.click('#pPrint');
    await until(async () => (await toastState(page)).text === text, text);
    assert.equal((await toastState(page)).bad, true);
    await page.unroute('**/api/print');
  }
  assert.equal(sent.length, 2, 'the plan without segments was never sent');
}));

test('PDF: the busy veil while the browser prints, then the path of the file, which is a PDF of the plan', (t) => withPage(t, async (page) => {
  realPrinting(true);
  t.after(() => realPrinting(false));
  await openPlan(page, host, { data: docOf([PLAN]) });
  const sent = posts(page, '/api/pdf');
  await page.click('#pPdf');
  assert.equal(await page.isVisible('#busy'), true);
  // A key on the button under the veil starts no second export.
  await page.keyboard.press('Enter');
  await until(async () => (await toastState(page)).shown, 'the PDF toast', 60000);
  const ts = await toastState(page);
  assert.equal(await page.isVisible('#busy'), false);
  assert.equal(ts.bad, false, ts.text);
  assert.deepEqual(sent, [{ name: PLAN.name, data: { plan: PLAN }, parts: [] }]);
  const file = ts.text.replace(/^הקובץ נשמר: /, '');
  assert.notEqual(file, ts.text, ts.text);
  assert.equal(path.dirname(file), path.join(host.home, 'Documents', 'טיקורה'));
  assert.match(path.basename(file), /^חשבון .*\.pdf$/);
  assert.equal(fs.readFileSync(file).subarray(0, 5).toString(), '%PDF-');
  const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
  for (const s of ['שברים פשוטים', '17.5']) assert.ok(text.includes(s), `${s} in ${text}`);
  assert.deepEqual((await host.opened()).at(-1), file);
}));

// A PDF of the plan made by the real browser through the panel's button, and its path.
async function pdfOf(page, plan) {
  await openPlan(page, host, { data: docOf([plan]) });
  await page.click('#pPdf');
  await until(async () => (await toastState(page)).shown, 'the PDF toast', 60000);
  const ts = await toastState(page);
  assert.equal(ts.bad, false, ts.text);
  return ts.text.replace(/^הקובץ נשמר: /, '');
}

test('PDF of 40 segments: every row on two A4 sheets, the heading on both and the credit at the foot of the last', (t) => withPage(t, async (page) => {
  realPrinting(true);
  t.after(() => realPrinting(false));
  const segs = Array.from({ length: 40 }, (_, i) => [`חלק מספר ${i + 1}`, i === 0 ? 5 : 1]);
  const file = await pdfOf(page, planOf('שיעור ארוך', segs));
  const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
  assert.match(info, /^Pages:\s+2$/m);
  assert.match(info, /^Page size:.* pts \(A4\)$/m);
  // pdftotext marks the direction of each run; the words alone are compared.
  const text = (args) => execFileSync('pdftotext', [...args, file, '-'], { encoding: 'utf8' }).replace(/[\u200e\u200f\u202a-\u202e]/g, '');
  const pages = [1, 2].map((n) => text(['-f', String(n), '-l', String(n)]));
  const all = pages.join('\n');
  for (let i = 1; i <= 40; i++) assert.match(all, new RegExp(`חלק מספר ${i}(?!\\d)`), `row ${i}`);
  for (const p of pages) assert.ok(p.includes('שיעור ארוך'), 'the heading on each sheet');
  assert.ok(!pages[0].includes('טיקורה') && pages[1].includes('טיקורה'), 'the credit on the last sheet only');
  // The ranges read from left to right: 0–5 and 5–6, never 5–0.
  const laid = text(['-layout']);
  for (const r of ['0–5', '5–6', '43–44']) assert.ok(laid.includes(r), `${r} in the sheet`);
  assert.ok(!laid.includes('5–0'));
}));

test('PDF: a print that leaves no file gives the host\'s message in red and no veil', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([PLAN]) });
  await page.click('#pPdf');
  await until(async () => (await toastState(page)).shown, 'the PDF toast', 60000);
  assert.deepEqual(await toastState(page).then((s) => [s.text, s.bad]), [PDF_FAILED, true]);
  assert.equal(await page.isVisible('#busy'), false);
}));

// Serious and critical findings of axe-core on the page as it stands.
async function axe(page) {
  // axe waits on the page's timers, which the paused clock holds.
  await page.clock.resume();
  await page.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
  const found = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return found.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

test('accessibility: no serious or critical findings in the plan mode, stopped, running, and asking to delete', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([PLAN, planOf('שיעור ב', [['א', 5]])]) });
  assert.deepEqual(await axe(page), [], 'stopped');
  await page.clock.pauseAt(Date.now() + 1000);
  await page.click('#pGo');
  await page.clock.runFor(4.5 * MIN);
  assert.deepEqual(await axe(page), [], 'running, in the last minute');
  await page.click('#pDel');
  assert.deepEqual(await axe(page), [], 'asking to delete');
}));
