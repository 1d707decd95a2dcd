#!/usr/bin/env node
'use strict';
// The browser tests in one command: builds the test program (in build/release, or build/asan
// with E2E_SANITIZE=1), makes the local site's test certificates, and runs the e2e/*.test.js
// files side by side, each with node's test runner. As root each file gets a network namespace of
// its own, so each has its own 127.0.0.1:47925 and its own local site; elsewhere the files take
// turns on the machine's network.
//
//   node e2e/run.js [--no-build] [--screens] [e2e/some.test.js ...]
//
// --screens takes the screenshots of e2e/screens.js into test-results/screens instead.
// E2E_JOBS sets how many files run at once and the build's parallel jobs (default: half the
// processors, at least 2). A failed test leaves a screenshot and the page's console under
// test-results/e2e/, and the file's whole output beside them.
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const paths = require('./lib/paths');

const args = process.argv.slice(2);
const flags = new Set(args.filter((a) => a.startsWith('--')));
const files = args.filter((a) => !a.startsWith('--'));
// availableParallelism follows the processors this process may use (taskset, cgroups).
const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
// Each file runs a browser beside a host, and the real-time devices (the fake microphone, the
// audio clock) fall behind when every processor has a file of its own: half of them, at least 2.
const jobs = Math.max(1, Number(process.env.E2E_JOBS) || Math.max(2, Math.ceil(cores / 2)));
const netns = path.join(paths.root, 'scripts', 'netns.sh');
// A guard against a file that hangs, beyond node's own limit for a test and for a file.
const FILE_LIMIT_MS = 20 * 60 * 1000;
const TEST_LIMIT_MS = 12 * 60 * 1000;

function must(cmd, argv, opts = {}) {
  const r = spawnSync(cmd, argv, { stdio: 'inherit', cwd: paths.root, ...opts });
  if (r.error || r.status !== 0) {
    console.error(`e2e: ${cmd} ${argv.join(' ')} failed${r.error ? `: ${r.error.message}` : ` with status ${r.status}`}`);
    process.exit(r.status || 1);
  }
}

// The test program is part of the preset's build, so the test command builds it only once.
function build() {
  const preset = paths.sanitize ? 'asan' : 'release';
  must('cmake', ['--preset', preset, '-DTIKORA_TESTS=ON'], { stdio: ['ignore', 'ignore', 'inherit'] });
  must('cmake', ['--build', paths.build, '-j', String(jobs), '--target', 'tikora_testsite']);
}

