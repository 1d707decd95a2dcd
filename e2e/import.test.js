'use strict';
// The import dialog: pasted tables, CSV and text files (UTF-8 and the Windows Hebrew code
// page), real workbooks made by LibreOffice and by our own writer, hostile files, reads
// overtaken by newer ones, and names holding markup.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED, toastState, shown, axe, sleep } = require('./lib');
const { openWith, storedWhen, list, queueState, tap } = require('./fixtures/queue-page');
const { makeFixtures } = require('./fixtures/sheets');

useSite();
let host;
let files;
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-import-'));
before(async () => {
  files = makeFixtures(dir);
  host = await startHost({ prefs: ACCEPTED });
});
after(async () => {
  fs.rmSync(dir, { recursive: true, force: true });
  if (host) await host.quit();
});

const NOT_XLSX = 'הקובץ לא נראה כמו קובץ אקסל תקין.';
const NO_SHEET = 'לא נמצא גיליון בקובץ.';
const FAILED = 'לא הצלחנו לקרוא את הקובץ.';
const REFUSED = 'אי אפשר לקרוא את הקובץ הזה. שומרים אותו באקסל כ-xlsx או כ-csv ומנסים שוב.';

async function openImport(page) {
  await page.click('#lImp');
  await page.locator('#impDlg').waitFor({ state: 'visible' });
}

function dialogState(page) {
  return page.evaluate(() => ({
    info: document.getElementById('imInfo').textContent,
    name: document.getElementById('imName').value,
    go: !document.getElementById('imGo').disabled,
    busy: !document.getElementById('busy').hidden,
  }));
}

// The sheet choice as shown: null when hidden, else its options and the chosen one.
function sheetChoice(page) {
  return page.evaluate(() => {
    const sel = document.getElementById('imSheet');
    if (document.getElementById('imSheetBox').hidden) return null;
    return { options: [...sel.options].map((o) => o.textContent), chosen: sel.selectedIndex, visible: sel.offsetWidth > 0 };
  });
}

// Chooses the file through the dialog's own button and waits until the dialog has answered:
// a result line, or a toast.
async function choose(page, file) {
  // Both emptied first, so that the answer to this file is what is waited for.
  await page.evaluate(() => {
    document.getElementById('toast').hidden = true;
    document.getElementById('imInfo').textContent = '';
  });
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#imPick')]);
  const t0 = Date.now();
  await chooser.setFiles(file);
  await page.waitForFunction(() => document.getElementById('imInfo').textContent !== '' || !document.getElementById('toast').hidden,
    null, { timeout: 10000 });
  return Date.now() - t0;
}

test('a pasted column becomes a new current list; the queue empties; the list is saved at once', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [list('ישנה', ['גל'])] });
  await tap(page, 0);
  await openImport(page);
  await page.waitForFunction(() => document.activeElement.id === 'imPick');
  assert.deepEqual(await dialogState(page), { info: '', name: '', go: false, busy: false });
  await page.fill('#imPaste', 'דנה\nאבי\nדנה\n\nרון\n123');
  assert.deepEqual(await dialogState(page), { info: 'נמצאו 3 שמות: דנה, אבי, רון', name: '', go: true, busy: false });
  await page.click('#imGo');
  assert.equal(await shown(page, 'impDlg'), false);
  assert.equal((await toastState(page)).text, '✓ נוצרה רשימה עם 3 שמות.');
  const s = await queueState(page);
  assert.deepEqual(s.select, ['ישנה (1)', 'רשימה מאקסל (3)']);
  assert.equal(s.selected, 1);
  assert.deepEqual(s.queue, []);
  await storedWhen(host, (d) => d.lists.length === 2 && d.cur === d.lists[1].id);
}));

test('the result line: one name, more than eight, none; a paste replaces the names of a file', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  await openImport(page);
  const cases = [
    ['דנה', 'נמצאו שם אחד: דנה', true],
    [Array.from({ length: 10 }, (_, i) => 'תלמיד ' + i).join('\n'),
      'נמצאו 10 שמות: ' + Array.from({ length: 8 }, (_, i) => 'תלמיד ' + i).join(', ') + '...', true],
    ['1\n2\n 3 \n', 'לא נמצאו שמות.', false],
    ['', 'לא נמצאו שמות.', false],
  ];
  for (const [text, info, go] of cases) {
    await page.fill('#imPaste', text);
    const st = await dialogState(page);
    assert.deepEqual([st.info, st.go], [info, go], JSON.stringify(text));
  }
  await choose(page, files['inline.xlsx']);
  assert.equal((await dialogState(page)).name, 'inline');
  await page.fill('#imPaste', 'רון');
  assert.deepEqual(await dialogState(page), { info: 'נמצאו שם אחד: רון', name: 'inline', go: true, busy: false });
  await page.click('#imGo');
  assert.deepEqual((await queueState(page)).select, ['inline (1)']);
  assert.equal((await toastState(page)).text, '✓ נוצרה רשימה עם שם אחד.');
}));

