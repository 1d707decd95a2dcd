'use strict';
// Main-thread time of the main page's 100 ms tick with the noise light on, in headless Chromium
// with its fake microphone playing a steady tone: the whole tick (the timer's tick, nRead, the
// plan's tick, the draw and the bar check), timed around the page's own handler of the loop's
// worker message, and all the main thread's work per tick (DevTools' task duration). Three cases: the noise mode with the light off (the floor), the noise mode
// with it on, and the timer mode with it on and the corner light shown. Each also at a CPU four
// times slower (DevTools throttling), for an older classroom computer. Prints figures, never
// fails on them. Run through bench/noise_tick.sh (a network of its own as root).
//
//   node bench/noise_tick.js [--seconds 10]
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..');
const args = process.argv.slice(2);
const at = args.indexOf('--seconds');
const SECONDS = at >= 0 ? Number(args[at + 1]) : 10;
if (!process.env.E2E_PROGRAM) {
  const release = path.join(ROOT, 'build', 'release', 'tikora');
  if (require('node:fs').existsSync(release)) process.env.E2E_PROGRAM = release;
}
const { startHost, sleep } = require('../e2e/lib/host');
const { micBrowser, closeMic, setSound } = require('../e2e/lib/mic');
const { storeData } = require('../e2e/lib/stage');

// Init script: times each run of the loop (the first interval the page asks its worker for).
function timeTicks() {
  window.__ticks = [];
  const Real = window.Worker;
  window.Worker = function (url) {
    const w = new Real(url);
    const set = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage').set;
    Object.defineProperty(w, 'onmessage', {
      set(fn) {
        set.call(w, function (e) {
          const t0 = performance.now();
          fn.call(this, e);
          if (e.data === 0) window.__ticks.push(performance.now() - t0);
        });
      },
    });
    return w;
  };
  window.Worker.prototype = Real.prototype;
}

function figures(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  const mean = s.reduce((a, b) => a + b, 0) / s.length;
  return `ticks ${String(s.length).padStart(4)}  mean ${mean.toFixed(3)} ms  median ${q(0.5).toFixed(3)}  p95 ${q(0.95).toFixed(3)}  max ${s[s.length - 1].toFixed(3)}`;
}

async function main() {
  const host = await startHost({ prefs: { accepted: true } });
  try {
    await storeData(host, { set: { sideLight: true } });
    setSound([{ seconds: 2, rms: 0.05 }]);
    const browser = await micBrowser();
    const ctx = await browser.newContext({ locale: 'he-IL', viewport: { width: 1400, height: 900 } });
    await ctx.addInitScript(timeTicks);
    const page = await ctx.newPage();
    const cdp = await ctx.newCDPSession(page);
    await page.goto(host.url);
    await page.click('nav.modes [data-m="noise"]');
    await cdp.send('Performance.enable');
    const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    const measure = async (label) => {
      for (const rate of [1, 4]) {
        await cdp.send('Emulation.setCPUThrottlingRate', { rate });
        await sleep(500);
        await page.evaluate(() => { window.__ticks.length = 0; });
        const m0 = await metrics();
        await sleep(SECONDS * 1000);
        const m1 = await metrics();
        const ticks = await page.evaluate(() => window.__ticks.slice());
        // Everything the page's main thread did meanwhile (script, style, layout, paint, and
        // the rare alive ping), shared out over the ticks.
        const task = ((m1.TaskDuration - m0.TaskDuration) * 1000) / ticks.length;
        console.log(`${label.padEnd(34)} cpu ×${rate}  ${figures(ticks)}  |  all main-thread work ${task.toFixed(3)} ms a tick`);
      }
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    };
    await measure('noise mode, light off');
    await page.click('#nGo');
    await page.waitForFunction(() => document.getElementById('nGo').textContent === '⏹ כיבוי הרמזור');
    await measure('noise mode, light on');
    await page.click('nav.modes [data-m="timer"]');
    await measure('timer mode, light on, corner light');
    await ctx.close();
  } finally {
    await closeMic();
    await host.quit();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
