'use strict';
// The main page in each of its running modes beside the minimal page doing the same visible
// work, taking turns in one browser (one page open at a time, in alternating order each
// round): main-thread time per tick, layouts a second and the whole browser's CPU a second.
const path = require('node:path');
const fs = require('node:fs');

const ROOT = path.resolve(__dirname, '..', '..');
if (!process.env.E2E_PROGRAM) {
  const release = path.join(ROOT, 'build', 'release', 'tikora');
  if (fs.existsSync(release)) process.env.E2E_PROGRAM = release;
}
const { startHost, sleep } = require('../../e2e/lib/host');
const { micBrowser, closeMic, setSound } = require('../../e2e/lib/mic');
const { storeData, clearDraft } = require('../../e2e/lib/stage');
const { list } = require('../../e2e/fixtures/queue-page');
const { anchorServer, measure } = require('./anchor');
const { PAGES } = require('./minimal');

const CLASS = list('ה1', ['נועה', 'איתי', 'מאיה']);
const DOC = { lists: [CLASS], cur: CLASS.id, set: { speakSec: 600 } };

const click = (...sels) => async (p) => { for (const s of sels) await p.locator(s).first().click(); };

// Each mode: how the main page is set going and its anchor.
const MODES = {
  timer: { what: 'countdown running', start: click('#tPre [data-min="10"]', '#tGo'), anchor: '/countdown' },
  clock: { what: 'clock with seconds', start: async () => {}, anchor: '/clock' },
  watch: { what: 'stopwatch running', start: click('#wGo'), anchor: '/stopwatch' },
  noise: {
    what: 'noise light on', start: async (p) => {
      await click('#nGo')(p);
      // A light that does not come on says why: the button's words and the toast.
      await p.waitForFunction(() => document.getElementById('nGo').textContent.startsWith('⏹'), null, { timeout: 10000 }).catch(async (e) => {
        console.error(await p.evaluate(() => [document.getElementById('nGo').textContent, document.getElementById('toastText').textContent]));
        throw e;
      });
    }, anchor: '/meter',
  },
  queue: { what: 'speaker with a time limit', start: click('#qNames button', '#qNext'), anchor: '/countdown' },
  plan: { what: 'lesson plan running', start: click('#pGo'), anchor: '/countdown' },
};

// Runs `rounds` rounds over `modes`, `seconds` each side; returns {mode: {prog: [...], anchor: [...]}}
// of measure()'s figures.
async function runModes(modes, { rounds, seconds, settle = 1500 }) {
  const host = await startHost({ prefs: { accepted: true } });
  const anchors = await anchorServer(PAGES);
  const out = {};
  try {
    await storeData(host, DOC);
    setSound([{ seconds: 2, rms: 0.05 }]);
    const browser = await micBrowser();
    const ctx = await browser.newContext({ locale: 'he-IL', viewport: { width: 1400, height: 900 } });
    const skip = [host.child && host.child.pid].filter(Boolean);
    const one = async (url, setup) => {
      const page = await ctx.newPage();
      await page.goto(url);
      await page.waitForTimeout(500);
      if (setup) await setup(page);
      await page.mouse.move(0, 0);
      await sleep(settle);
      const cdp = await ctx.newCDPSession(page);
      await cdp.send('Performance.enable');
      const m = await measure(cdp, seconds, skip);
      await page.close();
      return m;
    };
    for (let r = 0; r < rounds; r++) {
      for (const name of modes) {
        const mode = MODES[name];
        const o = out[name] || (out[name] = { what: mode.what, prog: [], anchor: [] });
        // Each round starts from nothing running: a draft of the last page's run would come back
        // (its start button would then pause it), once that page's last write is in.
        const prog = async () => (await sleep(300), await clearDraft(host), one(host.url, async (p) => {
          await p.click(`nav.modes [data-m="${name}"]`);
          await mode.start(p);
        }));
        const anchor = () => one(anchors.url + mode.anchor, null);
        if (r % 2) {
          o.anchor.push(await anchor());
          o.prog.push(await prog());
        } else {
          o.prog.push(await prog());
          o.anchor.push(await anchor());
        }
      }
    }
    await ctx.close();
  } finally {
    await closeMic();
    await anchors.close();
    await host.quit();
  }
  return out;
}

module.exports = { runModes, MODES, startHost, micBrowser, closeMic, anchorServer, storeData, sleep };
