'use strict';
// The shortcut reader the installer test relies on, on links laid out byte by byte.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { readShortcut } = require('./lib/shortcut');

const TEXT_FLAGS = { description: 0x4, relativePath: 0x8, workingDir: 0x10, arguments: 0x20, iconLocation: 0x40 };

// A link with an item list and a location block of the given sizes (null: none) and the texts
// given, in the stored order; `nul` counts a closing NUL in each text, as Wine writes them.
function link({ itemList = null, location = null, unicode = true, nul = false, texts }) {
  let flags = (itemList !== null ? 0x1 : 0) | (location !== null ? 0x2 : 0) | (unicode ? 0x80 : 0);
  const parts = [];
  if (itemList !== null) {
    const list = Buffer.alloc(2 + itemList, 0x41);
    list.writeUInt16LE(itemList, 0);
    parts.push(list);
  }
  if (location !== null) {
    const block = Buffer.alloc(location, 0x42);
    block.writeUInt32LE(location, 0);
    parts.push(block);
  }
  for (const [name, flag] of Object.entries(TEXT_FLAGS)) {
    if (!(name in texts)) continue;
    flags |= flag;
    const value = texts[name] + (nul ? '\0' : '');
    const count = Buffer.alloc(2);
    count.writeUInt16LE(value.length);
    parts.push(count, Buffer.from(value, unicode ? 'utf16le' : 'latin1'));
  }
  const header = Buffer.alloc(0x4c);
  header.writeUInt32LE(0x4c, 0);
  header.writeUInt32LE(flags, 0x14);
  return Buffer.concat([header, ...parts]);
}

const DIR = 'C:\\users\\dev\\AppData\\Local\\Programs\\טיקורה';
const ICON = `${DIR}\\tikora.ico`;

test('a shortcut\'s texts are read at their own places, whatever comes before them', () => {
  const cases = [
    { name: 'UTF-16 texts that start at an odd byte', bytes: link({ itemList: 455, location: 61, nul: true, texts: { description: '', workingDir: DIR, arguments: '', iconLocation: ICON } }),
      want: { description: '', workingDir: DIR, arguments: '', iconLocation: ICON } },
    { name: 'UTF-16 texts that start at an even byte, counted without a NUL', bytes: link({ itemList: 454, location: 60, texts: { workingDir: DIR, iconLocation: ICON } }),
      want: { workingDir: DIR, iconLocation: ICON } },
    { name: 'ANSI texts with neither item list nor location', bytes: link({ unicode: false, texts: { relativePath: '.\\tikora.exe', workingDir: 'C:\\Tikora' } }),
      want: { relativePath: '.\\tikora.exe', workingDir: 'C:\\Tikora' } },
    { name: 'an icon without a working folder', bytes: link({ itemList: 3, texts: { iconLocation: ICON } }),
      want: { iconLocation: ICON } },
  ];
  for (const c of cases) assert.deepEqual(readShortcut(c.bytes), c.want, c.name);
});

test('what is not a whole shortcut is refused', () => {
  const whole = link({ itemList: 5, texts: { workingDir: DIR } });
  const cases = [
    { name: 'a file of another kind', bytes: Buffer.from('MZ'.padEnd(0x60, '\0')) },
    { name: 'a link that ends inside its working folder', bytes: whole.subarray(0, whole.length - 3) },
  ];
  for (const c of cases) assert.throws(() => readShortcut(c.bytes), Error, c.name);
});
