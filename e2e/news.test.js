'use strict';
// The update check, quiet at start and from the about box, and the announcement bar, against
// the local site. The host keeps the site's answer for 30 minutes, so every case gets a
// program of its own.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { withHost, withPage, useSite, openMain, until, shown, toastState, ACCEPTED } = require('./lib');

const site = useSite();
const T0 = new Date('2025-03-10T08:00:00Z');
const T1 = new Date('2025-03-10T08:00:01Z');

const path = (r) => new URL(r.url()).pathname;

// Opens the main page with its clock standing still and runs the quiet check 1500 ms on.
async function openQuiet(page, host) {
  await page.clock.install({ time: T0 });
  await page.clock.pauseAt(T1);
  await openMain(page, host);
  const news = page.waitForResponse((r) => path(r) === '/api/news');
  await page.clock.runFor(1500);
  await news;
}

// Runs the check of the about box from the top bar and waits for its result.
async function aboutCheck(page) {
  await page.click('#updTop');
  await page.waitForFunction(() => {
    const u = document.getElementById('updText');
    return !u.hidden && u.textContent !== 'בודקים...';
  });
  return page.evaluate(() => {
    const u = document.getElementById('updText');
    return {
      text: u.firstChild.textContent,
      buttons: [...u.querySelectorAll('button')].map((b) => [b.textContent, b.className]),
      breaks: u.querySelectorAll('br').length,
    };
  });
}

test('the quiet check asks the host 1500 ms after the state answered', (t) => {
  site.reset();
  return withHost({}, (host) => withPage(t, async (page) => {
    const asked = [];
    page.on('request', (r) => { if (path(r) === '/api/news') asked.push(r.method()); });
    await page.clock.install({ time: T0 });
    await page.clock.pauseAt(T1);
    await openMain(page, host);
    // The first-run box opens in the same step that schedules the check.
    await page.locator('#about').waitFor({ state: 'visible' });
    await page.clock.runFor(1499);
    assert.deepEqual(asked, []);
    await page.clock.runFor(1);
    await until(() => asked.length === 1, 'the quiet check');
    await page.clock.runFor(60000);
    assert.deepEqual(asked, ['GET']);
    // Quiet: the box's line stays hidden.
    assert.equal(await shown(page, 'updText'), false);
  }));
});

const HOME = 'https://127.0.0.1:47981/';
const DOWNLOAD = 'https://127.0.0.1:47981/download/tikora-1.2.0';

const checks = [
  {
    name: 'a newer version with notes',
    version: { version: '1.2.0', url: DOWNLOAD, notes: 'תיקונים קטנים' },
    toast: { shown: true, text: 'יש גרסה חדשה של התוכנה (1.2.0). העבודות השמורות יישארו.', buttons: ['⬇ להורדה'] },
    about: { text: 'יש גרסה חדשה: 1.2.0. תיקונים קטנים', buttons: [['⬇ להורדת הגרסה החדשה', 'btn btn--gold']], breaks: 1 },
    download: DOWNLOAD,
  },
  {
    // The host passes on only https download addresses, else the site's home page.
    name: 'a newer version without notes',
    version: { version: '1.0.1', url: 'http://127.0.0.1:47981/download', notes: '' },
    toast: { shown: true, text: 'יש גרסה חדשה של התוכנה (1.0.1). העבודות השמורות יישארו.', buttons: ['⬇ להורדה'] },
    about: { text: 'יש גרסה חדשה: 1.0.1', buttons: [['⬇ להורדת הגרסה החדשה', 'btn btn--gold']], breaks: 1 },
    download: HOME,
  },
  {
    name: 'the current version',
    version: { version: '1.0.0', url: DOWNLOAD, notes: 'לא מוצג' },
    toast: { shown: false },
    about: { text: 'יש לכם את הגרסה החדשה ביותר.', buttons: [], breaks: 0 },
  },
  {
    name: 'a site that fails',
    version: { status: 500, body: 'down' },
    toast: { shown: false },
    about: { text: 'לא הצלחנו לבדוק עכשיו. אולי אין חיבור לאינטרנט.', buttons: [], breaks: 0 },
  },
];

