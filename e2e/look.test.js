'use strict';
// The shared look: accessibility, layering, the hidden rule, reduced motion, print, and the
// signature.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, openMain } = require('./lib');
const { axe } = require('./lib/axe');

const site = useSite();
let host;
// Not accepted: the page opens with the first-run box, as on a new computer.
before(async () => { host = await startHost({}); });
after(() => host && host.quit());

test('accessibility: no serious or critical findings with the about box open and closed', (t) => {
  site.reset();
  site.ads({ id: 'x1', title: 'הודעה', text: 'לבדיקה', link: 'https://127.0.0.1:47981/x' });
  return withPage(t, async (page) => {
    await openMain(page, host);
    await page.locator('#about').waitFor({ state: 'visible' });
    assert.deepEqual(await axe(page), [], 'first-run box');
    await page.evaluate(() => {
      Base.close('about');
      Base.toast('נשמר', [{ label: 'ביטול', run() {} }], true);
    });
    await page.locator('#news').waitFor({ state: 'visible' });
    assert.deepEqual(await axe(page), [], 'box closed, toast and announcement shown');
    await page.click('#aboutBtn');
    await page.click('#updBtn');
    await page.waitForFunction(() => document.getElementById('updText').textContent !== 'בודקים...');
    assert.deepEqual(await axe(page), [], 'box open with a check result');
  });
});

test('layers: the busy veil over the toast over a dialog; a hidden button is never shown', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.locator('#about').waitFor({ state: 'visible' });
  const top = (sel) => page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return ['busy', 'toast', 'about'].find((id) => hit.closest(`#${id}`)) || hit.tagName;
  }, sel);
  await page.evaluate(() => Base.toast('הודעה ארוכה מספיק כדי לכסות חלק מהמסך'));
  assert.equal(await top('#toastText'), 'toast');
  await page.evaluate(() => Base.busy('רגע'));
  assert.equal(await top('#toastText'), 'busy');
  assert.equal(await top('#aboutTitle'), 'busy');
  await page.evaluate(() => Base.busy(''));
  assert.equal(await top('#aboutTitle'), 'about');

  const display = await page.evaluate(() => {
    const b = document.createElement('button');
    b.className = 'btn btn--gold';
    b.hidden = true;
    document.body.append(b);
    return getComputedStyle(b).display;
  });
  assert.equal(display, 'none');
}));

test('reduced motion: the toast shows without sliding and the signature opens at once', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.evaluate(() => Base.close('about'));
  const motion = () => page.evaluate(() => {
    Base.toast('שלום');
    const span = document.querySelector('.sig span');
    return {
      toast: getComputedStyle(document.getElementById('toast')).animationName,
      credit: getComputedStyle(span).transitionDuration.split(',').every((d) => parseFloat(d) === 0),
    };
  });
  assert.deepEqual(await motion(), { toast: 'toastIn', credit: false });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  assert.deepEqual(await motion(), { toast: 'none', credit: true });
}));

test('the signature shows only the emblem at rest and opens on hover and on keyboard focus', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.evaluate(() => Base.close('about'));
  const credit = () => page.evaluate(() => {
    const s = getComputedStyle(document.querySelector('.sig span'));
    return { width: parseFloat(s.width), opacity: s.opacity };
  });
  const link = page.locator('.sig a');
  assert.equal(await link.getAttribute('aria-label'), 'נבנה על ידי זורבק. לכל התוכנות החינמיות');
  assert.deepEqual(await credit(), { width: 0, opacity: '0' });
  // The emblem keeps the left edge.
  const box = await link.boundingBox();
  assert.equal(Math.round(box.x), 16);
  for (const [how, act] of [['hover', () => link.hover()], ['keyboard', async () => {
    await page.mouse.move(600, 300);
    await page.focus('#aboutBtn');
    // The signature is the last focusable element after the top bar's buttons.
    for (let i = 0; i < 100 && !(await page.evaluate(() => document.activeElement.matches('.sig a'))); i++) {
      await page.keyboard.press('Tab');
    }
  }]]) {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await act();
    const open = await credit();
    assert.ok(open.width > 100, `${how}: ${open.width}`);
    assert.equal(open.opacity, '1', how);
  }
}));

test('print leaves out the header, the announcement bar, the toast and the signature', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  await page.evaluate(() => {
    Base.toast('הודעה');
    document.getElementById('news').hidden = false;
  });
  const shown = () => page.evaluate(() => ['.top', '#news', '#toast', '.sig', '#stage']
    .map((s) => getComputedStyle(document.querySelector(s)).display !== 'none'));
  assert.deepEqual(await shown(), [true, true, true, true, true]);
  await page.emulateMedia({ media: 'print' });
  assert.deepEqual(await shown(), [false, false, false, false, true]);
}));
