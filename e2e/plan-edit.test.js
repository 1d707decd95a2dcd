'use strict';
// Editing lesson plans: the panel, renaming, the segment rows, new, duplicate and delete, the
// limits, and edits made while a plan runs.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, toastState, ACCEPTED } = require('./lib');
const { docOf, planOf, openPlan, view, panel, sounds, row, saves, MIN } = require('./lib/plan');

let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const focus = (page) => page.evaluate(() => {
  const a = document.activeElement;
  return { id: a.id, label: a.getAttribute('aria-label'), sel: a.value != null && a.selectionStart === 0 && a.selectionEnd === a.value.length };
});

test('the panel shows every plan, the current one selected, its rows and total', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: { ...docOf([planOf('שיעור א', [['פתיחה', 5]]), planOf('שיעור ב', [['א', 2.5], ['ב', 0.5], ['ג', 5]], 'b')]), plan: 'b' } });
  const p = await panel(page);
  assert.deepEqual(p.plans, ['שיעור א', 'שיעור ב']);
  assert.equal(p.sel, 1);
  assert.equal(p.name, 'שיעור ב');
  assert.deepEqual(p.rows, [['א', '2.5'], ['ב', '0.5'], ['ג', '5']]);
  assert.equal((await view(page)).tot, 'סה״כ 8 דקות');
  assert.equal(await row(page, 0, 'up').isDisabled(), true);
  assert.equal(await row(page, 1, 'up').isDisabled(), false);
  const nums = await page.locator('#pSegs .sg').evaluateAll((rs) => rs.map((r) => r.firstElementChild.textContent));
  assert.deepEqual(nums, ['1', '2', '3']);
  for (const [role, name, count] of [['textbox', 'שם החלק', 3], ['spinbutton', 'דקות', 3], ['button', 'למעלה', 3], ['button', 'מחיקה', 4], ['combobox', 'מהלך השיעור', 1], ['textbox', 'שם', 1]]) {
    assert.equal(await page.getByRole(role, { name, exact: true }).count(), count, name);
  }
}));

test('renaming: each keystroke renames, the selector and stage follow, an empty name is stored as the default, one save', (t) => withPage(t, async (page) => {
  await openPlan(page, host);
    await page.fill('#pName', '');
  await page.locator('#pName').pressSequentially('חשבון');
  assert.deepEqual((await panel(page)).plans, ['חשבון']);
  assert.equal((await view(page)).step, 'חשבון · 40 דקות');
  await page.clock.runFor(399);
  assert.equal((await saves(page)).length, 0);
  await page.clock.runFor(1);
  const [first] = await saves(page, 1);
  assert.equal(first.plans[0].name, 'חשבון');

  await page.fill('#pName', '   ');
  await page.clock.runFor(400);
  assert.equal(await page.inputValue('#pName'), '   ');
  assert.deepEqual((await panel(page)).plans, ['מהלך שיעור']);
  assert.equal((await saves(page, 2))[1].plans[0].name, 'מהלך שיעור');
}));

test('segment fields: committed on leaving, Enter or the arrows; cleaned, clamped, and shown as stored', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('שדות', [['א', 5]])]) });
  // [field, typed, how, stored as shown]
  const cases = [
    ['name', '  שני\tחלקים  ', 'Tab', 'שני חלקים'],
    ['name', '', 'Enter', 'חלק'],
    ['min', '2.5', 'Enter', '2.5'],
    ['min', '', 'Tab', '0.5'],
    ['min', '300', 'Enter', '240'],
    ['min', '0.2', 'Tab', '0.5'],
    ['min', '-3', 'Enter', '0.5'],
    // What the number field cannot read counts as no number: the default length.
    ['min', 'e', 'Enter', '5'],
    ['min', '1e', 'Tab', '5'],
  ];
  for (const [what, typed, how, shown] of cases) {
    const f = row(page, 0, what);
    await f.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Delete');
    if (typed) await page.keyboard.type(typed);
    await page.keyboard.press(how);
    assert.equal(await f.inputValue(), shown, `${what} ${JSON.stringify(typed)} by ${how}`);
    const stored = await panel(page);
    assert.equal(stored.rows[0][what === 'name' ? 0 : 1], shown);
  }
  await row(page, 0, 'min').fill('5');
  await row(page, 0, 'min').press('ArrowUp');
  assert.equal((await view(page)).tot, 'סה״כ 5.5 דקות');
  assert.equal((await view(page)).dig, '05:30');
}));

