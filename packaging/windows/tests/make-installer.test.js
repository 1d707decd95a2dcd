'use strict';
// make-installer.sh on a build folder of its own: the version comes from the build, the icon is
// drawn into the build folder, and a folder that is not a finished build is refused.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const script = path.resolve(__dirname, '..', 'make-installer.sh');

function fakeBuild({ exe = true, cache = 'TIKORA_VERSION:STRING=2.3.4\n' } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-setup-'));
  if (exe) fs.writeFileSync(path.join(dir, 'tikora.exe'), 'MZ stand-in program');
  if (cache !== null) fs.writeFileSync(path.join(dir, 'CMakeCache.txt'), `CMAKE_BUILD_TYPE:STRING=Release\n${cache}`);
  return dir;
}

function run(...args) {
  return spawnSync('bash', [script, ...args], { encoding: 'utf8' });
}

test('the installer is named and versioned after the build, with the icon in every size', () => {
  const dir = fakeBuild();
  try {
    const r = run(dir);
    assert.equal(r.status, 0, r.stderr);
    const [where, size] = r.stdout.trim().split('\n');
    assert.equal(where, path.join(dir, 'tikora-setup-2.3.4.exe'));
    const bytes = fs.readFileSync(where);
    assert.equal(size, `${bytes.length} bytes (${(bytes.length / 1048576).toFixed(1)} MiB)`);
    // The version resource Windows shows in the file's properties.
    const text = bytes.toString('utf16le') + bytes.subarray(1).toString('utf16le');
    assert.ok(text.includes('2.3.4'), 'the product version');
    const icon = path.join(dir, 'packaging', 'windows', 'tikora.ico');
    const sizes = spawnSync('identify', ['-format', '%w ', icon], { encoding: 'utf8' }).stdout.trim().split(' ');
    assert.deepEqual(sizes.map(Number), [256, 128, 64, 48, 40, 32, 24, 20, 16]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a folder that is not a finished build is refused', () => {
  const cases = [
    { name: 'no program', build: { exe: false }, status: 1, says: /tikora\.exe is missing/ },
    { name: 'no build configuration', build: { cache: null }, status: 1, says: /no version/ },
    { name: 'a version of two numbers', build: { cache: 'TIKORA_VERSION:STRING=1.0\n' }, status: 1, says: /'1\.0'/ },
  ];
  for (const c of cases) {
    const dir = fakeBuild(c.build);
    try {
      const r = run(dir);
      assert.equal(r.status, c.status, `${c.name}: ${r.stderr}`);
      assert.match(r.stderr, c.says, c.name);
      assert.deepEqual(fs.readdirSync(dir).filter((n) => n.startsWith('tikora-setup')), [], `${c.name}: no installer`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
  assert.equal(run().status, 2, 'no folder given');
});
