'use strict';
// Backups, restoring and the list and plan exports, from the page against the real host, with
// the files read back by LibreOffice, python-docx and poppler.
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const Core = require('../web/core.js');
const { startHost, withPage, toastState, until, axe, ACCEPTED } = require('./lib');
const { openStage, tones } = require('./lib/stage');
const { planOf } = require('./lib/plan');

const T0 = Date.parse('2025-03-10T06:00:00Z');
const TODAY = '10.03.2025';
const NOT_BACKUP = 'הקובץ הזה אינו גיבוי של טיקורה. שום דבר לא השתנה.';
const SAVE_FAILED = 'השמירה לא הצליחה';

let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const docs = () => path.join(host.home, 'Documents', 'טיקורה');
const backups = () => path.join(host.configDir, 'backups');
const stored = () => fs.readFileSync(path.join(host.configDir, 'data.json'), 'utf8');

function listOf(id, name, names) {
  return { id, name, items: names.map((n, k) => ({ id: `${id}-${k}`, name: n })) };
}

function docWith(lists, plans) {
  return { v: 1, lists, cur: lists.length ? lists[0].id : '', plans, plan: plans.length ? plans[0].id : '', set: {} };
}

// The document now in the program, and the one a backup holds.
const NOW = docWith([listOf('now', 'כיתה ו׳', ['אלון', 'בתיה'])], [planOf('שיעור של היום', [['פתיחה', 5], ['עבודה', 20]], 'pnow')]);
const OLD = docWith(
  [listOf('old1', 'ה׳1', ['נועה', 'עידו', 'שקד']), listOf('old2', 'ה׳2', ['גיל'])],
  [planOf('שיעור ישן', [['חזרה', 10]], 'pold')]);

async function openSettings(page) {
  await page.click('#setBtn');
  await page.clock.runFor(30);
}

// The toast once it shows `start`, then its text and whether it is red.
async function toastStarting(page, start) {
  const ts = await until(async () => {
    const s = await toastState(page);
    return s.shown && s.text.startsWith(start) && s;
  }, `a toast beginning "${start}"`);
  return ts;
}

// The path a toast names, between the isolates that keep its direction.
function pathIn(text) {
  const m = /\u2068([^\u2069]*)\u2069/.exec(text);
  assert.ok(m, text);
  return m[1];
}

const rowsOf = (page) => page.$$eval('#bkRows button', (bs) => bs.map((b) => ({
  day: b.dataset.day, text: b.textContent, disabled: b.disabled,
})));

function seedBackup(day, text) {
  fs.mkdirSync(backups(), { recursive: true });
  fs.writeFileSync(path.join(backups(), `data-${day}.json`), text);
}

test('a backup now: the file in the documents folder holds the document\'s exact text; a refused write says so in red', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0, data: NOW });
  await openSettings(page);
  await page.click('#sBackup');
  const ts = await toastStarting(page, '✓ הגיבוי נשמר: ');
  const file = pathIn(ts.text);
  assert.equal(file, path.join(docs(), `גיבוי טיקורה ${TODAY}.tikora`));
  assert.equal(fs.readFileSync(file, 'utf8'), JSON.stringify(Core.normalize(NOW)));
  await until(() => host.calls('gdbus').length || host.calls('xdg-open').length, 'the file shown in its folder');

  await page.route('**/api/backupfile', (r) => r.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ error: SAVE_FAILED }) }));
  await page.click('#sBackup');
  const bad = await toastStarting(page, SAVE_FAILED);
  assert.equal(bad.bad, true);
  assert.equal(fs.readdirSync(docs()).length, 1, 'no second file');
}));