test('rows: up swaps with the one before, × removes; a segment added is named by its number and takes the focus', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('סדר', [['א', 1], ['ב', 2], ['ג', 3]])]) });
  await row(page, 2, 'up').click();
  assert.deepEqual((await panel(page)).rows, [['א', '1'], ['ג', '3'], ['ב', '2']]);
  await row(page, 0, 'del').click();
  assert.deepEqual((await panel(page)).rows, [['ג', '3'], ['ב', '2']]);
  assert.equal((await view(page)).name, 'ג');
  await page.click('#pAdd');
  assert.deepEqual((await panel(page)).rows, [['ג', '3'], ['ב', '2'], ['חלק 3', '5']]);
  assert.deepEqual(await focus(page), { id: '', label: 'שם החלק', sel: true });
  assert.equal(await page.evaluate(() => document.activeElement.closest('.sg') === document.querySelector('#pSegs').lastElementChild), true);
}));

test('new plan: stops a run quietly, one opening segment, saved at once, its name ready to type over', (t) => withPage(t, async (page) => {
  await openPlan(page, host);
    await page.click('#pGo');
  await page.click('#pNew');
  // Saved at once, without the short delay.
  const [doc] = await saves(page, 1);
  assert.deepEqual(doc.plans.map((p) => p.name), ['שיעור לדוגמה', 'מהלך שיעור חדש']);
  assert.equal(doc.plan, doc.plans[1].id);
  assert.deepEqual(doc.plans[1].segs.map((s) => [s.name, s.min]), [['פתיחה', 5]]);
  const v = await view(page);
  assert.deepEqual([v.go, v.step, v.name], ['▶ התחלת השיעור', 'מהלך שיעור חדש · 5 דקות', 'פתיחה']);
  assert.deepEqual(await focus(page), { id: 'pName', label: null, sel: true });
  await page.clock.runFor(6 * MIN);
  assert.deepEqual(await sounds(page), { bells: 0, dings: 0 });
}));

test('duplicate: " (עותק)", new ids for the plan and every segment, and a run goes on on the copy', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('שיעור א', [['פתיחה', 5], ['סיום', 10]])]) });
    await page.click('#pGo');
  await page.clock.runFor(MIN);
  await page.click('#pDup');
  const [doc] = await saves(page, 1);
  const [a, b] = doc.plans;
  assert.equal(b.name, 'שיעור א (עותק)');
  assert.equal(doc.plan, b.id);
  assert.notEqual(a.id, b.id);
  assert.deepEqual(b.segs.map((s) => [s.name, s.min]), [['פתיחה', 5], ['סיום', 10]]);
  for (const s of b.segs) assert.ok(!a.segs.some((o) => o.id === s.id), 'a new segment id');
  let v = await view(page);
  assert.deepEqual([v.step, v.dig, v.go, v.cur], ['חלק 1 מתוך 2', '04:00', '⏸ השהיה', 0]);
  assert.deepEqual((await panel(page)).plans, ['שיעור א', 'שיעור א (עותק)']);
  await page.clock.runFor(4 * MIN + 100);
  v = await view(page);
  assert.deepEqual([v.step, v.dig], ['חלק 2 מתוך 2', '10:00']);
}));

