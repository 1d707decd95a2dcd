'use strict';
// Name lists: the list row, the name dialog in its two modes, the demo list, deleting, the limit
// of 60 lists, lists and pupils sharing ids, and names holding markup.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED, toastState, shown, axe } = require('./lib');
const { openWith, storedWhen, list, queueState, tap } = require('./fixtures/queue-page');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const LIMIT_TEXT = 'אפשר לשמור עד 60 רשימות. מוחקים רשימה ואז מוסיפים חדשה.';

// Fills the name dialog and saves; unless the save is to be refused, waits for the dialog to close.
async function fillDialog(page, name, lines, closes = true) {
  await page.locator('#nameDlg').waitFor({ state: 'visible' });
  await page.fill('#ndName', name);
  await page.fill('#ndText', lines.join('\n'));
  await page.click('#ndSave');
  if (closes) await page.locator('#nameDlg').waitFor({ state: 'hidden' });
}

test('no lists: the select says so and is disabled with edit and delete; new and import stay', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  const s = await queueState(page);
  assert.deepEqual(s.select, ['אין רשימות']);
  assert.equal(s.selDisabled, true);
  assert.equal(s.renDisabled, true);
  assert.equal(s.delDisabled, true);
  assert.equal(s.namesHint, 'עוד אין שמות. לוחצים ➕ ליצירת רשימה, או 📥 להבאה מאקסל.');
  assert.equal(await page.isEnabled('#lNew'), true);
  assert.equal(await page.isEnabled('#lImp'), true);
}));

test('a new list: blank spaces and marks add nobody, equal names are two pupils, it is selected and the queue empties', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [list('ישנה', ['דנה', 'אבי'])] });
  await tap(page, 0);
  await page.click('#lNew');
  assert.equal(await page.textContent('#ndT'), 'רשימה חדשה');
  assert.equal(await shown(page, 'ndDemo'), true);
  await page.waitForFunction(() => document.activeElement.id === 'ndName');
  await fillDialog(page, '  כיתה   ו׳ ', ['רון', '   ', '\t\u200f\u200e', 'גל  אור', 'רון']);
  assert.equal(await shown(page, 'nameDlg'), false);
  const s = await queueState(page);
  assert.deepEqual(s.select, ['ישנה (2)', 'כיתה ו׳ (3)']);
  assert.equal(s.selected, 1);
  assert.deepEqual(s.names.map((n) => n.name), ['רון', 'גל אור', 'רון']);
  assert.deepEqual(s.queue, []);
  // Saved at once, without the usual delay.
  const d = await storedWhen(host, (x) => x.lists.length === 2);
  const items = d.lists[1].items;
  assert.equal(d.cur, d.lists[1].id);
  assert.notEqual(items[0].id, items[2].id);
  // Both pupils named the same are queued apart.
  await tap(page, 0);
  await tap(page, 2);
  assert.deepEqual((await queueState(page)).queue, ['רון', 'רון']);
}));

test('an empty list name is refused: red toast, focus in the field, the dialog stays', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  await page.click('#lNew');
  await fillDialog(page, ' \u200f ', ['דנה'], false);
  const toast = await toastState(page);
  assert.equal(toast.text, 'כותבים שם לרשימה.');
  assert.equal(toast.bad, true);
  assert.equal(await shown(page, 'nameDlg'), true);
  await page.waitForFunction(() => document.activeElement.id === 'ndName');
  assert.deepEqual((await queueState(page)).select, ['אין רשימות']);
}));

test('more than 300 lines keep the first 300, and the dialog says so; a list with no names can be saved', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [] });
  await page.click('#lNew');
  await page.locator('#nameDlg').waitFor({ state: 'visible' });
  const note = () => page.textContent('#ndInfo');
  for (const [n, want] of [[300, ''], [320, 'נמצאו 320 שמות, ונשמרים רק 300 הראשונים.'], [2, '']]) {
    await page.fill('#ndText', Array.from({ length: n }, (_, i) => 'תלמיד ' + i).join('\n\n'));
    assert.equal(await note(), want, String(n));
  }
  await fillDialog(page, 'גדולה', Array.from({ length: 320 }, (_, i) => 'תלמיד ' + i));
  // Opened again, the dialog starts without the note.
  await page.click('#lRen');
  await page.locator('#nameDlg').waitFor({ state: 'visible' });
  assert.equal(await note(), '');
  await page.keyboard.press('Escape');
  await page.click('#lNew');
  await fillDialog(page, 'ריקה', []);
  const s = await queueState(page);
  assert.deepEqual(s.select, ['גדולה (300)', 'ריקה (0)']);
  assert.equal(s.namesHint, 'עוד אין שמות. לוחצים ➕ ליצירת רשימה, או 📥 להבאה מאקסל.');
}));

