'use strict';
// Random groups of the current list on the queue's stage: the dialog and its refusals, even
// groups shown as cards that fit the stage on a projector and a board, a new division and
// hiding, a reload that keeps them, the whole of it by keyboard, and axe-core's findings.
const fs = require('node:fs');
const path = require('node:path');
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED, toastState, axe, until } = require('./lib');
const { openWith, list, storedWhen } = require('./fixtures/queue-page');
const paths = require('./lib/paths');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const FIRST = ['נועה', 'איתי', 'מאיה', 'יונתן', 'תמר', 'אורי', 'שירה', 'דניאל', 'יעל', 'עומר', 'גל', 'רוני', 'הילה', 'עידו', 'ליאור'];
const LAST = ['כהן', 'לוי', 'מזרחי', 'אברהם', 'פרידמן', 'בן־דוד', 'שטרן'];
// `n` names of a class, each first name with a family name; one long name of 34 letters, which
// must wrap rather than be cut.
function names(n) {
  const out = Array.from({ length: n }, (_, i) => `${FIRST[i % FIRST.length]} ${LAST[(i * 3) % LAST.length]}${i >= FIRST.length ? ' ' + (i + 1) : ''}`);
  out[n - 1] = 'מרים אלכסנדרה רוזנבלום־שטרנהיים';
  return out;
}
const BAD_N = 'בוחרים מספר בין 2 ל-12.';
const NO_NAMES = 'עוד אין שמות ברשימה. לוחצים ➕ ליצירת רשימה, או 📥 להבאה מאקסל.';

// The groups as the stage shows them, and whether the queue's own view is shown beside.
function groupsShown(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      shown: !$('qvGroups').hidden,
      queue: !$('qvQueue').hidden,
      cards: [...document.querySelectorAll('#grList .grp')].map((c) => ({
        head: c.querySelector('h3').textContent,
        names: [...c.querySelectorAll('li')].map((l) => l.textContent),
      })),
    };
  });
}

// Everything that would be outside the stage or cut: cards beyond the stage's box, names wider
// than their line or below their card, cards whose content is taller than they are.
function outside(page) {
  return page.evaluate(() => {
    const stage = document.getElementById('stage').getBoundingClientRect();
    const bad = [];
    const within = (r, o) => r.left >= o.left - 0.5 && r.right <= o.right + 0.5 && r.top >= o.top - 0.5 && r.bottom <= o.bottom + 0.5;
    document.querySelectorAll('#qvGroups .grhead > *').forEach((e) => {
      if (!within(e.getBoundingClientRect(), stage)) bad.push(`"${e.textContent}" outside the stage`);
    });
    document.querySelectorAll('#grList .grp').forEach((c, k) => {
      const r = c.getBoundingClientRect();
      if (!within(r, stage)) bad.push(`card ${k} outside the stage`);
      if (c.scrollHeight > c.clientHeight + 1 || c.scrollWidth > c.clientWidth + 1) bad.push(`card ${k} cut`);
      c.querySelectorAll('li, h3').forEach((l) => {
        if (l.scrollWidth > l.clientWidth + 1 || !within(l.getBoundingClientRect(), r)) bad.push(`"${l.textContent}" cut`);
      });
    });
    return { bad, font: parseFloat(getComputedStyle(document.getElementById('grList')).fontSize) };
  });
}

// Opens the dialog, sets the number and the way, and divides.
async function divide(page, n, by = 'count') {
  await page.click('#qGroups');
  await page.waitForSelector('#grDlg:not([hidden])');
  await page.check(`input[name="grBy"][value="${by}"]`, { force: true });
  await page.fill('#grN', String(n));
  await page.click('#grGo');
}

function sizes(g) {
  return g.cards.map((c) => c.names.length);
}

