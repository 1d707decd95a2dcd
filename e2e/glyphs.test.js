'use strict';
// Every character the main page can draw (its markup and the texts inside its scripts) has a
// glyph in the page's own font stack on this system: none is drawn as the browser's box for a
// missing glyph.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startHost, withPage, useSite, ACCEPTED } = require('./lib');
const { openStage } = require('./lib/stage');

useSite();
let host;
before(async () => { host = await startHost({ prefs: ACCEPTED }); });
after(() => host && host.quit());

// The characters drawn like the box of one that no font has (U+17000, a Tangut character).
function missingGlyphs(page, chars) {
  return page.evaluate((list) => {
    const family = getComputedStyle(document.body).fontFamily;
    const c = document.createElement('canvas');
    c.width = 64;
    c.height = 64;
    const g = c.getContext('2d', { willReadFrequently: true });
    const draw = (ch) => {
      g.clearRect(0, 0, 64, 64);
      g.font = `700 40px ${family}`;
      g.fillStyle = '#fff';
      g.fillText(ch, 8, 48);
      return Array.from(g.getImageData(0, 0, 64, 64).data).join(',');
    };
    const box = draw('\u{17000}');
    return list.filter((ch) => draw(ch) === box);
  }, chars);
}

test('every character of the page\'s texts and labels has a glyph, the full-width ＋ and － among them', (t) => withPage(t, async (page) => {
  await openStage(page, host);
  const source = await (await page.request.get(host.url)).text();
  // Marks, format characters and spaces draw nothing of their own.
  const chars = [...new Set([...source])].filter((ch) => !/[\p{M}\p{C}\p{Z}]/u.test(ch));
  assert.ok(chars.includes('＋') && chars.includes('－'));
  assert.deepEqual(await missingGlyphs(page, ['\u{17001}', '\u{17002}']), ['\u{17001}', '\u{17002}'], 'the check sees a missing glyph');
  assert.deepEqual(await missingGlyphs(page, chars), []);
}));
