'use strict';
// The texts of a Windows shortcut (.lnk): its description, relative path, working folder,
// arguments and icon. They follow the header, the item list and the location block, each a count
// of characters and then the characters, UTF-16 when the link says so. Their place in the file
// depends on the lengths before them, so a UTF-16 text may start at an odd byte: it is read at
// its own offset, never found by decoding the whole file.
const HEADER_SIZE = 0x4c;
const FLAGS_AT = 0x14;
const HAS_ITEM_LIST = 0x1;
const HAS_LOCATION = 0x2;
const IS_UNICODE = 0x80;
// In the order they are stored, each present when its flag is set.
const TEXTS = [
  ['description', 0x4],
  ['relativePath', 0x8],
  ['workingDir', 0x10],
  ['arguments', 0x20],
  ['iconLocation', 0x40],
];

function readShortcut(bytes) {
  if (bytes.length < HEADER_SIZE || bytes.readUInt32LE(0) !== HEADER_SIZE) throw new Error('not a shortcut');
  const flags = bytes.readUInt32LE(FLAGS_AT);
  let at = HEADER_SIZE;
  if (flags & HAS_ITEM_LIST) at += 2 + bytes.readUInt16LE(at);
  if (flags & HAS_LOCATION) at += bytes.readUInt32LE(at);
  const unicode = (flags & IS_UNICODE) !== 0;
  const link = {};
  for (const [name, flag] of TEXTS) {
    if (!(flags & flag)) continue;
    const count = bytes.readUInt16LE(at);
    const size = unicode ? count * 2 : count;
    if (at + 2 + size > bytes.length) throw new Error(`the shortcut ends inside its ${name}`);
    // Wine counts a closing NUL in, Windows does not.
    link[name] = bytes.toString(unicode ? 'utf16le' : 'latin1', at + 2, at + 2 + size).replace(/\0$/, '');
    at += 2 + size;
  }
  return link;
}

module.exports = { readShortcut };
