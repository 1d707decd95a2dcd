'use strict';
// How late the countdown's reminders and end sound come, and how far apart the alive pings
// fall, while the real program's window is minimised for minutes on end. The program opens its
// own window (its own Chromium command line) on a display with a window manager; this script
// attaches over the debugging port that a wrapper adds to that command line, records the page's
// tones and pings, starts a countdown and minimises the window. Prints figures, never fails on
// them. Run through bench/hidden_window.sh, which gives it a display and a network of its own.
//
//   node --experimental-websocket bench/hidden_window.js [--minutes 7] [--after 60] [--page-timers]
//
// --page-timers takes the page's worker away first, so the loop and the ping run on the page's
// own timers: the figures without the worker, for comparison.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..');
const args = process.argv.slice(2);
const opt = (name, def) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : def;
};
const MINUTES = opt('--minutes', 7);
const AFTER_S = opt('--after', 60);
const PAGE_TIMERS = args.includes('--page-timers');
const CDP_PORT = 9333;
const PROGRAM = process.env.TIKORA_PROGRAM || path.join(ROOT, 'build', 'release', 'tikora');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(fn, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch { /* not yet */ }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const f = path.join(dir, name);
    if (fs.existsSync(f)) return f;
  }
  throw new Error(`${name} is not on PATH`);
}

// A bare DevTools-protocol client. Playwright is not used here: once it attaches to a page it
// keeps the page visible whatever the window does, and a hidden page is what is measured.
function cdpClient(url) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url);
    let id = 0;
    const waiting = new Map();
    ws.onmessage = (m) => {
      const j = JSON.parse(m.data);
      const w = waiting.get(j.id);
      if (!w) return;
      waiting.delete(j.id);
      if (j.error) w.reject(new Error(`${w.method}: ${j.error.message}`));
      else w.resolve(j.result);
    };
    ws.onerror = () => reject(new Error(`cannot reach ${url}`));
    ws.onopen = () => resolve({
      send: (method, params = {}) => new Promise((res, rej) => {
        waiting.set(++id, { resolve: res, reject: rej, method });
        ws.send(JSON.stringify({ id, method, params }));
      }),
      close: () => ws.close(),
    });
  });
}

async function evaluate(page, expression) {
  const r = await page.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true, userGesture: true });
  if (r.exceptionDetails) throw new Error(r.exceptionDetails.text);
  return r.result.value;
}

// Records, in the page, every tone started and every alive ping, with the wall-clock time.
function recorder() {
  const log = { tones: [], pings: [], start: 0, hiddenAt: 0, visible: [] };
  window.__bench = log;
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (when) {
    const c = this.context;
    const tone = { f: this.frequency.value, at: Date.now() + ((when || c.currentTime) - c.currentTime) * 1000 };
    log.tones.push(tone);
    // A context that sleeps plays it only once it has woken: that wait is lateness too.
    if (c.state !== 'running') {
      const asked = Date.now();
      const woke = () => {
        if (c.state !== 'running') return;
        tone.at += Date.now() - asked;
        c.removeEventListener('statechange', woke);
      };
      c.addEventListener('statechange', woke);
    }
    return start.apply(this, arguments);
  };
  const f = window.fetch;
  window.fetch = function (url) {
    if (String(url).endsWith('/alive')) log.pings.push(Date.now());
    return f.apply(this, arguments);
  };
  // The countdown's end is set inside the start button's own handler, after the audio context
  // is made (which takes a while the first time): read once that handler has run.
  document.addEventListener('click', (e) => {
    if (e.target instanceof Element && e.target.closest('#tGo')) log.clicked = Date.now();
  }, true);
  document.addEventListener('click', (e) => {
    if (e.target instanceof Element && e.target.closest('#tGo')) log.start = Date.now();
  });
  document.addEventListener('visibilitychange', () => log.visible.push([Date.now(), document.visibilityState]));
  // The loop's wake-ups: the worker's messages, or the page's own 100 ms interval.
  log.ticks = [];
  const tick = () => log.ticks.push(Date.now());
  const Worker0 = window.Worker;
  if (Worker0) {
    window.Worker = function (url, o) {
      const w = new Worker0(url, o);
      w.addEventListener('message', (e) => { if (e.data === 0) tick(); });
      return w;
    };
  }
  const every = window.setInterval;
  window.setInterval = function (fn, ms) {
    if (ms === 100 && typeof fn === 'function') {
      const inner = fn;
      fn = function () { tick(); return inner.apply(this, arguments); };
    }
    return every.apply(this, [fn, ms, ...Array.prototype.slice.call(arguments, 2)]);
  };
}