test('files: workbooks of LibreOffice and of other writers, CSV in UTF-8 and in the Windows code page', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  const CLASS = ['נועה כהן', 'איתי לוי', 'מאיה מזרחי', 'יונתן פרץ'];
  const cases = [
    ['class-list.xlsx', 'class-list', CLASS],
    ['class-utf8.csv', 'class-utf8', CLASS],
    ['class-1255.csv', 'class-1255', ['דנה לוי', 'אבי כהן']],
    ['inline.xlsx', 'inline', ['דנה', 'אבי']],
    ['prefixed.xlsx', 'prefixed', ['גלי', 'רוני']],
    ['sheet-order.xlsx', 'sheet-order', ['עשירי', 'ראשון בסדר']],
    ['huge-column.xlsx', 'huge-column', ['דנה', 'אבי']],
  ];
  for (const [file, name, names] of cases) {
    await openImport(page);
    await choose(page, files[file]);
    const st = await dialogState(page);
    assert.deepEqual(st, { info: `נמצאו ${names.length} שמות: ${names.join(', ')}`, name, go: true, busy: false }, file);
    await page.click('#imGo');
    const s = await queueState(page);
    assert.deepEqual(s.names.map((n) => n.name), names, file);
    assert.equal(s.select[s.selected], `${name} (${names.length})`, file);
  }
  // A name typed first stays.
  await openImport(page);
  await page.fill('#imName', 'ה׳ 2');
  await choose(page, files['inline.xlsx']);
  assert.equal((await dialogState(page)).name, 'ה׳ 2');
}));

test('hostile files: each gives its message, the veil goes, the page still works', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  const cases = [
    ['not-a-zip.xlsx', NOT_XLSX],
    ['tiny.xlsx', NOT_XLSX],
    ['truncated.xlsx', NOT_XLSX],
    ['bad-directory.xlsx', NOT_XLSX],
    ['no-sheet.xlsx', NO_SHEET],
    ['bomb.xlsx', FAILED],
    ['bomb-small-size.xlsx', FAILED],
    ['doctype.xlsx', FAILED],
    ['broken-xml.xlsx', FAILED],
    ['bzip2.xlsx', FAILED],
    // A cell start tag with one long run without =: once enough to hold the page for minutes.
    ['run-without-equals.xlsx', FAILED],
    ['long-run-without-equals.xlsx', FAILED],
  ];
  await openImport(page);
  for (const [file, message] of cases) {
    const ms = await choose(page, files[file]);
    t.diagnostic(`${file}: ${ms} ms`);
    const toast = await toastState(page);
    assert.deepEqual([toast.text, toast.bad], [message, true], file);
    const st = await dialogState(page);
    assert.deepEqual([st.busy, st.go, st.info], [false, false, ''], file);
  }
  await page.fill('#imPaste', 'דנה');
  await page.click('#imGo');
  assert.deepEqual((await queueState(page)).select, ['רשימה מאקסל (1)']);
  // The rest of the page answers too.
  await page.click('nav.modes [data-m="timer"]');
  assert.equal(await page.textContent('#vDig'), '10:00');
}));

test('a read overtaken by a paste or a reopened dialog is dropped, and its veil with it', (t) => withPage(t, async (page) => {
  // A slow disk: every file takes 400 ms to read.
  await page.addInitScript(() => {
    const read = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = function () {
      return new Promise((r) => setTimeout(r, 400)).then(() => read.call(this));
    };
  });
  await openWith(page, host, { lists: [] });
  await openImport(page);
  // The user pastes while a file is being read (by keyboard: the veil covers the page).
  await page.focus('#imPaste');
  // A failing read: its message never comes.
  await page.setInputFiles('#imFile', files['bomb.xlsx']);
  await page.keyboard.insertText('רון');
  // A succeeding read: its names and its name never come either.
  await page.setInputFiles('#imFile', files['many-pupils.xlsx']);
  await page.keyboard.insertText('\nגל');
  await sleep(1500);
  assert.equal((await toastState(page)).text, '');
  assert.deepEqual(await dialogState(page), { info: 'נמצאו 2 שמות: רון, גל', name: '', go: true, busy: false });
  // Closed while reading: the veil goes at once and the reopened dialog stays empty.
  await page.setInputFiles('#imFile', files['many-pupils.xlsx']);
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'busy'), false);
  await openImport(page);
  await sleep(1500);
  assert.deepEqual(await dialogState(page), { info: '', name: '', go: false, busy: false });
  // Read to the end, the large file gives its first 300 distinct names, and says so.
  await choose(page, files['many-pupils.xlsx']);
  const st = await dialogState(page);
  assert.match(st.info, /^נמצאו 2000 שמות, ונשמרים רק 300 הראשונים: תלמיד1 משפחה1, /);
  assert.equal(st.name, 'many-pupils');
}));