test('editing keeps the pupils whose lines stay: their place in the queue and their count; a changed line is a new pupil', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [list('ה1', ['דנה', 'אבי', 'רון', 'גל'])] });
  await tap(page, 1); // אבי waits
  await page.click('#qNext'); // אבי speaks, count 1
  await tap(page, 2);
  await tap(page, 3);
  await tap(page, 0); // queue: רון, גל, דנה
  await page.click('#lRen');
  assert.equal(await page.textContent('#ndT'), 'עריכת הרשימה');
  assert.equal(await shown(page, 'ndDemo'), false);
  assert.equal(await page.inputValue('#ndName'), 'ה1');
  assert.equal(await page.inputValue('#ndText'), 'דנה\nאבי\nרון\nגל');
  // רון becomes רוני (a new pupil); אבי stands twice: the second line is a pupil of its own.
  await fillDialog(page, 'ה1 מעודכנת', ['גל', 'אבי', 'רוני', 'דנה', 'אבי']);
  const s = await queueState(page);
  assert.deepEqual(s.select, ['ה1 מעודכנת (5)']);
  assert.deepEqual(s.names, [
    { name: 'גל', inq: true, now: false, count: 0 },
    { name: 'אבי', inq: true, now: true, count: 1 },
    { name: 'רוני', inq: false, now: false, count: 0 },
    { name: 'דנה', inq: true, now: false, count: 0 },
    { name: 'אבי', inq: false, now: false, count: 0 },
  ]);
  assert.deepEqual(s.queue, ['גל', 'דנה']);
  assert.equal(s.who, 'אבי');
  const d = await storedWhen(host, (x) => x.lists[0].name === 'ה1 מעודכנת');
  const ids = d.lists[0].items.map((p) => p.id);
  assert.equal(new Set(ids).size, 5);
  // Removing the speaker from the list takes them off the stage.
  await page.click('#lRen');
  await fillDialog(page, 'ה1', ['גל', 'דנה']);
  const after = await queueState(page);
  assert.equal(after.who, '—');
  assert.deepEqual(after.queue, ['גל', 'דנה']);
}));

test('choosing a list empties the queue and keeps the counts; the demo list; deleting asks and falls back', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [list('א', ['דנה', 'אבי']), list('ב', ['רון'])] });
  await tap(page, 0);
  await page.click('#qNext');
  await tap(page, 1);
  await page.selectOption('#lSel', { index: 1 });
  let s = await queueState(page);
  assert.deepEqual(s.names.map((n) => n.name), ['רון']);
  assert.equal(s.who, '—');
  assert.deepEqual(s.queue, []);
  await storedWhen(host, (x) => x.cur === x.lists[1].id, 'the chosen list saved');
  await page.selectOption('#lSel', { index: 0 });
  assert.equal((await queueState(page)).names[0].count, 1);

  await page.click('#lNew');
  await page.locator('#nameDlg').waitFor({ state: 'visible' });
  await page.fill('#ndName', 'נזרק');
  await page.click('#ndDemo');
  s = await queueState(page);
  assert.equal(s.select[2], 'כיתה ה׳ - דוגמה (10)');
  assert.equal(s.selected, 2);
  assert.equal(s.names.length, 10);

  await page.click('#lDel');
  assert.equal(await page.textContent('#askTitle'), 'למחוק את הרשימה "כיתה ה׳ - דוגמה"?');
  assert.equal(await page.textContent('#askText'), 'השמות שבה יימחקו מהתוכנה.');
  assert.equal(await page.textContent('#askYes'), '🗑 מחיקה');
  assert.equal(await page.getAttribute('#askYes', 'class'), 'btn btn--bad');
  await page.click('#askDlg [data-close]:not(.x)');
  assert.equal((await queueState(page)).select.length, 3);
  for (const left of [2, 1, 0]) {
    await page.click('#lDel');
    await page.click('#askYes');
    s = await queueState(page);
    assert.equal(s.select.length, left || 1);
  }
  assert.deepEqual(s.select, ['אין רשימות']);
  assert.equal(s.selDisabled, true);
  const d = await storedWhen(host, (x) => x.lists.length === 0);
  assert.equal(d.cur, '');
}));

