'use strict';
// The main page's frame: it loads whole, the six modes switch, the timer is ready at 10:00.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, openMain, ACCEPTED } = require('./lib');

const MODES = ['timer', 'clock', 'watch', 'noise', 'queue', 'plan'];

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

// Which mode button is selected and which panels and views are shown.
function modeState(page) {
  return page.evaluate(() => ({
    selected: [...document.querySelectorAll('nav.modes [data-m]')]
      .filter((b) => b.getAttribute('aria-selected') === 'true').map((b) => b.dataset.m),
    panels: [...document.querySelectorAll('.ctl')].filter((p) => !p.hidden).map((p) => p.dataset.c),
    views: [...document.querySelectorAll('.view')].filter((v) => !v.hidden).map((v) => v.dataset.v),
  }));
}

test('the page opens on a ready 10:00 timer and the six modes switch', (t) => withPage(t, async (page) => {
  await openMain(page, host);
  assert.equal(await page.textContent('#vDig'), '10:00');
  assert.deepEqual(await modeState(page), { selected: ['timer'], panels: ['timer'], views: ['timer'] });
  const cases = [
    ...MODES.map((m) => ({ m, at: `nav.modes [data-m="${m}"]` })),
    // A click on the emoji counts for its button.
    { m: 'clock', at: 'nav.modes [data-m="clock"] i' },
    { m: 'timer', at: 'nav.modes [data-m="timer"] i' },
  ];
  for (const c of cases) {
    await page.click(c.at);
    assert.deepEqual(await modeState(page), { selected: [c.m], panels: [c.m], views: [c.m] }, c.at);
  }
  // A click between the buttons changes nothing.
  await page.click('nav.modes [data-m="watch"]');
  await page.evaluate(() => document.querySelector('nav.modes').click());
  assert.deepEqual(await modeState(page), { selected: ['watch'], panels: ['watch'], views: ['watch'] });
}));