test('names holding markup are text in the result line and in the new list', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  await openImport(page);
  await choose(page, files['markup-names.xlsx']);
  assert.equal((await dialogState(page)).info, 'נמצאו 2 שמות: <img src=x onerror="window.__hit=1">, <b>דנה</b>');
  await page.click('#imGo');
  const s = await queueState(page);
  assert.deepEqual(s.names.map((n) => n.name), ['<img src=x onerror="window.__hit=1">', '<b>דנה</b>']);
  assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('#impDlg img, #qT img').length, window.__hit || 0]), [0, 0]);
}));

test('closing discards, and the import dialog has no serious or critical accessibility findings', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  await openImport(page);
  assert.deepEqual(await axe(page), [], 'empty');
  await page.fill('#imPaste', 'דנה\nאבי');
  await page.fill('#imName', 'ה1');
  assert.deepEqual(await axe(page), [], 'with names');
  for (const close of ['#impDlg .x', '#impDlg .foot [data-close]']) {
    await page.click(close);
    assert.equal(await shown(page, 'impDlg'), false);
    assert.deepEqual((await queueState(page)).select, ['אין רשימות']);
    await openImport(page);
    assert.deepEqual(await dialogState(page), { info: '', name: '', go: false, busy: false });
    await page.fill('#imPaste', 'דנה');
  }
}));

test('a workbook of several sheets: the one with most names first, the teacher can switch; one sheet shows no choice', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  const OPTIONS = ['הוראות (3 שמות)', 'כיתה א (4 שמות)', 'כיתה ב (2 שמות)'];
  const CLASS_A = 'נמצאו 4 שמות: נועה כהן, איתי לוי, מאיה מזרחי, יונתן פרץ';
  for (const file of ['school.xlsx', 'school.ods']) {
    await openImport(page);
    assert.equal(await sheetChoice(page), null, file);
    await choose(page, files[file]);
    assert.deepEqual(await sheetChoice(page), { options: OPTIONS, chosen: 1, visible: true }, file);
    assert.deepEqual(await dialogState(page), { info: CLASS_A, name: 'school', go: true, busy: false }, file);
    await page.selectOption('#imSheet', { index: 2 });
    assert.deepEqual(await dialogState(page), { info: 'נמצאו 2 שמות: גלי, רוני', name: 'school', go: true, busy: false }, file);
    if (file === 'school.xlsx') {
      await page.screenshot({ path: path.join(os.tmpdir(), 'tikora-import-sheets.png') });
      assert.deepEqual(await axe(page), [], 'with a sheet choice');
    }
    await page.selectOption('#imSheet', { index: 1 });
    assert.equal((await dialogState(page)).info, CLASS_A, file);
    await page.click('#imGo');
    const s = await queueState(page);
    assert.deepEqual(s.names.map((n) => n.name), ['נועה כהן', 'איתי לוי', 'מאיה מזרחי', 'יונתן פרץ'], file);
  }
  // A paste, and a workbook of one sheet, take the choice away.
  await openImport(page);
  await choose(page, files['school.ods']);
  await page.fill('#imPaste', 'דנה');
  assert.equal(await sheetChoice(page), null);
  await choose(page, files['school.xlsx']);
  await choose(page, files['class-list.xlsx']);
  assert.equal(await sheetChoice(page), null);
}));

test('files that cannot be read are refused in red, after a paste too, and nothing can be created', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  await openImport(page);
  for (const file of ['school.xls', 'random.bin', 'nul.txt', 'notes.zip', 'letter.odt']) {
    await page.fill('#imPaste', 'דנה');
    assert.equal((await dialogState(page)).go, true, file);
    await choose(page, files[file]);
    const toast = await toastState(page);
    assert.deepEqual([toast.text, toast.bad], [REFUSED, true], file);
    const st = await dialogState(page);
    assert.deepEqual([st.info, st.go, st.busy], ['', false, false], file);
  }
  await page.screenshot({ path: path.join(os.tmpdir(), 'tikora-import-refused.png') });
}));

test('a file of 3,000 pupils says how many it holds and that the first 300 are kept', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  await openImport(page);
  await choose(page, files['pupils-3000.csv']);
  const st = await dialogState(page);
  assert.equal(st.info, 'נמצאו 3000 שמות, ונשמרים רק 300 הראשונים: ' +
    Array.from({ length: 8 }, (_, i) => `תלמיד${i + 1} משפחה${i + 1}`).join(', ') + '...');
  await page.click('#imGo');
  assert.equal((await toastState(page)).text, '✓ נוצרה רשימה עם 300 שמות.');
}));