test('the dialog: its defaults, the line on what it makes, refusals; the groups even, "🎲 שוב" and "✕"', (t) => withPage(t, async (page) => {
  const cls = names(30);
  await openWith(page, host, { lists: [list('ה1', cls)] });
  await page.click('#qGroups');
  const dlg = await page.evaluate(() => ({
    open: !document.getElementById('grDlg').hidden,
    n: document.getElementById('grN').value,
    by: document.querySelector('input[name="grBy"]:checked').value,
    labels: [...document.querySelectorAll('input[name="grBy"]')].map((r) => r.parentElement.textContent),
    field: document.getElementById('grNL').textContent,
    see: document.getElementById('grSee').textContent,
    go: document.getElementById('grGo').textContent,
    gold: document.getElementById('grGo').classList.contains('btn--gold'),
  }));
  assert.deepEqual(dlg, {
    open: true, n: '4', by: 'count', labels: ['מספר קבוצות', 'תלמידים בקבוצה'], field: 'מספר קבוצות',
    see: '30 תלמידים ← 4 קבוצות, 7–8 בכל קבוצה.', go: '🎲 חלוקה', gold: true,
  });
  await page.check('input[name="grBy"][value="size"]', { force: true });
  assert.equal(await page.textContent('#grNL'), 'תלמידים בקבוצה');
  assert.equal(await page.textContent('#grSee'), '30 תלמידים ← 8 קבוצות, 3–4 בכל קבוצה.');
  for (const n of ['13', '1', '2.5', '']) {
    await page.fill('#grN', n);
    await page.click('#grGo');
    assert.deepEqual(await page.evaluate(() => [!document.getElementById('grDlg').hidden, document.getElementById('grN').className]), [true, 'bad'], n);
    const tst = await toastState(page);
    assert.deepEqual([tst.text, tst.bad], [BAD_N, true], n);
  }
  assert.equal((await groupsShown(page)).shown, false);
  await page.keyboard.press('Escape');

  const cases = [
    { n: 4, by: 'count', sizes: [8, 8, 7, 7] },
    { n: 12, by: 'count', sizes: [3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2] },
    { n: 4, by: 'size', sizes: [4, 4, 4, 4, 4, 4, 3, 3] },
    { n: 12, by: 'size', sizes: [10, 10, 10] },
  ];
  for (const c of cases) {
    await divide(page, c.n, c.by);
    const g = await groupsShown(page);
    assert.equal(await page.evaluate(() => document.getElementById('grDlg').hidden), true);
    assert.deepEqual([g.shown, g.queue], [true, false]);
    assert.deepEqual(sizes(g), c.sizes, `${c.n} by ${c.by}`);
    assert.deepEqual(g.cards.map((x) => x.head), c.sizes.map((_, k) => `קבוצה ${k + 1}`));
    assert.deepEqual(g.cards.flatMap((x) => x.names).sort(), cls.slice().sort());
  }
  // A new division of the same list in the same way: the same pupils, another order.
  const first = await groupsShown(page);
  let again;
  for (let i = 0; i < 5; i++) {
    await page.click('#grAgain');
    again = await groupsShown(page);
    if (JSON.stringify(again.cards) !== JSON.stringify(first.cards)) break;
  }
  assert.notDeepEqual(again.cards, first.cards);
  assert.deepEqual(sizes(again), [10, 10, 10]);
  assert.deepEqual(again.cards.flatMap((x) => x.names).sort(), cls.slice().sort());
  await page.click('#grHide');
  assert.deepEqual(await groupsShown(page), { shown: false, queue: true, cards: again.cards });
}));

test('a list without names: no dialog, the message; a list of one makes one group', (t) => withPage(t, async (page) => {
  const empty = list('ריקה', []);
  const one = list('אחד', ['נועה']);
  await openWith(page, host, { lists: [empty, one], cur: empty.id });
  await page.click('#qGroups');
  const tst = await toastState(page);
  assert.deepEqual([tst.text, tst.bad, await page.evaluate(() => document.getElementById('grDlg').hidden)], [NO_NAMES, true, true]);
  await page.selectOption('#lSel', { index: 1 });
  await divide(page, 4);
  assert.deepEqual((await groupsShown(page)).cards, [{ head: 'קבוצה 1', names: ['נועה'] }]);
  // Another list: its groups would be of other pupils, so they go.
  await page.selectOption('#lSel', { index: 0 });
  assert.equal((await groupsShown(page)).shown, false);
}));

