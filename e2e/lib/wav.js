'use strict';
// Sound files of known level for Chromium's fake microphone: 16-bit mono PCM, made of segments
// of a sine (or silence) whose RMS is given. A sine of amplitude a has an RMS of a/√2.
const fs = require('node:fs');

const RATE = 48000;

// The samples of the segments [{seconds, rms, hz}] in order, as numbers between -1 and 1.
function samples(segments, rate = RATE) {
  const out = [];
  for (const s of segments) {
    const n = Math.round(s.seconds * rate);
    const a = (s.rms || 0) * Math.SQRT2;
    const w = 2 * Math.PI * (s.hz || 1000) / rate;
    // Each segment starts at phase 0, so a burst begins and ends cleanly.
    for (let i = 0; i < n; i++) out.push(a * Math.sin(w * i));
  }
  return out;
}

// The WAV file's bytes: a RIFF header with one fmt chunk and one data chunk.
function wavBytes(segments, rate = RATE) {
  const xs = samples(segments, rate);
  const b = Buffer.alloc(44 + xs.length * 2);
  b.write('RIFF', 0, 'ascii');
  b.writeUInt32LE(36 + xs.length * 2, 4);
  b.write('WAVEfmt ', 8, 'ascii');
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20); // PCM
  b.writeUInt16LE(1, 22); // mono
  b.writeUInt32LE(rate, 24);
  b.writeUInt32LE(rate * 2, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36, 'ascii');
  b.writeUInt32LE(xs.length * 2, 40);
  xs.forEach((x, i) => b.writeInt16LE(Math.round(Math.max(-1, Math.min(1, x)) * 32767), 44 + i * 2));
  return b;
}

// Writes the file in one step (a temporary name and a rename), so a capture that opens it at
// that moment reads either the old sound or the new one.
function writeWav(file, segments, rate = RATE) {
  const tmp = `${file}.tmp`;
  fs.writeFileSync(tmp, wavBytes(segments, rate));
  fs.renameSync(tmp, file);
}

// The RMS whose level in dB is db (20·log10 of the RMS).
const rmsOfDb = (db) => 10 ** (db / 20);

module.exports = { samples, wavBytes, writeWav, rmsOfDb, RATE };