test('daily restore: newest first, the unreadable one refused, the chosen one restored over a copy of the present, in every window', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0, data: NOW });
  seedBackup('2025-03-08', JSON.stringify(OLD));
  seedBackup('2025-03-09', '{"lists": [ broken');
  seedBackup('2025-03-07', JSON.stringify(docWith([], [])));
  const other = await page.context().newPage();
  await other.goto(host.url);
  await other.waitForFunction(() => document.getElementById('lSel').options[0].textContent.startsWith('כיתה ו׳'));

  // A countdown and a plan run, both running while the restore happens.
  await page.click('#tGo');
  await page.click('[data-m="plan"]');
  await page.click('#pGo');
  await page.clock.runFor(2000);
  const sounds = (await tones(page)).length;

  await openSettings(page);
  await page.click('#sRestore');
  await until(async () => (await rowsOf(page)).some((r) => r.day === '2025-03-07' && !r.text.includes('קוראים')), 'the rows read');
  const rows = await rowsOf(page);
  const days = rows.map((r) => r.day);
  assert.deepEqual(days, [...days].sort().reverse(), 'newest first');
  const seeded = rows.filter((r) => r.day.startsWith('2025-03-0'));
  assert.deepEqual(seeded.map((r) => [r.day, r.disabled]), [['2025-03-09', true], ['2025-03-08', false], ['2025-03-07', false]]);
  assert.match(seeded[0].text, /לא הצלחנו לקרוא/);
  assert.ok(seeded[1].text.includes(Core.heDate(new Date(2025, 2, 8, 12))), seeded[1].text);
  assert.ok(seeded[1].text.includes('8.3.2025'), seeded[1].text);
  assert.ok(seeded[1].text.includes('2 רשימות · 4 תלמידים · מהלך שיעור אחד'), seeded[1].text);
  assert.ok(seeded[2].text.includes('0 רשימות · 0 תלמידים · 0 מהלכי שיעור'), seeded[2].text);
  assert.equal(await page.isVisible('#bkGo'), false);

  await page.click('#bkRows [data-day="2025-03-08"]');
  assert.equal(await page.getAttribute('#bkRows [data-day="2025-03-08"]', 'aria-pressed'), 'true');
  assert.match(await page.textContent('#bkShow'), /2 רשימות/);
  await page.click('#bkGo');
  await page.waitForSelector('#askDlg:not([hidden])');
  assert.equal(stored(), JSON.stringify(NOW), 'nothing changes before the confirmation');
  await page.click('#askYes');
  const ts = await toastStarting(page, '✓ שוחזר הגיבוי של ');
  assert.equal(ts.bad, false);
  const copy = pathIn(ts.text);
  assert.equal(copy, path.join(docs(), `לפני שחזור ${TODAY}.tikora`));
  assert.deepEqual(JSON.parse(fs.readFileSync(copy, 'utf8')), Core.normalize(NOW));
  assert.deepEqual(JSON.parse(stored()), Core.normalize(OLD));
  assert.equal(await page.isVisible('#bkDlg'), false);
  assert.equal((await tones(page)).length, sounds, 'the stopped plan made no sound');

  // The countdown runs on; the plan it ran is gone, so its run stopped without a sound.
  assert.equal(await page.textContent('#tGo'), '⏸ השהיה');
  assert.equal(await page.textContent('#pGo'), '▶ התחלת השיעור');
  await page.clock.runFor(11 * 60000);
  assert.ok((await tones(page)).length > sounds, 'the countdown still ends with its sound');

  await other.waitForFunction(() => [...document.getElementById('lSel').options].map((o) => o.textContent).join('|') === 'ה׳1 (3)|ה׳2 (1)');
  await other.close();
}));

test('no daily backups: the dialog says so and the focus is on its close button', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0, data: NOW });
  fs.rmSync(backups(), { recursive: true, force: true });
  await openSettings(page);
  await page.click('#sRestore');
  await page.waitForFunction(() => !document.getElementById('bkNone').hidden);
  assert.deepEqual(await rowsOf(page), []);
  assert.equal(await page.isVisible('#bkGo'), false);
  await page.clock.runFor(30);
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'ביטול');
}));

const file = (name, text) => ({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(text) });

test('restore from a file: a newer version with unknown members is normalised; files that are no backups change nothing', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0, data: NOW });
  await openSettings(page);
  for (const [name, text] of [['names.json', '["דנה","רון"]'], ['x.tikora', 'not json'], ['null.tikora', 'null'], ['empty.json', '']]) {
    await page.setInputFiles('#sFileIn', file(name, text));
    const ts = await toastStarting(page, NOT_BACKUP);
    assert.equal(ts.bad, true, name);
    assert.equal(await page.isVisible('#bkDlg'), false, name);
    await page.evaluate(() => document.getElementById('toast').hidden = true);
  }
  assert.equal(stored(), JSON.stringify(NOW));

  const newer = { ...OLD, v: 7, future: { what: 'unknown' }, lists: [{ ...OLD.lists[0], colour: 'red' }] };
  await page.setInputFiles('#sFileIn', file('מהבית.tikora', '\uFEFF' + JSON.stringify(newer)));
  await page.waitForSelector('#bkDlg:not([hidden])');
  assert.equal(await page.isVisible('#bkRows'), false);
  assert.match(await page.textContent('#bkShow'), /"מהבית\.tikora"[^]*רשימה אחת · 3 תלמידים · מהלך שיעור אחד/);
  await page.click('#bkGo');
  await page.click('#askYes');
  await toastStarting(page, '✓ שוחזר הגיבוי מהקובץ "מהבית.tikora"');
  const got = JSON.parse(stored());
  assert.deepEqual(got, Core.normalize(newer));
  assert.equal(got.v, 1);
  assert.equal('future' in got, false);
}));