for (const c of checks) {
  test(`update check: ${c.name}`, (t) => {
    site.reset();
    site.version(c.version);
    return withHost({ prefs: ACCEPTED }, (host) => withPage(t, async (page) => {
      await openQuiet(page, host);
      if (c.toast.shown) {
        await page.locator('#toast').waitFor({ state: 'visible' });
        const { shown: on, text, buttons } = await toastState(page);
        assert.deepEqual({ shown: on, text, buttons }, c.toast);
        await page.click('#toastBtns button');
        assert.deepEqual(await host.opened(1), [c.download]);
        assert.equal(await shown(page, 'toast'), false);
      }
      assert.deepEqual(await aboutCheck(page), c.about);
      assert.equal(await shown(page, 'about'), true);
      assert.equal(await shown(page, 'firstRun'), false);
      // The quiet check came long before: had it shown a toast, it would still be there.
      if (!c.toast.shown) assert.equal(await shown(page, 'toast'), false);
      if (c.download) {
        await page.click('#updText button');
        assert.deepEqual(await host.opened(2), [c.download, c.download]);
      }
    }));
  });
}

test('update check: "checking" while the host works, then a host that is gone', (t) => {
  site.reset();
  return withHost({ prefs: ACCEPTED }, (host) => withPage(t, async (page) => {
    await openMain(page, host);
    // The quiet check of the page start may come before or after the click: both are held.
    const held = [];
    const arrived = new Promise((resolve) => {
      page.route('**/api/news', (route) => { held.push(route); resolve(); });
    });
    await page.click('#aboutBtn');
    await page.click('#updBtn');
    await arrived;
    assert.equal(await page.textContent('#updText'), 'בודקים...');
    assert.equal(await shown(page, 'updText'), true);
    await host.quit();
    for (const route of held) await route.continue().catch(() => {});
    await page.waitForFunction(() => document.getElementById('updText').textContent !== 'בודקים...');
    assert.equal(await page.textContent('#updText'), 'לא הצלחנו לבדוק עכשיו.');
  }));
});

