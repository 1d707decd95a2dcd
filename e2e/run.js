#!/usr/bin/env node
'use strict';
// The browser tests in one command: builds the test program in build/e2e, makes the local
// site's test certificates, and runs every e2e/*.test.js with node's test runner, one file at a
// time. As root the run gets a network namespace of its own, so its 127.0.0.1:47925 is never
// shared with another program started on this machine.
//
//   node e2e/run.js [--no-build] [--screens] [e2e/some.test.js ...]
//
// --screens takes the screenshots of e2e/screens.js into test-results/screens instead.
// E2E_JOBS sets the build's parallel jobs (default 2); E2E_SANITIZE=1 tests a Debug build with
// AddressSanitizer and UndefinedBehaviorSanitizer in build/e2e-asan instead.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const paths = require('./lib/paths');

const args = process.argv.slice(2);
const flags = new Set(args.filter((a) => a.startsWith('--')));
const files = args.filter((a) => !a.startsWith('--'));

function run(cmd, argv, opts = {}) {
  const r = spawnSync(cmd, argv, { stdio: 'inherit', cwd: paths.root, ...opts });
  if (r.error) throw r.error;
  return r.status === null ? 1 : r.status;
}

function must(cmd, argv, opts) {
  const status = run(cmd, argv, opts);
  if (status !== 0) {
    console.error(`e2e: ${cmd} ${argv.join(' ')} failed with status ${status}`);
    process.exit(status || 1);
  }
}

function build() {
  const jobs = String(Number(process.env.E2E_JOBS) || 2);
  const type = paths.sanitize ? ['-DCMAKE_BUILD_TYPE=Debug', '-DTIKORA_SANITIZE=ON'] : ['-DCMAKE_BUILD_TYPE=Release'];
  must('cmake', ['-S', paths.root, '-B', paths.build, '-G', 'Ninja', ...type, '-DTIKORA_WERROR=ON'],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  must('cmake', ['--build', paths.build, '-j', jobs, '--target', 'tikora_testsite']);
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
  if (process.env.E2E_SHARED_NETWORK || typeof process.getuid !== 'function' || process.getuid() !== 0) return false;
  const r = spawnSync('unshare', ['--net', '--', 'ip', 'link', 'set', 'lo', 'up'], { stdio: 'ignore' });
  return !r.error && r.status === 0;
}

if (!flags.has('--no-build')) build();
if (!fs.existsSync(paths.program)) {
  console.error(`e2e: ${paths.program} is missing; run without --no-build`);
  process.exit(1);
}
certificates();

let command;
if (flags.has('--screens')) {
  command = [process.execPath, path.join(__dirname, 'screens.js')];
} else {
  const list = files.length ? files : fs.readdirSync(__dirname).filter((f) => f.endsWith('.test.js')).sort()
    .map((f) => path.join('e2e', f));
  fs.rmSync(paths.results, { recursive: true, force: true });
  // One file at a time: each file starts its own program on the fixed port.
  command = [process.execPath, '--test', '--test-concurrency=1', '--test-timeout=180000', ...list];
}

const env = { ...process.env, E2E_BUILD: paths.build };
let status;
if (ownNetwork()) {
  status = run('unshare', ['--net', '--', 'sh', '-c', 'ip link set lo up && exec "$@"', 'sh', ...command],
    { env: { ...env, E2E_OWN_NETWORK: '1' } });
} else {
  console.error('e2e: sharing the machine\'s network; a busy port 47925 makes the tests wait');
  status = run(command[0], command.slice(1), { env });
}
process.exit(status);
