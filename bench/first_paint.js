'use strict';
// Page arrival: time to the first byte of the main page and of /kit for each encoding the host
// may be asked for (Chromium sends br), against the same page uncompressed; then exec of a
// fresh Chromium app window (headless unless a display is set) to its first paint, on the
// main page from the program against the same bytes from a static server. Rounds interleaved,
// medians with min–max.
//
//   node bench/first_paint.js [--rounds 7]     (as root in a network of its own)
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawn } = require('node:child_process');
const { ownNetwork, anchorServer, figure, option } = require('./lib/anchor');

ownNetwork();
const { startHost, sleep } = require('./lib/modes');
const { chromium } = require('playwright-core');

// Milliseconds from the request to the first byte of the reply, and the reply's encoding.
function firstByte(url, encoding) {
  return new Promise((resolve, reject) => {
    const t0 = performance.now();
    const req = http.get(url, { headers: { 'Accept-Encoding': encoding } }, (res) => {
      res.once('data', () => {
        const ms = performance.now() - t0;
        res.resume();
        res.on('end', () => resolve({ ms, enc: res.headers['content-encoding'] || 'identity', status: res.statusCode }));
      });
    });
    req.on('error', reject);
  });
}

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const f = path.join(dir || '.', name);
    if (fs.existsSync(f)) return f;
  }
  throw new Error(`${name} is not on PATH`);
}

let port = 9333;
// Exec of a fresh browser showing `url` as an app window to its first paint, in ms.
async function execToPaint(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-paint-'));
  const p = port++;
  const args = [`--user-data-dir=${profile}`, `--remote-debugging-port=${p}`, '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', `--app=${url}`];
  if (!process.env.DISPLAY) args.unshift('--headless=new');
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const t0 = Date.now();
  const child = spawn(onPath('chromium'), args, { stdio: 'ignore' });
  let browser = null;
  try {
    for (let i = 0; i < 500 && !browser; i++) {
      try { browser = await chromium.connectOverCDP(`http://127.0.0.1:${p}`); } catch { await sleep(20); }
    }
    if (!browser) throw new Error('the browser did not answer');
    let page = null;
    for (let i = 0; i < 500 && !page; i++) {
      page = browser.contexts().flatMap((c) => c.pages()).find((x) => x.url().startsWith(url.slice(0, 20)));
      if (!page) await sleep(20);
    }
    const at = await page.evaluate(() => new Promise((resolve) => {
      const done = (e) => resolve(performance.timeOrigin + e.startTime);
      const seen = performance.getEntriesByName('first-paint')[0];
      if (seen) done(seen);
      else new PerformanceObserver((l) => done(l.getEntries()[0])).observe({ type: 'paint', buffered: true });
    }));
    return at - t0;
  } finally {
    if (browser) await browser.close().catch(() => {});
    child.kill('SIGKILL');
    await new Promise((r) => (child.exitCode === null ? child.once('exit', r) : r()));
    // The browser's helpers may still be writing the profile a moment after it ends.
    for (let i = 0; i < 10; i++) {
      try {
        fs.rmSync(profile, { recursive: true, force: true });
        break;
      } catch { await sleep(200); }
    }
  }
}

async function main() {
  const rounds = option('rounds', 7);
  const host = await startHost({ prefs: { accepted: true } });
  let anchors = null;
  try {
    const main = new URL(host.url);
    const kit = new URL('/kit', host.url);
    const ttfb = {};
    for (let r = 0; r < rounds; r++) {
      for (const [name, u] of [['main page', main], ['/kit', kit]]) {
        for (const enc of ['br', 'gzip', 'identity']) {
          const k = `${name} ${enc}`;
          (ttfb[k] = ttfb[k] || []).push((await firstByte(u, enc)).ms);
        }
      }
    }
    console.log(`time to first byte, ${rounds} rounds (the anchor: the same page uncompressed)`);
    for (const name of ['main page', '/kit']) {
      for (const enc of ['br', 'gzip']) {
        console.log('  ' + figure(`${name}, Accept-Encoding ${enc}`, 'ms', ttfb[`${name} ${enc}`], ttfb[`${name} identity`]));
      }
    }
    // The anchor serves the page's own bytes as a static file.
    const bytes = await new Promise((resolve, reject) => http.get(main, { headers: { 'Accept-Encoding': 'identity' } }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve(Buffer.concat(parts).toString('utf8')));
    }).on('error', reject));
    anchors = await anchorServer({ '/': bytes });
    const prog = [];
    const anchor = [];
    for (let r = 0; r < rounds; r++) {
      if (r % 2) {
        anchor.push(await execToPaint(anchors.url + '/'));
        prog.push(await execToPaint(host.url));
      } else {
        prog.push(await execToPaint(host.url));
        anchor.push(await execToPaint(anchors.url + '/'));
      }
    }
    console.log(`exec to first paint in an app window${process.env.DISPLAY ? '' : ' (headless)'}, ${rounds} rounds`);
    console.log('  ' + figure('main page vs its bytes served static', 'ms', prog, anchor, 1.2));
  } finally {
    if (anchors) await anchors.close();
    await host.quit();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