test('announcements: shown one by one, closing records them, gone for good after a reload', (t) => {
  site.reset();
  site.ads({
    ads: [
      { id: 'a1', title: 'כנס <מורים>', body: 'ביום שלישי בערב', link: `${HOME}conf`, linkText: 'להרשמה' },
      { id: 7, text: 'הודעה שנייה' },
      { id: 'a3', text: 'הודעה שלישית', link: `${HOME}third` },
    ],
  });
  return withHost({ prefs: ACCEPTED }, (host) => withPage(t, async (page) => {
    const seen = [];
    page.on('request', (r) => { if (path(r) === '/api/adseen') seen.push(r.postData()); });
    const bar = () => page.evaluate(() => {
      const n = document.getElementById('news');
      return {
        shown: !n.hidden,
        parts: [...n.children].map((e) => [e.tagName, e.textContent]),
        bold: [...n.querySelectorAll('p b')].map((b) => b.textContent),
        actions: [...n.querySelectorAll('.btn')].map((b) => [b.textContent, b.className]),
        close: n.querySelector('button.x') && n.querySelector('button.x').getAttribute('aria-label'),
      };
    });
    await openQuiet(page, host);
    await page.locator('#news').waitFor({ state: 'visible' });
    assert.deepEqual(await bar(), {
      shown: true,
      parts: [['SPAN', '📣'], ['P', 'כנס <מורים> ביום שלישי בערב'], ['BUTTON', 'להרשמה'], ['BUTTON', '×']],
      bold: ['כנס <מורים>'],
      actions: [['להרשמה', 'btn btn--gold']],
      close: 'סגירת ההודעה',
    });
    // The action opens the link and keeps the announcement.
    await page.click('#news .btn');
    assert.deepEqual(await host.opened(1), [`${HOME}conf`]);
    assert.equal((await bar()).parts[1][1], 'כנס <מורים> ביום שלישי בערב');

    const next = [
      { id: 'a1', then: { parts: [['SPAN', '📣'], ['P', 'הודעה שנייה'], ['BUTTON', '×']], bold: [], actions: [] } },
      { id: '7', then: { parts: [['SPAN', '📣'], ['P', 'הודעה שלישית'], ['BUTTON', 'לפרטים'], ['BUTTON', '×']], bold: [], actions: [['לפרטים', 'btn btn--gold']] } },
      { id: 'a3', then: null },
    ];
    for (const [i, c] of next.entries()) {
      await page.click('#news button.x');
      await until(() => seen.length === i + 1, `the close of ${c.id} to be posted`);
      assert.deepEqual(JSON.parse(seen[i]), { id: c.id });
      const b = await bar();
      if (c.then) {
        assert.equal(b.shown, true);
        assert.deepEqual({ parts: b.parts, bold: b.bold, actions: b.actions }, c.then);
      } else {
        assert.equal(b.shown, false);
      }
    }
    await until(() => {
      const p = host.prefs();
      return p && p.seen && ['a1', '7', 'a3'].every((id) => p.seen[id] === true);
    }, 'prefs.json to record the three closes');

    // After a reload the host offers none of them: the quiet check and one from the box both
    // leave the bar hidden.
    await openMain(page, host);
    await page.click('#aboutBtn');
    const check = page.waitForResponse((r) => path(r) === '/api/news');
    await page.click('#updBtn');
    await check;
    await page.waitForFunction(() => document.getElementById('updText').textContent !== 'בודקים...');
    assert.equal((await bar()).shown, false);
  }));
});

// Site texts as long as the host passes on, one word or many: nothing grows past the window.
const longTexts = [
  { name: 'one long word', text: (n) => 'א'.repeat(n) },
  { name: 'a long spaced text', text: (n) => 'מילה '.repeat(Math.ceil(n / 5)) },
];

for (const c of longTexts) {
  test(`long site texts, ${c.name}: the window keeps its width, the bar and the toast their place`, (t) => {
    site.reset();
    site.version({ version: `1.2.0-${c.text(6000)}`, url: DOWNLOAD, notes: c.text(6000) });
    site.ads({ ads: [{ id: 'long', title: c.text(6000), text: c.text(6000), link: `${HOME}long`, label: c.text(6000) }] });
    return withHost({ prefs: ACCEPTED }, (host) => withPage(t, async (page) => {
      await page.setViewportSize({ width: 1024, height: 690 });
      await openQuiet(page, host);
      await page.locator('#news').waitFor({ state: 'visible' });
      await page.locator('#toast').waitFor({ state: 'visible' });
      const got = await page.evaluate(() => {
        const box = (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; };
        return {
          wide: document.documentElement.scrollWidth,
          tall: document.documentElement.scrollHeight,
          bar: box(document.getElementById('news')),
          toast: box(document.getElementById('toast')),
          buttons: [...document.querySelectorAll('#toast button, #news button')].map(box),
          text: document.getElementById('toastText').textContent.length,
        };
      });
      const inside = (r) => r.left >= 0 && r.top >= 0 && r.right <= 1024 && r.bottom <= 690;
      assert.ok(got.wide <= 1024, `the page is ${got.wide} px wide`);
      assert.ok(got.bar.bottom - got.bar.top <= 120, `the bar is ${got.bar.bottom - got.bar.top} px tall`);
      assert.ok(inside(got.toast), `the toast is at ${JSON.stringify(got.toast)}`);
      for (const b of got.buttons) assert.ok(inside(b), `a button is at ${JSON.stringify(b)}`);
      // The host passed on a bounded version, not the site's 6,000 characters.
      assert.ok(got.text < 500, `the toast text has ${got.text} characters`);
    }));
  });
}
