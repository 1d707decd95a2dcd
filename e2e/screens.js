'use strict';
// Screenshots of the shell for a person to look at while building: node e2e/run.js --screens.
// They land in test-results/screens and are never compared by a test.
const fs = require('node:fs');
const path = require('node:path');
const { startHost } = require('./lib/host');
const { TestSite } = require('./lib/site');
const { getBrowser } = require('./lib/browser');
const paths = require('./lib/paths');

const out = path.join(paths.root, 'test-results', 'screens');

async function main() {
  fs.mkdirSync(out, { recursive: true });
  const site = new TestSite();
  site.version({ version: '1.2.0', url: site.url('/download'), notes: 'תיקונים קטנים' });
  site.ads({ id: 's1', title: 'כנס מורים', body: 'ביום שלישי בערב, באולם הגדול', link: site.url('/conf'), linkText: 'להרשמה' });
  await site.start();
  const host = await startHost({});
  const browser = await getBrowser();
  try {
    for (const [name, viewport] of [['wide', { width: 1400, height: 900 }], ['narrow', { width: 420, height: 820 }]]) {
      const ctx = await browser.newContext({ locale: 'he-IL', viewport, reducedMotion: 'reduce' });
      const page = await ctx.newPage();
      const shot = (what) => page.screenshot({ path: path.join(out, `${name}-${what}.png`) });
      await page.goto(host.url);
      await page.locator('#about').waitFor({ state: 'visible' });
      await shot('about-first-run');
      await page.check('#agree');
      await page.evaluate(() => Base.close('about'));
      await page.locator('#news').waitFor({ state: 'visible' });
      await page.locator('#toast').waitFor({ state: 'visible' });
      await shot('update-toast-and-news');
      await page.evaluate(() => Base.ask('למחוק את הרשימה?', 'הרשימה "כיתה ה׳ 2" תימחק עם כל 28 השמות שבה.', 'מחיקה', () => {}));
      await shot('ask');
      await page.evaluate(() => Base.close('askDlg'));
      await page.evaluate(() => Base.toast('השמירה לא הצליחה: התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.', null, true));
      await shot('toast-red');
      await page.evaluate(() => Base.busy('קוראים את קובץ האקסל...'));
      await shot('busy');
      await page.evaluate(() => Base.busy(''));
      await page.click('#updTop');
      await page.waitForFunction(() => document.getElementById('updText').textContent !== 'בודקים...');
      await shot('about-checked');
      await page.evaluate(() => Base.close('about'));
      await page.hover('.sig a');
      await shot('signature-open');
      await ctx.close();
    }
  } finally {
    await browser.close();
    await host.quit();
    await site.stop();
  }
  console.log(`screenshots in ${out}`);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