test('at 60 lists every way of adding one refuses with a red toast and nothing is lost', (t) => withPage(t, async (page) => {
  const lists = Array.from({ length: 60 }, (_, i) => list('רשימה ' + i, ['דנה']));
  await openWith(page, host, { lists });
  const refused = async (what) => {
    const toast = await toastState(page);
    assert.equal(toast.text, LIMIT_TEXT, what);
    assert.equal(toast.bad, true, what);
    await page.evaluate(() => { document.getElementById('toast').hidden = true; });
  };
  await page.click('#lNew');
  await refused('new');
  assert.equal(await shown(page, 'nameDlg'), false);
  await page.click('#lImp');
  await refused('import');
  assert.equal(await shown(page, 'impDlg'), false);
  // Editing stays possible at the limit.
  await page.click('#lRen');
  await fillDialog(page, 'ערוכה', ['אבי']);
  assert.equal(await shown(page, 'nameDlg'), false);
  // Deleting one makes room again.
  await page.click('#lDel');
  await page.click('#askYes');
  await page.click('#lNew');
  await fillDialog(page, 'חדשה', ['רון']);
  await page.click('#lNew');
  await refused('new, full again');
  await storedWhen(host, (x) => x.lists.length === 60 && x.lists[59].name === 'חדשה');
}));

test('lists and pupils sharing an id: each is chosen, queued and deleted as itself', (t) => withPage(t, async (page) => {
  const a = { id: 'same', name: 'ראשונה', items: [{ id: 'p', name: 'דנה' }, { id: 'p', name: 'אבי' }, { id: 'q', name: 'רון' }] };
  const b = { id: 'same', name: 'שנייה', items: [{ id: 'p', name: 'גל' }] };
  await openWith(page, host, { lists: [a, b], cur: 'same' });
  await tap(page, 0);
  await tap(page, 1);
  let s = await queueState(page);
  assert.deepEqual(s.queue, ['דנה', 'אבי']);
  assert.deepEqual(s.names.map((n) => n.inq), [true, true, false]);
  // Taking דנה out leaves אבי waiting.
  await page.click('#qList .qi >> nth=0 >> button[data-act="out"]');
  assert.deepEqual((await queueState(page)).queue, ['אבי']);
  await page.selectOption('#lSel', { index: 1 });
  s = await queueState(page);
  assert.equal(s.selected, 1);
  assert.deepEqual(s.names.map((n) => n.name), ['גל']);
  await page.click('#lDel');
  assert.equal(await page.textContent('#askTitle'), 'למחוק את הרשימה "שנייה"?');
  await page.click('#askYes');
  s = await queueState(page);
  assert.deepEqual(s.select, ['ראשונה (3)']);
  const d = await storedWhen(host, (x) => x.lists.length === 1);
  assert.equal(d.lists[0].name, 'ראשונה');
}));

test('names and list names holding markup stay text in the select, the grid, the queue and the stage', (t) => withPage(t, async (page) => {
  const evil = '<img src=x onerror="window.__hit=1">';
  await openWith(page, host, { lists: [list(evil, [evil, '<b>דנה</b>', 'x" data-p="y'])] });
  await tap(page, 0);
  await tap(page, 1);
  await tap(page, 2);
  await page.click('#qNext');
  const s = await queueState(page);
  assert.deepEqual(s.select, [evil + ' (3)']);
  assert.deepEqual(s.names.map((n) => n.name), [evil, '<b>דנה</b>', 'x" data-p="y']);
  assert.deepEqual(s.queue, ['<b>דנה</b>', 'x" data-p="y']);
  assert.equal(s.who, evil);
  assert.deepEqual(s.next, ['1 <b>דנה</b>', '2 x" data-p="y']);
  await page.click('#lRen');
  assert.equal(await page.inputValue('#ndName'), evil);
  const found = await page.evaluate(() => ({
    imgs: document.querySelectorAll('#qT img, #stage img, #nameDlg img').length,
    bold: document.querySelectorAll('#qT b b, #qNames b:not(.qc)').length,
    hit: window.__hit || 0,
  }));
  assert.deepEqual(found, { imgs: 0, bold: 0, hit: 0 });
}));

test('accessibility: the name dialog in both modes has no serious or critical findings', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [list('ה1', ['דנה', 'אבי'])] });
  for (const b of ['#lNew', '#lRen']) {
    await page.click(b);
    await page.locator('#nameDlg').waitFor({ state: 'visible' });
    assert.deepEqual(await axe(page), [], b);
    await page.keyboard.press('Escape');
  }
}));
