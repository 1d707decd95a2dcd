'use strict';
// The Windows program as built for release: the loader may place it anywhere in the whole
// 64-bit address space and never runs its data pages as code.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { build } = require('./lib/wine');

test('the program asks for address-space randomisation and non-executable data', () => {
  const exe = path.join(build, 'tikora.exe');
  const r = spawnSync('x86_64-w64-mingw32-objdump', ['-p', exe], { encoding: 'utf8', maxBuffer: 64 << 20 });
  assert.equal(r.status, 0, r.stderr);
  const flags = r.stdout.slice(r.stdout.indexOf('DllCharacteristics'), r.stdout.indexOf('SizeOfStackReserve'));
  for (const flag of ['HIGH_ENTROPY_VA', 'DYNAMIC_BASE', 'NX_COMPAT']) assert.match(flags, new RegExp(`\\b${flag}\\b`), flags);
});