// A throw-away CA and a certificate for 127.0.0.1 signed by it; the test program trusts the
// CA file at the path compiled into it.
function certificates() {
  const dir = paths.certs;
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const ossl = (...argv) => {
    const r = spawnSync('openssl', argv, { cwd: dir, encoding: 'utf8' });
    if (r.status !== 0) {
      console.error(`e2e: openssl ${argv.join(' ')} failed\n${r.stderr || r.error}`);
      process.exit(1);
    }
  };
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  ossl('req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '7', '-subj', '/CN=Tikora test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  ossl('req', ...ec, '-keyout', 'site.key', '-out', 'site.csr', '-subj', '/CN=127.0.0.1');
  fs.writeFileSync(path.join(dir, 'site.ext'),
    'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n');
  ossl('x509', '-req', '-in', 'site.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-out', 'site.pem', '-days', '7', '-extfile', 'site.ext');
}

function ownNetwork() {
  if (process.env.E2E_SHARED_NETWORK) return false;
  const r = spawnSync(netns, ['true'], { stdio: 'ignore' });
  return !r.error && r.status === 0;
}

// How long each file took last time, so that the longest start first and the run ends sooner.
const timesFile = path.join(paths.build, 'e2e-times.json');
function lastTimes() {
  try { return JSON.parse(fs.readFileSync(timesFile, 'utf8')); } catch { return {}; }
}

const running = new Set();
function stopAll() {
  for (const child of running) {
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
  }
}
process.on('SIGINT', () => { stopAll(); process.exit(130); });
process.on('SIGTERM', () => { stopAll(); process.exit(143); });

// Runs one command in its own process group (and network, when isolated), its output kept.
function runOne(command, env, isolated) {
  const [cmd, argv] = isolated ? [netns, command] : [command[0], command.slice(1)];
  return new Promise((resolve) => {
    const started = Date.now();
    const child = spawn(cmd, argv, { cwd: paths.root, env, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
    running.add(child);
    const out = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => out.push(d));
    let timedOut = false;
    const guard = setTimeout(() => {
      timedOut = true;
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
    }, FILE_LIMIT_MS);
    const finish = (status) => {
      clearTimeout(guard);
      running.delete(child);
      // Whatever the file left running in its group (a program, a browser) ends with it.
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ }
      let text = Buffer.concat(out).toString('utf8');
      if (timedOut) text += `\ne2e: stopped after ${FILE_LIMIT_MS / 60000} minutes\n`;
      resolve({ status: timedOut ? 1 : status, text, seconds: (Date.now() - started) / 1000 });
    };
    child.once('error', (e) => { out.push(Buffer.from(`e2e: ${e.message}\n`)); finish(1); });
    child.once('close', (code, signal) => finish(signal ? 1 : code));
  });
}

// The counts in the test runner's closing lines ("ℹ pass 3").
function counts(text) {
  const n = (what) => {
    const m = new RegExp(`^ℹ ${what} (\\d+)$`, 'm').exec(text);
    return m ? Number(m[1]) : 0;
  };
  return { tests: n('tests'), pass: n('pass'), fail: n('fail') + n('cancelled'), skipped: n('skipped') + n('todo') };
}

async function runFiles(list, env, isolated) {
  fs.rmSync(paths.results, { recursive: true, force: true });
  const times = lastTimes();
  const queue = [...list].sort((a, b) => (times[b] || 1e9) - (times[a] || 1e9) || a.localeCompare(b));
  const width = isolated ? Math.min(jobs, queue.length) : 1;
  console.log(`e2e: ${queue.length} file(s), ${width} at a time${isolated ? ', each in a network of its own' : ''}`);
  const results = [];
  const worker = async () => {
    while (queue.length) {
      const file = queue.shift();
      // node's limit holds for each test and for the file as a whole, and the longest files (every
      // mode at every screen size) take minutes beside the others on a loaded machine.
      const command = [process.execPath, '--test', '--test-reporter=spec', '--test-timeout=' + TEST_LIMIT_MS, file];
      const r = await runOne(command, env, isolated);
      const c = counts(r.text);
      const ok = r.status === 0 && c.fail === 0 && c.tests > 0;
      results.push({ file, ok, seconds: r.seconds, ...c });
      times[file] = r.seconds;
      process.stdout.write(`\n── ${file}: ${ok ? 'passed' : 'FAILED'} in ${r.seconds.toFixed(1)} s\n${r.text.trimEnd()}\n`);
      if (!ok) {
        fs.mkdirSync(paths.results, { recursive: true });
        fs.writeFileSync(path.join(paths.results, `${path.basename(file, '.test.js')}.log`), r.text);
      }
    }
  };
  const started = Date.now();
  await Promise.all(Array.from({ length: width }, worker));
  try { fs.writeFileSync(timesFile, JSON.stringify(times, null, 1)); } catch { /* only an ordering hint */ }

  results.sort((a, b) => a.file.localeCompare(b.file));
  const total = results.reduce((s, r) => ({ pass: s.pass + r.pass, fail: s.fail + r.fail, skipped: s.skipped + r.skipped }),
    { pass: 0, fail: 0, skipped: 0 });
  const bad = results.filter((r) => !r.ok);
  console.log('\n== e2e summary');
  for (const r of results) {
    const what = `${r.pass} passed, ${r.fail} failed${r.skipped ? `, ${r.skipped} skipped` : ''}`;
    console.log(`  ${r.ok ? 'ok  ' : 'FAIL'}  ${r.file.padEnd(32)} ${what.padEnd(24)} ${r.seconds.toFixed(1).padStart(6)} s`);
  }
  console.log(`  wall time ${((Date.now() - started) / 1000).toFixed(1)} s`);
  if (bad.length) {
    // A file that failed without a failing test (a crash, no tests at all) still fails the run.
    total.fail = Math.max(total.fail, bad.length);
    console.log(`  failed: ${bad.map((r) => r.file).join(', ')}`);
    console.log(`  screenshots, page consoles and outputs in ${path.relative(paths.root, paths.results)}/`);
  }
  console.log(`e2e: ${total.pass} passed, ${total.fail} failed${total.skipped ? `, ${total.skipped} skipped` : ''}`);
  return bad.length ? 1 : 0;
}

async function main() {
  if (!flags.has('--no-build')) build();
  if (!fs.existsSync(paths.program)) {
    console.error(`e2e: ${paths.program} is missing; run without --no-build`);
    return 1;
  }
  certificates();
  const isolated = ownNetwork();
  const env = { ...process.env, E2E_BUILD: paths.build, ...(isolated ? { E2E_OWN_NETWORK: '1' } : {}) };
  if (!isolated) console.error('e2e: sharing the machine\'s network; a busy port 47925 makes the tests wait');
  if (flags.has('--screens')) {
    const r = await runOne([process.execPath, path.join(__dirname, 'screens.js')], env, isolated);
    process.stdout.write(r.text);
    return r.status;
  }
  const list = files.length ? files : fs.readdirSync(__dirname).filter((f) => f.endsWith('.test.js')).sort()
    .map((f) => path.join('e2e', f));
  return runFiles(list, env, isolated);
}

main().then((status) => process.exit(status), (e) => {
  console.error(e);
  stopAll();
  process.exit(1);
});
