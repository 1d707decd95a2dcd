'use strict';
// The program's own resources, as Explorer, the task manager and the taskbar read them: the
// icon drawn from the logo and the version block with the program's names.
//   TIKORA_WIN_BUILD=build/windows node --test packaging/windows/tests/resources.test.js
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const build = process.env.TIKORA_WIN_BUILD || path.resolve(__dirname, '..', '..', '..', 'build', 'windows');

// The sections of a PE file by name: { '.rsrc': { offset, size } ... }.
function sections(b) {
  const pe = b.readUInt32LE(0x3c);
  assert.equal(b.toString('latin1', pe, pe + 4), 'PE\0\0');
  const count = b.readUInt16LE(pe + 6);
  const table = pe + 24 + b.readUInt16LE(pe + 20);
  const out = {};
  for (let i = 0; i < count; i++) {
    const s = table + i * 40;
    out[b.toString('latin1', s, s + 8).replace(/\0+$/, '')] = { offset: b.readUInt32LE(s + 20), size: b.readUInt32LE(s + 16) };
  }
  return out;
}

test('tikora.exe carries the icon in every size and a version block in Hebrew', () => {
  const exe = fs.readFileSync(path.join(build, 'tikora.exe'));
  const rsrc = sections(exe)['.rsrc'];
  assert.ok(rsrc, 'a resource section');
  const res = exe.subarray(rsrc.offset, rsrc.offset + rsrc.size);
  const version = (fs.readFileSync(path.join(build, 'CMakeCache.txt'), 'utf8').match(/^TIKORA_VERSION:\w+=(.*)$/m) || [])[1];
  const utf16 = (s) => Buffer.from(s, 'utf16le');
  for (const [key, value] of [['ProductName', 'טיקורה'], ['FileDescription', 'טיקורה'], ['FileVersion', version],
    ['ProductVersion', version], ['CompanyName', 'Zorvek'], ['OriginalFilename', 'tikora.exe']]) {
    const at = res.indexOf(utf16(key));
    assert.ok(at >= 0, `${key} is there`);
    // The value follows its key, each padded to four bytes.
    assert.ok(res.subarray(at, at + 80).includes(utf16(value)), `${key} is ${value}`);
  }
  // The 256-pixel image is stored as PNG, the smaller ones as bitmaps of 40-byte headers.
  assert.ok(res.includes(Buffer.from('\x89PNG', 'latin1')), 'the large icon');
  for (const size of [16, 32, 48]) {
    const header = Buffer.alloc(12);
    header.writeUInt32LE(40, 0);
    header.writeInt32LE(size, 4);
    header.writeInt32LE(size * 2, 8);
    assert.ok(res.includes(header), `the ${size}-pixel icon`);
  }
});
