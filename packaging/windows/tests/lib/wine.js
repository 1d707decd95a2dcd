'use strict';
// A Windows computer for one test file: the shared Wine prefix of the build mounted under a
// private layer, with the user's folders made real (Wine points them at the Linux home), the
// browser stand-in where the program looks for Edge first, an opener stand-in registered for
// addresses, files and folders, and the file manager replaced by a recorder. The program under
// test runs there as a teacher would start it.
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { until: waitUntil, sleep } = require('../../../../e2e/lib/host');

const root = path.resolve(__dirname, '..', '..', '..', '..');
const build = path.resolve(root, process.env.TIKORA_WIN_BUILD || path.join('build', 'windows'));
const basePrefix = path.resolve(root, process.env.WINEPREFIX || path.join(build, 'wineprefix'));
const standins = path.join(build, 'standins');
// Wine names the profile folder after $USER, which a user namespace keeps while the user id
// there reads as root.
const user = process.env.USER || os.userInfo().username;
const PORT = 47925;

// The three places the program looks for Edge, in its order.
const EDGE = {
  programFilesX86: 'C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe',
  programFiles: 'C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe',
  localAppData: `C:\\users\\${user}\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe`,
};
const OPENER = 'C:\\tikora-test\\opener.exe';

// Under Wine a program takes a few seconds for what takes a moment on Linux.
const LIMIT_MS = 20000;
const until = (fn, what, limitMs = LIMIT_MS) => waitUntil(fn, what, limitMs);

function portOpen(port = PORT) {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port });
    s.once('connect', () => { s.destroy(); resolve(true); });
    s.once('error', () => resolve(false));
  });
}

function must(cmd, argv, opts = {}) {
  const r = spawnSync(cmd, argv, { encoding: 'utf8', ...opts });
  if (r.error || r.status !== 0) {
    throw new Error(`${cmd} ${argv.join(' ')} failed (${r.error ? r.error.message : r.status}): ${r.stderr}`);
  }
  return r.stdout;
}

const running = new Set();
process.on('exit', () => {
  for (const child of running) {
    try { child.kill('SIGKILL'); } catch { /* gone */ }
  }
});

// The shared prefix, made once by whichever file needs it first (the build normally has).
async function ensureBase() {
  if (fs.existsSync(path.join(basePrefix, 'system.reg'))) return;
  const lock = `${basePrefix}.making`;
  let mine = false;
  try { fs.mkdirSync(lock, { recursive: false }); mine = true; } catch { /* another file makes it */ }
  if (!mine) {
    await until(() => !fs.existsSync(lock) && fs.existsSync(path.join(basePrefix, 'system.reg')),
      'the shared Wine prefix', 180000);
    return;
  }
  try {
    const env = { ...process.env, WINEPREFIX: basePrefix, WINEDEBUG: '-all', WINEDLLOVERRIDES: 'mscoree,mshtml=' };
    delete env.DISPLAY;
    must('wineboot', ['-i'], { env });
    must('wineserver', ['-w'], { env });
  } finally {
    fs.rmSync(lock, { recursive: true, force: true });
  }
}

// Whether this process is root of a user namespace of its own rather than the machine's root.
function inUserNamespace() {
  try {
    return !/^\s*0\s+0\s+4294967295\s*$/.test(fs.readFileSync('/proc/self/uid_map', 'utf8'));
  } catch {
    return false;
  }
}

// The shared prefix at `at` under a writable layer kept in memory at `layer`. Not in a user
// namespace: there the overlay cannot hide a file of the layer below (removing one fails with EIO).
function mountLayer(layer, at) {
  if (inUserNamespace()) return false;
  const mount = (...argv) => spawnSync('mount', argv, { stdio: 'ignore' }).status === 0;
  if (!mount('-t', 'tmpfs', 'tikora-wine', layer)) return false;
  const upper = path.join(layer, 'upper');
  const work = path.join(layer, 'work');
  fs.mkdirSync(upper);
  fs.mkdirSync(work);
  return mount('-t', 'overlay', 'overlay', '-o', `lowerdir=${basePrefix},upperdir=${upper},workdir=${work}`, at);
}