test('the import dialog offers a backup file as a restore, never as names', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0, data: NOW });
  await page.click('[data-m="queue"]');
  assert.match(await page.getAttribute('#imFile', 'accept'), /\.tikora/);
  await page.click('#lImp');
  await page.setInputFiles('#imFile', file('גיבוי.tikora', JSON.stringify(OLD)));
  await page.waitForSelector('#bkDlg:not([hidden])');
  assert.equal(await page.isVisible('#impDlg'), false);
  assert.equal(await page.textContent('#imInfo'), '');
  assert.match(await page.textContent('#bkShow'), /2 רשימות/);
  await page.click('#bkGo');
  await page.click('#askYes');
  await toastStarting(page, '✓ שוחזר');
  assert.deepEqual(JSON.parse(stored()), Core.normalize(OLD));

  await page.click('#lImp');
  await page.setInputFiles('#imFile', file('names.json', '["דנה"]'));
  assert.equal((await toastStarting(page, NOT_BACKUP)).bad, true);
  assert.equal(await page.isVisible('#bkDlg'), false);
}));

// LibreOffice run on its own profile, so parallel runs do not share one.
function soffice(args, cwd) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lo-'));
  try {
    execFileSync('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', ...args], { cwd, stdio: 'pipe', timeout: 120000 });
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

test('a list as CSV: LibreOffice reads the Hebrew names and today\'s turns back under their headers', (t) => withPage(t, async (page) => {
  const names = ['נועה כהן', 'דני, "הגדול"', '=1+1', 'שירה'];
  await openStage(page, host, { time: T0, data: docWith([listOf('c1', 'ה׳/3: חשבון', names)], NOW.plans) });
  await page.click('[data-m="queue"]');
  for (const id of ['c1-0', 'c1-1', 'c1-0']) {
    await page.click(`#qNames [data-p="${id}"]`);
    await page.click('#qNext');
  }
  await page.click('#lCsv');
  const ts = await toastStarting(page, '✓ הקובץ נשמר: ');
  const csv = pathIn(ts.text);
  assert.equal(path.dirname(csv), docs());
  assert.match(path.basename(csv), /^ה׳ 3 +חשבון\.csv$/);
  assert.deepEqual((await host.opened()).at(-1), csv);
  const bytes = fs.readFileSync(csv);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'csv-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.copyFileSync(csv, path.join(dir, 'list.csv'));
  soffice(['--infilter=CSV:44,34,76', '--convert-to', 'ods', 'list.csv', '--outdir', 'ods'], dir);
  soffice(['--convert-to', 'csv:Text - txt - csv (StarCalc):44,34,76', 'ods/list.ods', '--outdir', 'back'], dir);
  const back = fs.readFileSync(path.join(dir, 'back', 'list.csv'), 'utf8').replace(/^\uFEFF/, '').trim().split(/\r?\n/);
  assert.deepEqual(back, ['שם,תורות היום', 'נועה כהן,2', '"דני, ""הגדול""",1', "'=1+1,0", 'שירה,0']);

  await page.route('**/api/csv', (r) => r.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ error: SAVE_FAILED }) }));
  await page.click('#lCsv');
  assert.equal((await toastStarting(page, SAVE_FAILED)).bad, true);
}));

test('a plan as Word: python-docx reads the heading, the rows and the total; LibreOffice makes one A4 page of it', (t) => withPage(t, async (page) => {
  const plan = planOf('חשבון: שברים', [['חזרה', 5], ['שברים פשוטים', 12.5], ['סיכום', 2.5]], 'pw');
  await openStage(page, host, { time: T0, data: docWith([], [plan]) });
  await page.click('[data-m="plan"]');
  // The selector keeps the whole name beside its buttons at this width.
  assert.equal(await page.$eval('#pSel', (s) => s.scrollWidth <= s.clientWidth + 1 && s.clientWidth > 200), true);
  await page.click('#pDocx');
  const ts = await toastStarting(page, '✓ הקובץ נשמר: ');
  const docx = pathIn(ts.text);
  assert.equal(path.dirname(docx), docs());
  assert.match(path.basename(docx), /^חשבון +שברים\.docx$/);
  const read = execFileSync('/usr/bin/python3', ['-c', `
import docx, json, sys
d = docx.Document(sys.argv[1])
print(json.dumps({
  "paras": [[p.style.name, p.text] for p in d.paragraphs],
  "rows": [[c.text for c in r.cells] for r in d.tables[0].rows],
  "foot": [p.text for p in d.sections[0].footer.paragraphs],
}, ensure_ascii=False))`, docx], { encoding: 'utf8' });
  const got = JSON.parse(read);
  assert.deepEqual(got.paras[0], ['Heading 1', plan.name]);
  assert.deepEqual(got.rows, [['#', 'החלק', 'דקות', 'מדקה עד דקה'], ['1', 'חזרה', '5', '0–5'], ['2', 'שברים פשוטים', '12.5', '5–17.5'], ['3', 'סיכום', '2.5', '17.5–20']]);
  assert.equal(got.paras.at(-1)[1], 'סה״כ 20 דקות');
  assert.deepEqual(got.foot, [Core.CREDIT]);
  assert.deepEqual((await host.opened()).at(-1), docx);

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'docx-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.copyFileSync(docx, path.join(dir, 'plan.docx'));
  soffice(['--convert-to', 'pdf', 'plan.docx', '--outdir', dir], dir);
  const info = execFileSync('pdfinfo', [path.join(dir, 'plan.pdf')], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+1\n/);
  assert.match(info, /Page size:\s+595\.\d+ x 841\.\d+/);
  const text = execFileSync('pdftotext', [path.join(dir, 'plan.pdf'), '-'], { encoding: 'utf8' });
  for (const s of ['שברים פשוטים', '17.5']) assert.ok(text.includes(s), `${s} in ${text}`);

  await page.route('**/api/docx', (r) => r.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ error: 'שמירת קובץ ה-Word לא הצליחה' }) }));
  await page.click('#pDocx');
  assert.equal((await toastStarting(page, 'שמירת קובץ ה-Word')).bad, true);
}));

