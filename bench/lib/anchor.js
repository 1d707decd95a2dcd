'use strict';
// What the page benchmarks share: a network of their own as root, a server of minimal anchor
// pages, the whole browser's CPU time from /proc, DevTools' counters, and the figures of an
// interleaved run printed as the program's, the anchor's and their ratio.
const fs = require('node:fs');
const http = require('node:http');
const { spawnSync } = require('node:child_process');

// As root, runs this script again in a network namespace of its own with loopback up, so the
// program's fixed port is never shared with other hosts on the machine.
function ownNetwork() {
  if (process.getuid && process.getuid() === 0 && !process.env.E2E_OWN_NETWORK) {
    const r = spawnSync('unshare', ['--net', 'sh', '-c', 'ip link set lo up && exec "$0" "$@"', process.execPath, ...process.argv.slice(1)],
      { stdio: 'inherit', env: { ...process.env, E2E_OWN_NETWORK: '1' } });
    process.exit(r.status === null ? 1 : r.status);
  }
}

// Serves {path: html} on 127.0.0.1 at a free port; resolves to {url, close}.
function anchorServer(pages) {
  const server = http.createServer((req, res) => {
    const body = pages[new URL(req.url, 'http://x').pathname];
    if (body == null) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' }).end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((r) => server.close(r)),
  })));
}

const TICK_MS = 1000 / 100;

function procStat(pid) {
  try {
    const s = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(f[1]), cpu: Number(f[11]) + Number(f[12]) };
  } catch {
    return null;
  }
}

// CPU time (ms, user + system) of every process below this one, leaving out the subtrees of
// `skip` (the program under test): the browser and all its helpers.
function browserCpuMs(skip = []) {
  const all = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const st = procStat(name);
    if (st) all.set(Number(name), st);
  }
  const below = (pid) => {
    for (let p = pid; p > 1; p = all.has(p) ? all.get(p).ppid : 0) {
      if (skip.includes(p)) return false;
      if (p === process.pid) return pid !== process.pid;
    }
    return false;
  };
  let ticks = 0;
  for (const [pid, st] of all) if (below(pid)) ticks += st.cpu;
  return ticks * TICK_MS;
}

// DevTools' counters of a page: main-thread task time (s) and layouts so far.
async function counters(cdp) {
  const m = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((x) => [x.name, x.value]));
  return { task: m.TaskDuration, layouts: m.LayoutCount, styles: m.RecalcStyleCount };
}

// Over `seconds`: main-thread ms per 100 ms tick, layouts a second, whole-browser CPU ms a second.
async function measure(cdp, seconds, skip) {
  const c0 = await counters(cdp);
  const u0 = browserCpuMs(skip);
  const t0 = performance.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const s = (performance.now() - t0) / 1000;
  const c1 = await counters(cdp);
  const u1 = browserCpuMs(skip);
  return {
    perTick: ((c1.task - c0.task) * 1000) / (s * 10),
    layouts: (c1.layouts - c0.layouts) / s,
    cpu: (u1 - u0) / s,
  };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
};
const range = (xs) => `${Math.min(...xs).toFixed(2)}–${Math.max(...xs).toFixed(2)}`;

// One figure of paired rounds: the program's and the anchor's medians (min–max) and the
// median of the rounds' ratios (min–max), against the goal when one is given.
function figure(label, unit, prog, anchor, goal) {
  const ratios = prog.map((p, i) => p / (anchor[i] || 1e-9));
  const g = goal == null ? '' : `  (goal ≤ ${goal}×)`;
  return `${label.padEnd(34)} program ${median(prog).toFixed(2)} ${unit} (${range(prog)})  ` +
    `anchor ${median(anchor).toFixed(2)} (${range(anchor)})  ratio ${median(ratios).toFixed(2)}× (${range(ratios)})${g}`;
}

// A figure with an absolute goal: the program's median (min–max) beside the anchor's.
function absolute(label, unit, prog, anchor, goal) {
  return `${label.padEnd(34)} program ${median(prog).toFixed(2)} ${unit} (${range(prog)})  ` +
    `anchor ${median(anchor).toFixed(2)} (${range(anchor)})  ratio ${(median(prog) / (median(anchor) || 1e-9)).toFixed(2)}×` +
    (goal == null ? '' : `  (goal ≤ ${goal} ${unit})`);
}

// Numbered arguments `--name value`, with defaults.
function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 ? Number(process.argv[at + 1]) : fallback;
}

module.exports = { ownNetwork, anchorServer, browserCpuMs, counters, measure, median, figure, absolute, option };