class Prefix {
  // Mounts a private layer over the shared prefix and prepares it. Must run inside isolate().
  static async create() {
    for (const f of ['msedge.exe', 'opener.exe', 'trust-ca.exe']) {
      if (!fs.existsSync(path.join(standins, f))) throw new Error(`${path.join(standins, f)} is missing: build the windows preset`);
    }
    await ensureBase();
    const p = new Prefix(fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-wine-')));
    await p.setUp();
    return p;
  }

  constructor(dir) {
    this.dir = dir;
    this.path = path.join(dir, 'prefix');
    this.records = path.join(dir, 'records');
    this.home = path.join(dir, 'home');
    for (const d of ['layer', 'prefix', 'records', 'home']) fs.mkdirSync(path.join(dir, d));
    // The private layer lives in memory: the temporary folder may itself be an overlay (as in a
    // container), which cannot hold another's upper layer. Where no overlay can be mounted at
    // all, a copy of the shared prefix serves, more slowly.
    if (!mountLayer(path.join(dir, 'layer'), this.path)) must('cp', ['-a', `${basePrefix}/.`, this.path]);
    this.env = {
      ...process.env,
      WINEPREFIX: this.path,
      WINEDEBUG: process.env.TIKORA_WINE_STDERR ? process.env.WINEDEBUG || '' : '-all',
      // No .NET or HTML engine prompts, and no Linux menu entries for the shortcuts made inside.
      WINEDLLOVERRIDES: 'mscoree,mshtml=;winemenubuilder.exe=d',
      HOME: this.home,
      TIKORA_STANDIN_RECORDS: this.win(this.records),
    };
    delete this.env.DISPLAY;
    delete this.env.WAYLAND_DISPLAY;
  }

  async setUp() {
    // Wine links the user's folders to the Linux home; the program's exports, the installer's
    // shortcuts and the user's data must stay inside this prefix.
    for (const d of ['Desktop', 'Documents', 'Downloads', 'Music', 'Pictures', 'Videos']) {
      const p = this.userPath(d);
      fs.rmSync(p, { recursive: true, force: true });
      fs.mkdirSync(p);
    }
    this.placeEdge('programFilesX86');
    this.copyIn('opener.exe', OPENER);
    // The file manager, started by its full path, is the recorder too.
    this.copyIn('opener.exe', 'C:\\windows\\explorer.exe');
    // As browsers register themselves: the whole rest of the line is the one thing to open.
    const open = `"${OPENER}" --single-argument %1`;
    const classes = ['http', 'https', 'Folder', 'Directory', 'pdffile', 'TikoraTest.Opened'];
    const lines = ['REGEDIT4', ''];
    for (const c of classes) lines.push(`[HKEY_LOCAL_MACHINE\\Software\\Classes\\${c}\\shell\\open\\command]`, `@=${regString(open)}`, '');
    for (const ext of ['.csv', '.pdf', '.docx', '.tikora']) {
      lines.push(`[HKEY_LOCAL_MACHINE\\Software\\Classes\\${ext}]`, '@="TikoraTest.Opened"', '');
    }
    const reg = path.join(this.dir, 'opener.reg');
    fs.writeFileSync(reg, lines.join('\r\n'));
    this.wine(['reg', 'import', this.win(reg)]);
  }

  // Puts the browser stand-in at one of the places the program looks, and only there.
  placeEdge(where) {
    for (const p of Object.values(EDGE)) fs.rmSync(this.unix(p), { force: true });
    if (where) this.copyIn('msedge.exe', EDGE[where]);
  }

  copyIn(standin, winPath) {
    const to = this.unix(winPath);
    fs.mkdirSync(path.dirname(to), { recursive: true });
    fs.copyFileSync(path.join(standins, standin), to);
  }

  // Trusts the certificates of a PEM file as root authorities of the machine and the user.
  trust(pem) {
    this.wine([this.win(path.join(standins, 'trust-ca.exe')), this.win(pem)]);
  }

  // Runs a Windows program to its end; its output. It must end with status 0.
  wine(argv, opts = {}) {
    return must('wine', argv, { env: this.env, cwd: this.home, timeout: 120000, ...opts });
  }

  // Runs a Windows program to its end; its exit status.
  status(argv) {
    const r = spawnSync('wine', argv, { env: this.env, cwd: this.home, timeout: 120000, stdio: 'ignore' });
    return r.error ? -1 : r.status;
  }

  // A Linux path inside this prefix for a C: path, and the Windows path of any Linux path.
  unix(winPath) {
    const m = /^([A-Za-z]):\\(.*)$/.exec(winPath);
    if (!m) throw new Error(`not a drive path: ${winPath}`);
    if (m[1].toLowerCase() === 'z') return `/${m[2].replace(/\\/g, '/')}`;
    return path.join(this.path, 'drive_c', ...m[2].split('\\'));
  }

  win(unixPath) {
    const abs = path.resolve(unixPath);
    const inC = path.join(this.path, 'drive_c');
    if (abs.startsWith(`${inC}/`)) return `C:\\${abs.slice(inC.length + 1).replace(/\//g, '\\')}`;
    return `Z:${abs.replace(/\//g, '\\')}`;
  }

  userPath(...parts) {
    return path.join(this.path, 'drive_c', 'users', user, ...parts);
  }

  get configDir() { return this.userPath('AppData', 'Roaming', 'ZorvekTikora'); }
  get documentsDir() { return this.userPath('Documents', 'טיקורה'); }

  // What the opener was asked to open, one per start, in no particular order (the program opens
  // things on threads of their own).
  async opened(n) {
    const calls = await this.waitForCalls('opener', n);
    return calls.map((c) => c.target).sort();
  }

  // The records the stand-ins left, in order, optionally only those of one program.
  calls(program) {
    let names = [];
    try { names = fs.readdirSync(this.records); } catch { return []; }
    return names.filter((n) => n.endsWith('.json')).sort()
      .map((n) => JSON.parse(fs.readFileSync(path.join(this.records, n), 'utf8')))
      .filter((r) => !program || r.program === program);
  }

  async waitForCalls(program, n, limitMs) {
    return until(() => (this.calls(program).length >= n ? this.calls(program) : null), `${n} start(s) of ${program}`, limitMs);
  }

  clearCalls() {
    for (const n of fs.readdirSync(this.records)) fs.rmSync(path.join(this.records, n), { force: true });
  }

  // Ends every Windows program of the prefix and removes it.
  close() {
    for (const child of running) {
      try { child.kill('SIGKILL'); } catch { /* gone */ }
    }
    spawnSync('wineserver', ['-k'], { env: this.env });
    spawnSync('umount', ['-l', this.path]);
    spawnSync('umount', ['-l', path.join(this.dir, 'layer')]);
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

function regString(s) {
  return `"${s.replace(/\\/g, '\\\\').replace(/"/g, '\\"')}"`;
}

// The program under Wine, started from a Linux shell as `wine tikora.exe`.
class WinHost {
  constructor(prefix, exe = path.join(build, 'tikora.exe')) {
    this.prefix = prefix;
    this.exe = exe;
    this.child = null;
    this.exitCode = undefined;
    this.token = '';
  }

  start() {
    if (!fs.existsSync(this.exe)) throw new Error(`${this.exe} is missing: build the windows preset`);
    // TIKORA_WINE_STDERR=1 shows what Wine reports (with WINEDEBUG set in the environment).
    const stderr = process.env.TIKORA_WINE_STDERR ? 'inherit' : 'ignore';
    // Started in a folder of the test's own, so that nothing relative lands in the source tree.
    const child = spawn('wine', [this.exe], { env: this.prefix.env, cwd: this.prefix.home, stdio: ['ignore', 'ignore', stderr] });
    this.child = child;
    this.exitCode = undefined;
    running.add(child);
    child.once('exit', (code, signal) => {
      running.delete(child);
      this.exitCode = signal ? -1 : code;
    });
    return this;
  }

  // Starts the program and waits until it serves its main page; returns the page.
  async serve() {
    this.start();
    const state = await until(async () => (this.exitCode !== undefined ? 'ended' : (await portOpen()) && 'serving'),
      'the program to listen', 60000);
    if (state === 'ended') throw new Error(`the program ended with status ${this.exitCode} before it served`);
    const page = await get('/');
    const m = /var TOKEN = "([0-9a-f]+)"/.exec(page.body.toString('utf8'));
    if (!m) throw new Error('the main page carries no token');
    this.token = m[1];
    return page;
  }

  // Waits for the program to end by itself; its exit status.
  async ended(limitMs = 30000) {
    await until(() => this.exitCode !== undefined, 'the program to end', limitMs);
    return this.exitCode;
  }

  api(p, body) {
    return request({ path: p, method: 'POST', headers: { 'X-Token': this.token, 'Content-Type': 'application/json' },
      body: body === undefined ? '{}' : JSON.stringify(body) });
  }

  async quit() {
    await this.api('/api/quit');
    return this.ended();
  }

  // Ends the program at once and waits until its port is closed: under Wine the listener
  // belongs to the wineserver, which closes it only once it has seen the process go.
  async stop(port = PORT) {
    if (this.child) this.child.kill('SIGKILL');
    await this.ended();
    await until(async () => !(await portOpen(port)), `port ${port} to close`);
  }
}

// One HTTP exchange on a fresh connection, exactly as written: its status, headers and body.
function request({ path: p, method = 'GET', headers = {}, body = '', port = PORT, host }) {
  const payload = Buffer.from(body);
  let head = `${method} ${p} HTTP/1.1\r\nHost: ${host || `127.0.0.1:${port}`}\r\nConnection: close\r\n`;
  for (const [k, v] of Object.entries(headers)) head += `${k}: ${v}\r\n`;
  if (method === 'POST') head += `Content-Length: ${payload.length}\r\n`;
  return raw(Buffer.concat([Buffer.from(`${head}\r\n`), payload]), port).then(parse);
}

function get(p, opts = {}) {
  return request({ path: p, ...opts });
}

// Writes the bytes on a new connection and reads until the server ends it.
function raw(bytes, port = PORT) {
  return new Promise((resolve, reject) => {
    const s = net.connect({ host: '127.0.0.1', port });
    const chunks = [];
    s.setTimeout(30000, () => s.destroy(new Error('no reply within 30 s')));
    s.once('connect', () => s.write(bytes));
    s.on('data', (d) => chunks.push(d));
    s.once('end', () => { s.destroy(); resolve(Buffer.concat(chunks)); });
    // A server that refuses a body it will not read may reset the connection while the body is
    // still being written; the reply it sent first is what counts.
    s.once('error', (e) => (chunks.length ? resolve(Buffer.concat(chunks)) : reject(e)));
  });
}

function parse(reply) {
  const end = reply.indexOf('\r\n\r\n');
  if (end < 0) throw new Error(`not an HTTP reply: ${reply.toString('latin1').slice(0, 200)}`);
  const lines = reply.subarray(0, end).toString('latin1').split('\r\n');
  const status = Number(lines[0].split(' ')[1]);
  const headers = {};
  for (const l of lines.slice(1)) {
    const i = l.indexOf(':');
    headers[l.slice(0, i).trim().toLowerCase()] = l.slice(i + 1).trim();
  }
  return { status, headers, head: lines, body: reply.subarray(end + 4), raw: reply };
}

module.exports = { Prefix, WinHost, EDGE, OPENER, PORT, build, root, user, request, get, raw, parse, until, sleep, portOpen };