test('delete: asks by name; cancel keeps, confirm removes and stops; after the last plan nothing runs or prints, ➕ חלק starts anew', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('שיעור א', [['פתיחה', 5]]), planOf('שיעור ב', [['ב', 3]])]) });
    await page.click('#pGo');
  await page.click('#pDel');
  const ask = await page.evaluate(() => ['askTitle', 'askText', 'askYes'].map((i) => document.getElementById(i).textContent));
  assert.deepEqual(ask, ['למחוק את "שיעור א"?', 'מהלך השיעור יימחק מהתוכנה.', '🗑 מחיקה']);
  await page.click('#askDlg .foot [data-close]');
  assert.deepEqual((await panel(page)).plans, ['שיעור א', 'שיעור ב']);
  assert.equal((await view(page)).go, '⏸ השהיה');

  await page.click('#pDel');
  await page.click('#askYes');
  assert.deepEqual((await saves(page, 1))[0].plans.map((p) => p.name), ['שיעור ב']);
  let v = await view(page);
  assert.deepEqual([v.go, v.name, v.dig], ['▶ התחלת השיעור', 'ב', '03:00']);
  assert.equal((await panel(page)).name, 'שיעור ב');

  await page.click('#pDel');
  await page.click('#askYes');
  const last = (await saves(page, 2))[1];
  assert.deepEqual([last.plan, last.plans], ['', []]);
  v = await view(page);
  assert.deepEqual([v.step, v.name, v.dig, v.next, v.tot, v.fill.length], ['', 'אין מהלך שיעור', '00:00', '', '', 0]);
  assert.deepEqual(await panel(page), { plans: [], sel: -1, name: '', rows: [] });
  for (const [button, text] of [['#pPrint', 'אין מה להדפיס עדיין.'], ['#pGo', 'קודם מוסיפים חלקים למהלך השיעור.']]) {
    await page.click(button);
    const ts = await toastState(page);
    assert.deepEqual([ts.shown, ts.text, ts.bad], [true, text, true], button);
  }
  await page.click('#pAdd');
  const p = await panel(page);
  assert.deepEqual([p.plans, p.name, p.rows], [['מהלך שיעור'], 'מהלך שיעור', [['חלק 1', '5']]]);
}));

test('a plan without segments: the stage asks for some and ▶ refuses', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('ריק', [])]) });
  let v = await view(page);
  assert.deepEqual([v.step, v.name, v.dig, v.next, v.tot], ['', 'מוסיפים חלקים בצד', '00:00', '', 'סה״כ 0 דקות']);
  await page.click('#pGo');
  assert.equal((await toastState(page)).text, 'קודם מוסיפים חלקים למהלך השיעור.');
  v = await view(page);
  assert.equal(v.go, '▶ התחלת השיעור');
}));

test('choosing another plan stops the run quietly', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('שיעור א', [['פתיחה', 5]]), planOf('שיעור ב', [['ב', 3]])]) });
    await page.click('#pGo');
  await page.selectOption('#pSel', { label: 'שיעור ב' });
  const v = await view(page);
  assert.deepEqual([v.go, v.name, v.dig], ['▶ התחלת השיעור', 'ב', '03:00']);
  await page.clock.runFor(6 * MIN);
  assert.deepEqual(await sounds(page), { bells: 0, dings: 0 });
  await page.clock.runFor(400);
  const [doc] = await saves(page, 1);
  assert.equal(doc.plan, doc.plans[1].id);
}));

test('the running segment keeps the length it started with; fill and colours stay in bounds', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('אורך', [['א', 5], ['ב', 5]])]) });
  await page.click('#pGo');
  await page.clock.runFor(MIN);
  // [new minutes, digits now, fill now]
  for (const [min, dig, fill] of [['0.5', '04:00', 20], ['240', '04:00', 20], ['2', '04:00', 20]]) {
    await row(page, 0, 'min').fill(min);
    await row(page, 0, 'min').press('Enter');
    const v = await view(page);
    assert.deepEqual([v.dig, v.look, v.fill[0], v.cur], [dig, '', fill, 0], `edited to ${min}`);
  }
  await page.clock.runFor(3 * MIN);
  let v = await view(page);
  assert.deepEqual([v.dig, v.look, v.fill[0], v.step], ['01:00', 'end', 80, 'חלק 1 מתוך 2']);
  await page.clock.runFor(MIN + 100);
  v = await view(page);
  assert.deepEqual([v.step, v.dig], ['חלק 2 מתוך 2', '05:00']);
  // Started again, the segment has its new length.
  await page.click('#pStop');
  await page.click('#pGo');
  v = await view(page);
  assert.deepEqual([v.step, v.dig, v.fill[0]], ['חלק 1 מתוך 2', '02:00', 0]);
}));

test('moving segments while running keeps the running one running', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('הזזה', [['א', 5], ['ב', 10], ['ג', 15]])]) });
  await page.click('#pGo');
  await page.click('#pSkip');
  await page.clock.runFor(MIN);
  // [row whose up is pressed, running name, its row after]
  for (const [k, at] of [[1, 0], [1, 1], [2, 2]]) {
    await row(page, k, 'up').click();
    const v = await view(page);
    assert.deepEqual([v.name, v.dig, v.cur, v.step], ['ב', '09:00', at, `חלק ${at + 1} מתוך 3`], `up on row ${k + 1}`);
  }
  assert.deepEqual((await panel(page)).rows.map((r) => r[0]), ['א', 'ג', 'ב']);
  await page.clock.runFor(9 * MIN + 100);
  const v = await view(page);
  assert.deepEqual([v.step, v.go], ['הזזה · 30 דקות', '▶ התחלת השיעור']);
  assert.deepEqual(await sounds(page), { bells: 3, dings: 1 });
}));

