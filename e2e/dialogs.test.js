'use strict';
// Dialogs: the focus stack, Escape, backdrop clicks, the ask dialog, and https links handed to
// the host.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, openMain, until, shown, ACCEPTED } = require('./lib');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

const focused = (page) => page.evaluate(() => document.activeElement && (document.activeElement.id || document.activeElement.textContent));
// Waits out the 30 ms before a dialog takes the focus.
const focusIs = (page, id) => page.waitForFunction((i) => document.activeElement && document.activeElement.id === i, id);

test('open moves the focus into the dialog and close gives it back, nested dialogs in turn', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.focus('#aboutBtn');
  await page.keyboard.press('Enter');
  assert.equal(await shown(page, 'about'), true);
  // The X is skipped: the first button without the class x takes the focus.
  await focusIs(page, 'updBtn');
  await page.evaluate(() => Base.ask('למחוק?', 'הרשימה תימחק.', 'מחיקה', () => {}));
  await focusIs(page, 'askYes');
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'askDlg'), false);
  assert.equal(await focused(page), 'updBtn');
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'about'), false);
  assert.equal(await focused(page), 'aboutBtn');
}));

test('30 ms after open the focus is on the first field of the dialog, else its first button', (t) => withPage(t, async (page) => {
  await page.clock.install({ time: new Date('2025-03-10T08:00:00Z') });
  await openMain(page, host);
  await page.clock.pauseAt(new Date('2025-03-10T08:00:10Z'));
  const cases = [
    { inner: '<button class="x" id="f1">×</button><input type="hidden" id="f2"><button id="f3">אישור</button>', expect: 'f3' },
    { inner: '<button id="f1">אישור</button><input id="f2">', expect: 'f1' },
    { inner: '<button class="x" id="f1">×</button><select id="f2"><option>א</option></select>', expect: 'f2' },
    { inner: '<button class="x" id="f1">×</button><textarea id="f2"></textarea>', expect: 'f2' },
    { inner: '<button class="x" id="f1">×</button><p>בלי כפתורים</p>', expect: 'f1' },
    // A dialog that names its first focus gets it, before any field.
    { inner: '<button class="x" id="f1" data-first>×</button><input type="checkbox" id="f2">', expect: 'f1' },
    // Visibility does not count: a hidden field is picked, cannot take the focus, and the
    // focus stays where it was.
    { inner: '<input id="f1" hidden><button id="f2">אישור</button>', expect: 'setBtn' },
  ];
  for (const c of cases) {
    await page.focus('#setBtn');
    await page.evaluate((inner) => {
      document.getElementById('tDlg')?.remove();
      const o = document.createElement('div');
      o.id = 'tDlg';
      o.className = 'overlay';
      o.hidden = true;
      o.innerHTML = `<div class="dlg">${inner}</div>`;
      document.getElementById('about').before(o);
      Base.open('tDlg');
    }, c.inner);
    await page.clock.runFor(29);
    assert.equal(await focused(page), 'setBtn', c.inner);
    await page.clock.runFor(1);
    assert.equal(await focused(page), c.expect, c.inner);
    await page.evaluate(() => Base.close('tDlg'));
  }
  // Typing starts in a field of the dialog before the 30 ms are up: the focus stays there, or
  // the rest of the typing would land in the first field.
  await page.focus('#setBtn');
  await page.evaluate(() => {
    document.getElementById('tDlg').innerHTML = '<div class="dlg"><input id="f1"><textarea id="f2"></textarea></div>';
    Base.open('tDlg');
  });
  await page.clock.runFor(10);
  await page.focus('#f2');
  await page.clock.runFor(30);
  assert.equal(await focused(page), 'f2');
}));

test('Escape closes the open overlay that stands last in the page, whichever opened last', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.evaluate(() => {
    Base.ask('שאלה', 'טקסט', '', () => {});
    Base.showAbout(false);
  });
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'askDlg'), false);
  assert.equal(await shown(page, 'about'), true);
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'about'), false);
}));

test('Escape closes the about box first and hides a toast second', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.evaluate(() => {
    Base.toast('הודעה');
    Base.showAbout(false);
  });
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'about'), false);
  assert.equal(await shown(page, 'toast'), true);
  await page.keyboard.press('Escape');
  assert.equal(await shown(page, 'toast'), false);
  // Nothing open: Escape changes nothing and does not fail.
  await page.keyboard.press('Escape');
}));

test('a click inside a dialog keeps it; a backdrop click closes any overlay but the about box', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.evaluate(() => Base.ask('שאלה', 'טקסט ארוך מספיק כדי ללחוץ עליו', '', () => {}));
  await page.click('#askText');
  await page.click('#askTitle');
  assert.equal(await shown(page, 'askDlg'), true);
  await page.mouse.click(8, 8);
  assert.equal(await shown(page, 'askDlg'), false);

  await page.click('#aboutBtn');
  await page.mouse.click(8, 8);
  assert.equal(await shown(page, 'about'), true);
  await page.click('#aboutText');
  assert.equal(await shown(page, 'about'), true);
  await page.click('#aboutX');
  assert.equal(await shown(page, 'about'), false);
}));