async function main() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-bench-'));
  const bin = path.join(home, 'bin');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'chromium'),
    `#!/bin/sh\nexec ${onPath('chromium')} --remote-debugging-port=${CDP_PORT} "$@"\n`, { mode: 0o755 });
  for (const n of ['xdg-open', 'gdbus']) fs.writeFileSync(path.join(bin, n), '#!/bin/sh\n', { mode: 0o755 });
  const conf = path.join(home, '.config', 'ZorvekTikora');
  fs.mkdirSync(conf, { recursive: true });
  fs.writeFileSync(path.join(conf, 'prefs.json'), '{"accepted":true}');

  const env = { ...process.env, HOME: home, PATH: `${bin}:${process.env.PATH}` };
  for (const v of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME']) delete env[v];
  const host = spawn(PROGRAM, [], { env, stdio: 'ignore' });
  let hostEnded = 0;
  host.once('exit', () => { hostEnded = Date.now(); });

  let browser = null;
  let page = null;
  try {
    const version = await until(async () => (await fetch(`http://127.0.0.1:${CDP_PORT}/json/version`)).json(), 'the window');
    const target = await until(async () => (await (await fetch(`http://127.0.0.1:${CDP_PORT}/json/list`)).json())
      .find((t) => t.type === 'page' && t.url.startsWith('http://127.0.0.1:')), 'the main page');
    browser = await cdpClient(version.webSocketDebuggerUrl);
    page = await cdpClient(target.webSocketDebuggerUrl);
    await page.send('Page.enable');
    const before = PAGE_TIMERS ? 'window.Worker = undefined;\n' : '';
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `${before}(${recorder})();` });
    await page.send('Page.reload');
    await until(() => evaluate(page, "!!(window.__bench && document.getElementById('tGo'))"), 'the page again');
    await sleep(1500);
    await evaluate(page, `(() => {
      const m = document.getElementById('tMin');
      m.value = '${MINUTES}';
      m.dispatchEvent(new Event('change'));
      document.getElementById('tGo').click();
    })()`);

    const { windowId } = await browser.send('Browser.getWindowForTarget', { targetId: target.id });
    await sleep(1000);
    await browser.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
    const hiddenAt = Date.now();
    await until(() => evaluate(page, "document.visibilityState === 'hidden'"), 'the page to be hidden', 10000)
      .catch(() => console.log('warning: the page did not report itself hidden'));

    const log0 = await evaluate(page, 'window.__bench');
    const endAt = log0.start + MINUTES * 60000;
    await sleep(Math.max(0, endAt + AFTER_S * 1000 - Date.now()));
    const shownAt = Date.now();
    await browser.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } });
    await sleep(1500);
    const log = await evaluate(page, 'window.__bench');

    const late = (at, f) => {
      const t = log.tones.find((x) => x.f === f && x.at >= at - 1000);
      return t ? Math.round(t.at - at) : null;
    };
    const pings = [hiddenAt, ...log.pings.filter((p) => p >= hiddenAt && p <= shownAt), shownAt];
    let gap = 0;
    for (let i = 1; i < pings.length; i++) gap = Math.max(gap, pings[i] - pings[i - 1]);
    const fmt = (v) => (v == null ? 'none' : `${v} ms`);
    const ticks = log.ticks.filter((x) => x >= hiddenAt && x <= shownAt);
    const gaps = ticks.slice(1).map((x, i) => x - ticks[i]).sort((a, b) => a - b);
    const q = (p) => (gaps.length ? gaps[Math.min(gaps.length - 1, Math.floor(p * gaps.length))] : 0);
    console.log(`hidden-window figures (${PAGE_TIMERS ? "page's own timers" : 'worker-driven loop and ping'})`);
    console.log(`  window minimised for ${((shownAt - hiddenAt) / 60000).toFixed(1)} min; visibility: ${log.visible.map((v) => `${v[1]} at ${((v[0] - hiddenAt) / 1000).toFixed(1)} s`).join(', ') || 'no change seen'}`);
    console.log(`  countdown of ${MINUTES} min started ${((hiddenAt - log.start) / 1000).toFixed(1)} s before hiding (its click took ${log.start - log.clicked} ms, the audio context made in it)`);
    console.log(`  five-minute reminder late by ${fmt(late(log.start + (MINUTES - 5) * 60000, 990))} (at ${((MINUTES - 5) * 60 - (hiddenAt - log.start) / 1000).toFixed(0)} s hidden)`);
    console.log(`  one-minute reminder late by ${fmt(late(log.start + (MINUTES - 1) * 60000, 990))}`);
    console.log(`  end sound late by ${fmt(late(endAt, 880))} (goal ≤ 150 ms)`);
    console.log(`  loop wake-ups while hidden: ${ticks.length}, gap median ${q(0.5)} ms, 99th percentile ${q(0.99)} ms, longest ${q(1)} ms`);
    console.log(`  alive pings while hidden: ${pings.length - 2}, longest gap ${(gap / 1000).toFixed(1)} s (goal ≤ 10 s)`);
    console.log(`  program: ${hostEnded ? `ended itself ${((hostEnded - hiddenAt) / 1000).toFixed(0)} s after hiding` : 'still running'}`);
  } finally {
    // The window was started by the program, not by this script: closed over its own channel.
    if (browser) await browser.send('Browser.close').catch(() => {});
    if (!hostEnded) host.kill('SIGTERM');
    await sleep(1000);
    fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(e);
  process.exit(1);
});
