'use strict';
// What scripts/install-deps.sh asks apt-get and npm for, on a machine that has nothing: the
// script runs against recording stand-ins of dpkg-query, apt-get and npm.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const script = path.join(root, 'scripts', 'install-deps.sh');

const RECORDER = `#!/bin/sh
for a in "$@"; do printf '%s\\n' "$a" >> "$0.calls"; done
printf -- '--\\n' >> "$0.calls"
`;

function calls(bin, name) {
  let text = '';
  try { text = fs.readFileSync(path.join(bin, `${name}.calls`), 'utf8'); } catch { return []; }
  return text.split('--\n').slice(0, -1).map((c) => c.split('\n').slice(0, -1));
}

// Runs the script in a copy of the tree's top (with a lock file and no node_modules), with
// nothing installed as far as dpkg-query knows.
function runInstall(purpose) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-install-'));
  try {
    const bin = path.join(dir, 'bin');
    fs.mkdirSync(path.join(dir, 'scripts'), { recursive: true });
    fs.mkdirSync(bin);
    fs.copyFileSync(script, path.join(dir, 'scripts', 'install-deps.sh'));
    fs.writeFileSync(path.join(dir, 'package-lock.json'), '{}\n');
    for (const name of ['apt-get', 'sudo', 'npm']) fs.writeFileSync(path.join(bin, name), RECORDER, { mode: 0o755 });
    // Nothing is installed; sudo runs what it is given.
    fs.writeFileSync(path.join(bin, 'dpkg-query'), '#!/bin/sh\nexit 1\n', { mode: 0o755 });
    fs.appendFileSync(path.join(bin, 'sudo'), 'exec "$@"\n');
    const r = spawnSync('bash', [path.join(dir, 'scripts', 'install-deps.sh'), purpose],
      { env: { ...process.env, PATH: `${bin}:${process.env.PATH}` }, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    const apt = calls(bin, 'apt-get');
    const listed = spawnSync('bash', [script, '--list', purpose], { encoding: 'utf8' });
    assert.equal(listed.status, 0, listed.stderr);
    return { apt, npm: calls(bin, 'npm'), listed: listed.stdout.trim().split('\n') };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function installed(apt) {
  assert.deepEqual(apt[0], ['update', '-qq']);
  assert.equal(apt.length, 2);
  const args = apt[1];
  assert.deepEqual(args.slice(0, 3), ['install', '-y', '-qq']);
  return args.filter((a, i) => !a.startsWith('-') && i > 0 && !args[i - 1].startsWith('-o'));
}

// What building and running needs, and what only the tests, the fuzzers and the package use.
const PROGRAM = ['build-essential', 'cmake', 'ninja-build', 'pkg-config', 'libssl-dev', 'nlohmann-json3-dev',
  'zlib1g-dev', 'libcurl4-openssl-dev', 'chromium', 'xdg-utils', 'fonts-dejavu-core', 'culmus', 'fonts-noto-color-emoji',
  'fonts-sawarabi-gothic',
  'ca-certificates'];
const PACKAGING = ['dpkg-dev', 'fakeroot', 'imagemagick', 'desktop-file-utils', 'appstream', 'lintian'];
const TESTING = ['googletest', 'libgtest-dev', 'libgmock-dev', 'clang', 'libclang-rt-dev', 'libxml2-dev',
  'libreoffice-writer-nogui', 'libreoffice-calc-nogui', 'poppler-utils', 'python3-docx', 'libxml2-utils', 'unzip',
  'xvfb', 'xauth', 'openssl', 'curl', 'iproute2', 'nodejs'];
const WINDOWS = ['g++-mingw-w64-x86-64-posix', 'libz-mingw-w64-dev', 'wine', 'wine64', 'nsis'];

test('each purpose asks for its own packages and no more', () => {
  const cases = [
    { purpose: 'run', wants: PROGRAM, not: [...PACKAGING, ...TESTING, ...WINDOWS], npm: false },
    { purpose: 'package', wants: [...PROGRAM, ...PACKAGING], not: TESTING, npm: false },
    { purpose: 'test', wants: [...PROGRAM, ...PACKAGING, ...TESTING], not: WINDOWS, npm: true },
    // Its tests compare with the Linux program, which build-windows.sh installs for itself.
    { purpose: 'windows', wants: WINDOWS, not: ['chromium', 'libreoffice-writer-nogui', 'lintian'], npm: false },
  ];
  for (const c of cases) {
    const { apt, npm, listed } = runInstall(c.purpose);
    const asked = installed(apt);
    assert.deepEqual(asked, listed, `${c.purpose}: --list tells what is installed`);
    for (const p of c.wants) assert.ok(asked.includes(p), `${c.purpose} asks for ${p}`);
    for (const p of c.not) assert.ok(!asked.includes(p), `${c.purpose} leaves ${p} out`);
    assert.equal(new Set(asked).size, asked.length, `${c.purpose}: no package twice`);
    // The start command must work without the npm registry.
    assert.deepEqual(npm, c.npm ? [['ci', '--no-audit', '--no-fund']] : [], `${c.purpose}: npm`);
  }
});

test('every package named is one that Debian 12 and Debian 13 both have', () => {
  const names = ['test', 'windows'].flatMap((purpose) =>
    spawnSync('bash', [script, '--list', purpose], { encoding: 'utf8' }).stdout.trim().split('\n'));
  for (const release of ['bookworm', 'trixie']) {
    const r = spawnSync(path.join(root, 'scripts', 'apt-of.sh'),
      [release, 'apt-cache', 'show', '--no-all-versions', ...names], { encoding: 'utf8' });
    const found = new Set([...r.stdout.matchAll(/^Package: (\S+)$/gm)].map((m) => m[1]));
    assert.deepEqual(names.filter((n) => !found.has(n)), [], `missing in ${release}: ${r.stderr}`);
  }
});

test('an unknown purpose is refused', () => {
  const r = spawnSync('bash', [script, 'everything'], { encoding: 'utf8' });
  assert.equal(r.status, 2);
  assert.match(r.stderr, /usage/);
});

test('the program configures without the test tools', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-config-'));
  try {
    // With the tests off, nothing may look for GoogleTest or the fuzzers' libraries.
    const r = spawnSync('cmake', ['-S', root, '-B', dir, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release', '-DTIKORA_TESTS=OFF',
      '-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON', '-DCMAKE_DISABLE_FIND_PACKAGE_LibXml2=ON'], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stdout + r.stderr);
    const targets = spawnSync('ninja', ['-C', dir, '-t', 'targets', 'all'], { encoding: 'utf8' }).stdout;
    assert.match(targets, /^tikora: /m);
    assert.doesNotMatch(targets, /^tikora_unit_tests: /m);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