test('ask: the yes button closes and runs the latest action; the X and the cancel button only close', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.evaluate(() => { window.ran = []; });
  const ask = (yes, tag) => page.evaluate(([y, g]) => Base.ask('<i>כותרת</i>', 'שורה <b>אחת</b>', y, () => {
    window.ran.push([g, document.getElementById('askDlg').hidden]);
  }), [yes, tag]);

  await ask('', 'first');
  assert.deepEqual(await page.evaluate(() => [askTitle.textContent, askText.textContent, askYes.textContent]),
    ['<i>כותרת</i>', 'שורה <b>אחת</b>', 'כן']);
  await ask('מחיקה', 'second');
  assert.equal(await page.textContent('#askYes'), 'מחיקה');
  await page.click('#askYes');
  assert.equal(await shown(page, 'askDlg'), false);
  // Only the latest action, and only after the dialog closed.
  assert.deepEqual(await page.evaluate(() => window.ran), [['second', true]]);

  for (const sel of ['#askDlg .x', '#askDlg .foot [data-close]']) {
    await ask(undefined, sel);
    assert.equal(await page.textContent('#askYes'), 'כן');
    await page.click(sel);
    assert.equal(await shown(page, 'askDlg'), false, sel);
  }
  assert.equal((await page.evaluate(() => window.ran)).length, 1);
}));

test('close of a closed dialog leaves the focus stack alone', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.focus('#setBtn');
  await page.evaluate(() => Base.ask('א', 'ב', '', () => {}));
  await focusIs(page, 'askYes');
  await page.evaluate(() => Base.close('about'));
  assert.equal(await focused(page), 'askYes');
  await page.keyboard.press('Escape');
  assert.equal(await focused(page), 'setBtn');
}));

test('https links open in the user\'s browser through the host, not in the window', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.evaluate(() => {
    const a = document.createElement('a');
    a.href = 'https://example.org/lesson?id=1';
    a.innerHTML = '<span id="lnkInner">קישור</span>';
    document.querySelector('aside.side').append(a);
    const b = document.createElement('a');
    b.href = '#here';
    b.id = 'lnkLocal';
    b.textContent = 'כאן';
    document.querySelector('aside.side').append(b);
  });
  const url = page.url();
  const posted = [];
  page.on('request', (r) => { if (r.url().endsWith('/api/link')) posted.push(r.postDataJSON()); });
  const cases = [
    { click: () => page.click('#lnkInner'), url: 'https://example.org/lesson?id=1' },
    { click: () => page.click('.sig a'), url: 'https://tikora.example/' },
    { click: async () => { await page.click('#aboutBtn'); await page.click('#siteBtn'); }, url: 'https://tikora.example/' },
  ];
  for (const [i, c] of cases.entries()) {
    await c.click();
    const opened = await host.opened(i + 1);
    assert.equal(opened[i], c.url);
    assert.deepEqual(posted[i], { url: c.url });
  }
  assert.equal(page.url(), url);
  assert.equal(page.context().pages().length, 1);
  // A link within the page is left to the browser.
  await page.evaluate(() => Base.close('about'));
  await page.click('#lnkLocal');
  await until(() => page.url().endsWith('#here'), 'the local link to be followed');
  assert.equal(posted.length, cases.length);
}));

// Tab and Shift+Tab cycle inside each dialog of the main page and never reach the page behind.
test('focus stays inside every open dialog: Tab and Shift+Tab go round its controls', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  for (const id of ['setDlg', 'nameDlg', 'impDlg', 'about', 'askDlg']) {
    await page.focus('#fullBtn');
    await page.evaluate((i) => (i === 'askDlg' ? Base.ask('למחוק?', 'הרשימה תימחק.', 'מחיקה', () => {}) : Base.open(i)), id);
    await page.waitForFunction((i) => document.getElementById(i).contains(document.activeElement), id);
    const stops = await page.evaluate((i) => document.getElementById(i).querySelectorAll('button:not([hidden]), input:not([type=hidden]), select, textarea').length, id);
    for (const key of ['Tab', 'Shift+Tab']) {
      const seen = new Set();
      for (let n = 0; n < stops + 3; n++) {
        await page.keyboard.press(key);
        const at = await page.evaluate((i) => [document.getElementById(i).contains(document.activeElement), document.activeElement.id || document.activeElement.textContent.trim()], id);
        assert.ok(at[0], `${id} ${key} ${n}: the focus left for ${at[1]}`);
        seen.add(at[1]);
      }
      assert.ok(seen.size >= 2, `${id} ${key}: the focus went round ${[...seen]}`);
    }
    await page.keyboard.press('Escape');
    assert.equal(await shown(page, id), false);
  }
}));

test('the settings dialog opens on its heading, so a Space meant for the timer changes nothing', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  const before = await page.evaluate(() => document.getElementById('sSound').checked);
  await page.click('#setBtn');
  await focusIs(page, 'sT');
  await page.keyboard.press('Space');
  assert.equal(await page.evaluate(() => document.getElementById('sSound').checked), before);
  assert.equal(await shown(page, 'setDlg'), true);
}));