for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
  test(`groups fit the stage at ${size.width}×${size.height}, windowed and full screen: no card outside, no name cut`, (t) => withPage(t, async (page) => {
    for (const c of [{ groups: 12, each: 3 }, { groups: 2, each: 15 }]) {
      await openWith(page, host, { lists: [list('ה1', names(c.groups * c.each))] });
      await divide(page, c.groups);
      for (const full of [false, true]) {
        if (full) await page.click('#fullBtn');
        // The cards are fitted after the stage takes its new size.
        await page.waitForTimeout(300);
        const g = await groupsShown(page);
        assert.deepEqual(sizes(g), Array(c.groups).fill(c.each));
        const o = await outside(page);
        assert.deepEqual(o.bad, [], `${c.groups}×${c.each}${full ? ' full screen' : ''}`);
        // Readable from the back of the room, not shrunk to the smallest size.
        assert.ok(o.font >= (size.height >= 1000 ? 16 : 12), `text of ${o.font} px`);
        if (size.width === 1280) {
          await page.evaluate(() => window.scrollTo(0, 0));
          fs.mkdirSync(paths.results, { recursive: true });
          await page.screenshot({ path: path.join(paths.results, `groups-${c.groups}x${c.each}${full ? '-full' : ''}.png`) });
        }
      }
      await page.keyboard.press('Escape');
      await page.evaluate(() => document.body.classList.contains('full') && document.getElementById('fsX').click());
    }
  }, { viewport: size }));
}

test('a reload keeps the groups and the dialog\'s choice; hidden, they stay hidden', (t) => withPage(t, async (page) => {
  const cls = names(20);
  await openWith(page, host, { lists: [list('ה1', cls)] });
  await divide(page, 3, 'size');
  const before = await groupsShown(page);
  await storedWhen(host, (d) => d.groups && d.groups.g && d.groups.g.length === 7, 'the groups in the draft', 'draft.json');
  await page.reload();
  await until(() => page.evaluate(() => window.__loaded), 'the page to take in its state');
  await page.click('nav.modes [data-m="queue"]');
  assert.deepEqual(await groupsShown(page), before);
  await page.click('#qGroups');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('grN').value, document.querySelector('input[name="grBy"]:checked').value]), ['3', 'size']);
  await page.keyboard.press('Escape');
  await page.click('#grHide');
  await storedWhen(host, (d) => d.groups && d.groups.g === null, 'the hidden groups in the draft', 'draft.json');
  await page.reload();
  await until(() => page.evaluate(() => window.__loaded), 'the page to take in its state');
  await page.click('nav.modes [data-m="queue"]');
  assert.equal((await groupsShown(page)).shown, false);
}));

test('by keyboard alone: open, choose, divide, divide again, hide; axe-core finds nothing serious', (t) => withPage(t, async (page) => {
  await openWith(page, host, { lists: [list('ה1', names(24))] });
  // From the button before it, by Tab: a control the keyboard reached keeps its Enter.
  await page.focus('#qClear');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#grDlg:not([hidden])');
  assert.deepEqual(await axe(page), []);
  // Tab to the second way of dividing, arrows choose within the group of radios.
  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.name || document.activeElement.textContent);
  for (let i = 0; i < 6 && (await focused()) !== 'grBy'; i++) await page.keyboard.press('Tab');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.evaluate(() => document.querySelector('input[name="grBy"]:checked').value), 'size');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'grN');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('6');
  await page.keyboard.press('Enter');
  let g = await groupsShown(page);
  assert.deepEqual(sizes(g), [6, 6, 6, 6]);
  assert.equal(await focused(), 'grAgain');
  assert.deepEqual(await axe(page), []);
  await page.keyboard.press('Enter');
  g = await groupsShown(page);
  assert.deepEqual(sizes(g), [6, 6, 6, 6]);
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'grHide');
  await page.keyboard.press('Enter');
  assert.equal((await groupsShown(page)).shown, false);
  assert.equal(await focused(), 'qGroups');
}));
