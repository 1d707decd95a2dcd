'use strict';
// The real program started as a user starts it: a home folder of its own, and stand-ins for the
// browser, the desktop opener and the file-manager call first on PATH that record their
// arguments. The page under test is opened by Playwright, not by the host.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const paths = require('./paths');

const FAKES = ['chromium', 'xdg-open', 'gdbus'];
const RECORDER = `#!/bin/sh
# Records its arguments, one per line, then a separator line.
out="$0.calls"
for a in "$@"; do printf '%s\\n' "$a" >> "$out"; done
printf -- '--\\n' >> "$out"
`;

const running = new Set();
process.on('exit', () => {
  for (const child of running) child.kill('SIGKILL');
});

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls fn until it returns a truthy value; fails after limitMs with the message.
async function until(fn, what, limitMs = 10000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

function portOpen(port) {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port });
    s.once('connect', () => { s.destroy(); resolve(true); });
    s.once('error', () => resolve(false));
  });
}

class Host {
  constructor(home, program) {
    this.home = home;
    this.program = program;
    this.bin = path.join(home, 'bin');
    this.configDir = path.join(home, '.config', 'ZorvekTikora');
    this.child = null;
    this.exited = null;
    this.url = '';
    this.token = '';
  }

  // Argument lists recorded by the stand-in of that name, one per call, in order.
  calls(name) {
    let text = '';
    try { text = fs.readFileSync(path.join(this.bin, `${name}.calls`), 'utf8'); } catch { return []; }
    const out = [[]];
    for (const line of text.split('\n').slice(0, -1)) {
      if (line === '--') out.push([]);
      else out[out.length - 1].push(line);
    }
    out.pop();
    return out;
  }

  // Addresses handed to the desktop opener, waiting until there are at least n.
  async opened(n = 1) {
    await until(() => this.calls('xdg-open').length >= n, `${n} call(s) of xdg-open`);
    return this.calls('xdg-open').map((args) => args.join(' '));
  }

  // The stored preferences, or null while there is no such file.
  prefs() {
    try { return JSON.parse(fs.readFileSync(path.join(this.configDir, 'prefs.json'), 'utf8')); } catch { return null; }
  }

  start() {
    const env = { ...process.env, HOME: this.home, PATH: `${this.bin}:${process.env.PATH}` };
    for (const v of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME', 'DISPLAY', 'WAYLAND_DISPLAY']) delete env[v];
    this.child = spawn(this.program, [], { env, stdio: 'ignore' });
    running.add(this.child);
    this.exited = new Promise((resolve) => {
      this.child.once('exit', (code, signal) => {
        running.delete(this.child);
        resolve(signal ? -1 : code);
      });
    });
    this.gone = false;
    this.exited.then(() => { this.gone = true; });
  }

  // Ends the program through its own API and waits for it; killed if it lingers. Its home
  // goes with it.
  async quit() {
    await this.stop();
    this.remove();
  }

  // Ends the program as quit does, keeping its home and files.
  async stop() {
    if (!this.child || this.gone) return;
    try {
      await fetch(`${this.url}api/quit`, { method: 'POST', headers: { 'X-Token': this.token }, body: '{}' });
    } catch { /* already gone */ }
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    await this.exited;
    clearTimeout(timer);
  }

  remove() {
    fs.rmSync(this.home, { recursive: true, force: true });
  }

  // Waits for the started program's window call and reads its address and token; false when it
  // ended instead, having joined a program already on the port.
  async connect() {
    // The host opens its main window 150 ms after it listens: the recorded --app= switch
    // names the address it actually serves.
    const app = await until(() => {
      if (this.gone) return 'gone';
      const call = this.calls('chromium')[0];
      return call && call.find((a) => a.startsWith('--app='));
    }, 'the program to open its window');
    // A start that found an instance of the same version opens a window on it and ends.
    if (app !== 'gone') await sleep(300);
    if (this.gone) return false;
    this.url = app.slice('--app='.length);
    const page = await (await fetch(this.url)).text();
    const m = /var TOKEN = "([0-9a-f]{48})";/.exec(page);
    if (!m) throw new Error('the served page carries no token');
    this.token = m[1];
    return true;
  }

  // Ends the program and starts it again on the same home and files, as after a reboot.
  async restart() {
    await this.stop();
    fs.rmSync(path.join(this.bin, 'chromium.calls'), { force: true });
    await until(async () => !(await portOpen(paths.hostPort)), `port ${paths.hostPort} to be free`);
    this.start();
    if (!(await this.connect())) throw new Error('the restarted program ended at start');
  }
}

// Starts the test program (or `program`) with a fresh home. `prefs` is written as prefs.json
// first; `accepted: true` there skips the first-run terms. `seed(home)` may put more into the
// home before the program starts.
async function startHost({ prefs, program = paths.program, seed } = {}) {
  for (let attempt = 0; ; attempt++) {
    // In a network of its own the port is free unless this run left a program behind; on a
    // shared network another program on the machine may hold it for a while.
    const shared = !process.env.E2E_OWN_NETWORK;
    await until(async () => !(await portOpen(paths.hostPort)),
      `port ${paths.hostPort} to be free (is an earlier program of this run still running?)`, shared ? 120000 : 3000);
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-e2e-'));
    const host = new Host(home, program);
    fs.mkdirSync(host.bin, { recursive: true });
    for (const name of FAKES) fs.writeFileSync(path.join(host.bin, name), RECORDER, { mode: 0o755 });
    if (prefs) {
      fs.mkdirSync(host.configDir, { recursive: true });
      fs.writeFileSync(path.join(host.configDir, 'prefs.json'), JSON.stringify(prefs));
    }
    if (seed) await seed(home);
    host.start();
    if (!(await host.connect())) {
      // It found an instance of the same version on the port and joined it; try again.
      host.remove();
      if (attempt >= 20) throw new Error('the program keeps ending at start');
      await sleep(500);
      continue;
    }
    return host;
  }
}

module.exports = { startHost, until, sleep };
