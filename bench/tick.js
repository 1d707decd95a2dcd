'use strict';
// Main-thread time of the main page's 100 ms loop in each mode, in headless Chromium against
// the real program: the script time of each step (the loop's callback timed in the page) and
// all main-thread work per tick (the renderer's task time over the same stretch, which adds
// style, layout and paint). Prints figures, never fails on them.
//
//   node bench/tick.js [seconds per mode]     (as root it runs in a network namespace of its own)
//
// The test program must be built: node e2e/run.js builds build/e2e/tikora_testsite.
const { spawnSync } = require('node:child_process');

if (process.getuid && process.getuid() === 0 && !process.env.E2E_OWN_NETWORK) {
  const r = spawnSync('unshare', ['--net', 'sh', '-c', 'ip link set lo up && exec "$0" "$@"', process.execPath, ...process.argv.slice(1)],
    { stdio: 'inherit', env: { ...process.env, E2E_OWN_NETWORK: '1' } });
  process.exit(r.status === null ? 1 : r.status);
}

const { startHost } = require('../e2e/lib/host');
const { getBrowser } = require('../e2e/lib/browser');

const SECONDS = Number(process.argv[2]) || 5;

// Times every call of the page's 100 ms interval (the loop, without its worker).
function timeTicks() {
  window.Worker = undefined;
  window.__ticks = [];
  const every = window.setInterval;
  window.setInterval = function (fn, ms) {
    if (ms === 100 && typeof fn === 'function') {
      const inner = fn;
      fn = function () {
        const t = performance.now();
        try {
          return inner.apply(this, arguments);
        } finally {
          window.__ticks.push(performance.now() - t);
        }
      };
    }
    return every.apply(this, [fn, ms]);
  };
}

const MODES = [
  { m: 'timer', what: 'timer running', set: async (p) => { await p.click('#tGo'); } },
  { m: 'clock', what: 'clock with seconds', set: async () => {} },
  {
    m: 'watch', what: 'stopwatch running, 11 laps', set: async (p) => {
      await p.click('#wGo');
      for (let i = 0; i < 11; i++) await p.click('#wLap');
    },
  },
  { m: 'noise', what: 'noise light (off)', set: async () => {} },
  { m: 'queue', what: 'speaking queue', set: async () => {} },
  { m: 'plan', what: 'lesson plan', set: async () => {} },
];

function stats(list) {
  const s = [...list].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  const mean = s.reduce((a, b) => a + b, 0) / (s.length || 1);
  return { n: s.length, mean, p95: at(0.95), max: at(1) };
}

async function main() {
  const host = await startHost({ prefs: { accepted: true } });
  const browser = await getBrowser();
  try {
    const ctx = await browser.newContext({ locale: 'he-IL', viewport: { width: 1400, height: 900 } });
    const page = await ctx.newPage();
    await page.addInitScript(timeTicks);
    await page.goto(host.url);
    await page.waitForTimeout(1500);
    const cdp = await ctx.newCDPSession(page);
    await cdp.send('Performance.enable');
    const taskTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((x) => x.name === 'TaskDuration').value;
    console.log(`main-thread time per tick of the loop, ${SECONDS} s per mode (goal ≤ 0.5 ms)`);
    for (const mode of MODES) {
      await page.click(`nav.modes [data-m="${mode.m}"]`);
      await mode.set(page);
      await page.waitForTimeout(500);
      await page.evaluate(() => { window.__ticks.length = 0; });
      const t0 = await taskTime();
      await page.waitForTimeout(SECONDS * 1000);
      const t1 = await taskTime();
      const ticks = await page.evaluate(() => window.__ticks.slice());
      const s = stats(ticks);
      const all = ((t1 - t0) * 1000) / (s.n || 1);
      console.log(`  ${mode.what.padEnd(28)} step ${s.mean.toFixed(3)} ms mean, ${s.p95.toFixed(3)} ms p95, ${s.max.toFixed(3)} ms max; ` +
        `all main-thread work ${all.toFixed(3)} ms per tick (${s.n} ticks)`);
    }
    await ctx.close();
  } finally {
    await browser.close();
    await host.quit();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