test('removing a segment stops a run quietly', (t) => withPage(t, async (page) => {
  await openPlan(page, host, { data: docOf([planOf('הסרה', [['א', 5], ['ב', 10]])]) });
  await page.click('#pGo');
  await row(page, 1, 'del').click();
  const v = await view(page);
  assert.deepEqual([v.go, v.cur], ['▶ התחלת השיעור', -1]);
  await page.clock.runFor(6 * MIN);
  assert.deepEqual(await sounds(page), { bells: 0, dings: 0 });
}));

test('limits: a 61st plan and a 41st segment are refused with a message, nothing is added', (t) => withPage(t, async (page) => {
  const plans = Array.from({ length: 60 }, (_, k) => planOf(`שיעור ${k + 1}`, k ? [['א', 5]] : Array.from({ length: 40 }, (_, j) => [`חלק ${j + 1}`, 1])));
  await openPlan(page, host, { data: docOf(plans) });
    for (const [button, text] of [['#pNew', 'אפשר לשמור עד 60 מהלכי שיעור.'], ['#pDup', 'אפשר לשמור עד 60 מהלכי שיעור.'], ['#pAdd', 'אפשר עד 40 חלקים במהלך שיעור.']]) {
    await page.click(button);
    const ts = await toastState(page);
    assert.deepEqual([ts.text, ts.bad], [text, true], button);
  }
  const p = await panel(page);
  assert.equal(p.plans.length, 60);
  assert.equal(p.rows.length, 40);
  await page.clock.runFor(1000);
  assert.equal((await saves(page)).length, 0);
  // Below the limit the same buttons work.
  await page.click('#pDel');
  await page.click('#askYes');
  await page.click('#pDup');
  await page.click('#pAdd');
  const q = await panel(page);
  assert.equal(q.plans.length, 60);
  assert.deepEqual(q.rows, [['א', '5'], ['חלק 2', '5']]);
}));

test('deleting acts on the plan or segment shown, not on every one that shares its id', (t) => withPage(t, async (page) => {
  const twin = (name) => ({ id: 'same', name, segs: [{ id: 's', name: 'א', min: 1 }, { id: 's', name: 'ב', min: 2 }, { id: 's', name: 'ג', min: 3 }] });
  await openPlan(page, host, { data: { ...docOf([twin('ראשון'), twin('שני')]), plan: 'same' } });
    await row(page, 1, 'del').click();
  assert.deepEqual((await panel(page)).rows.map((r) => r[0]), ['א', 'ג']);
  await page.click('#pDel');
  await page.click('#askYes');
  const [doc] = await saves(page, 1);
  assert.deepEqual(doc.plans.map((p) => [p.name, p.segs.length]), [['שני', 3]]);
}));

test('names are shown as text everywhere, never read as markup', (t) => withPage(t, async (page) => {
  const evil = '<img src=x onerror="window.__hit=1">&amp;"\'';
  await openPlan(page, host, { data: docOf([planOf(evil, [[evil, 5], [`<b>${evil}</b>`, 5]])]) });
  const p = await panel(page);
  assert.deepEqual([p.plans[0], p.name, p.rows[0][0]], [evil, evil, evil]);
  let v = await view(page);
  assert.deepEqual([v.step, v.name, v.next], [`${evil} · 10 דקות`, evil, `הבא: <b>${evil}</b> (5 דק׳)`]);
  await page.click('#pDel');
  assert.equal(await page.textContent('#askTitle'), `למחוק את "${evil}"?`);
  await page.click('#askDlg .foot [data-close]');
  v = await page.evaluate(() => ({ imgs: document.querySelectorAll('main img, aside img').length, hit: window.__hit || 0, bold: document.querySelectorAll('#pvNext b').length }));
  assert.deepEqual(v, { imgs: 0, hit: 0, bold: 1 });
}));