test('accessibility: no serious findings in the section, the dialog listing the backups, and the chosen one', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0, data: NOW });
  seedBackup('2025-03-08', JSON.stringify(OLD));
  seedBackup('2025-03-09', 'broken');
  await page.clock.resume();
  await page.click('#setBtn');
  assert.deepEqual(await axe(page), [], 'the settings section');
  await page.click('#sRestore');
  await until(async () => (await rowsOf(page)).every((r) => !r.text.includes('קוראים')) && (await rowsOf(page)).length >= 2, 'the rows');
  assert.deepEqual(await axe(page), [], 'the dialog');
  await page.click('#bkRows [data-day="2025-03-08"]');
  assert.deepEqual(await axe(page), [], 'a backup chosen');
}));

// Presses Tab (or `key`) until the element with that id has the focus.
async function tabTo(page, id, key = 'Tab') {
  for (let k = 0; k < 40; k++) {
    if (await page.evaluate(() => document.activeElement && document.activeElement.id) === id) return;
    await page.keyboard.press(key);
  }
  throw new Error(`Tab never reached #${id}`);
}

test('keyboard only: backing up, restoring a day, choosing a file, opening the folder and both exports', (t) => withPage(t, async (page) => {
  await openStage(page, host, { time: T0, data: NOW });
  seedBackup('2025-03-08', JSON.stringify(OLD));
  await page.clock.resume();
  await page.focus('#setBtn');
  await page.keyboard.press('Enter');
  await tabTo(page, 'sBackup');
  await page.keyboard.press('Enter');
  await toastStarting(page, '✓ הגיבוי נשמר');
  await tabTo(page, 'sRestoreFile');
  // The hidden file field is asked to open its chooser (kept from opening here).
  await page.evaluate(() => document.getElementById('sFileIn').addEventListener('click', (e) => {
    window.__chooser = true;
    e.preventDefault();
  }));
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => window.__chooser), true);
  await tabTo(page, 'sFolder');
  const opened = host.calls('xdg-open').length;
  await page.keyboard.press('Enter');
  assert.deepEqual((await host.opened(opened + 1)).at(-1), docs());
  await tabTo(page, 'sRestore', 'Shift+Tab');
  await page.keyboard.press('Enter');
  // The focus lands on the newest readable backup; Tab moves on to the seeded day.
  await page.waitForFunction(() => document.activeElement && document.activeElement.dataset.day);
  for (let k = 0; k < 10; k++) {
    if (await page.evaluate(() => document.activeElement.dataset.day) === '2025-03-08') break;
    await page.keyboard.press('Tab');
  }
  await page.keyboard.press('Enter');
  await tabTo(page, 'bkGo');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'askYes');
  await page.keyboard.press('Enter');
  await toastStarting(page, '✓ שוחזר');
  assert.deepEqual(JSON.parse(stored()), Core.normalize(OLD));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'sRestore', 'the focus goes back where it was');
  await page.keyboard.press('Escape');

  await page.click('[data-m="queue"]');
  await tabTo(page, 'lCsv');
  await page.keyboard.press('Enter');
  assert.match(pathIn((await toastStarting(page, '✓ הקובץ נשמר')).text), /ה׳1\.csv$/);
  await page.keyboard.press('Escape');
  await page.click('[data-m="plan"]');
  await tabTo(page, 'pDocx');
  await page.keyboard.press('Enter');
  assert.match(pathIn((await toastStarting(page, '✓ הקובץ נשמר')).text), /שיעור ישן\.docx$/);
}));
