'use strict';
// A browser whose microphone is Chromium's fake capture device, fed by a sound file this file
// writes: each test sets the sound (writeWav segments) before it switches the noise light on,
// and every new capture reads the file afresh. Pages get a recording spy on the audio graph,
// the tones played, MediaRecorder and getUserMedia, in window.__mic.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after } = require('node:test');
const { chromium } = require('playwright-core');
const { onPath } = require('./browser');
const { writeWav } = require('./wav');
const paths = require('./paths');

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-mic-'));
const wav = path.join(dir, 'mic.wav');
writeWav(wav, [{ seconds: 1, rms: 0 }]);

let browser = null;
async function closeMic() {
  if (browser) await browser.close();
  browser = null;
  fs.rmSync(dir, { recursive: true, force: true });
}
// Under the test runner the browser lives as long as the file's tests; a script calls closeMic.
if (process.env.NODE_TEST_CONTEXT) after(closeMic);

async function micBrowser() {
  if (!browser) {
    browser = await chromium.launch({
      executablePath: onPath('chromium'),
      args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
        '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
        `--use-file-for-fake-audio-capture=${wav}`],
    });
  }
  return browser;
}

// The microphone's sound from the next capture on: [{seconds, rms, hz}], played in a loop.
function setSound(segments) {
  writeWav(wav, segments);
}

// Installed before the page's own scripts. Records without changing what the page gets.
function spy() {
  const rec = { tones: [], edges: [], cuts: [], analysers: [], contexts: [], recorders: 0, asked: [], streams: [] };
  window.__mic = rec;
  const kind = (n) => (n && n.constructor ? n.constructor.name : String(n));
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (when) {
    rec.tones.push({ hz: this.frequency.value, type: this.type, ms: Date.now(), when: when || 0 });
    return start.apply(this, arguments);
  };
  const analyser = BaseAudioContext.prototype.createAnalyser;
  BaseAudioContext.prototype.createAnalyser = function () {
    const a = analyser.apply(this, arguments);
    rec.analysers.push(a);
    if (!rec.contexts.includes(this)) rec.contexts.push(this);
    return a;
  };
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (to) {
    rec.edges.push([kind(this), kind(to)]);
    return connect.apply(this, arguments);
  };
  const disconnect = AudioNode.prototype.disconnect;
  AudioNode.prototype.disconnect = function () {
    rec.cuts.push(kind(this));
    return disconnect.apply(this, arguments);
  };
  if (window.MediaRecorder) {
    const Real = window.MediaRecorder;
    window.MediaRecorder = function (...a) {
      rec.recorders++;
      return new Real(...a);
    };
  }
  const md = navigator.mediaDevices;
  if (md) {
    const ask = md.getUserMedia.bind(md);
    md.getUserMedia = (c) => {
      rec.asked.push(c);
      return ask(c).then((s) => {
        rec.streams.push(s);
        return s;
      });
    };
  }
}

// Runs fn(page, log) on a fresh page of the microphone browser; like withPage, a failure keeps
// a screenshot and the console under test-results/e2e.
async function withMicPage(t, fn, context = {}) {
  const b = await micBrowser();
  const ctx = await b.newContext({ locale: 'he-IL', viewport: { width: 1280, height: 800 }, ...context });
  await ctx.addInitScript(spy);
  const page = await ctx.newPage();
  const log = [];
  page.on('console', (m) => log.push(`[${m.type()}] ${m.text()}`));
  page.on('pageerror', (e) => log.push(`[pageerror] ${e.stack || e.message}`));
  try {
    await fn(page, log);
    const err = log.find((l) => l.startsWith('[pageerror]'));
    if (err) throw new Error(`uncaught error in the page: ${err}`);
  } catch (e) {
    fs.mkdirSync(paths.results, { recursive: true });
    const base = path.join(paths.results, `mic--${t.name}`.replace(/[^\p{L}\p{N}._-]+/gu, '_').slice(0, 120));
    await page.screenshot({ path: `${base}.png` }).catch(() => {});
    fs.writeFileSync(`${base}.console.txt`, `${log.join('\n')}\n\n${e.stack || e}\n`);
    throw e;
  } finally {
    await ctx.close();
  }
}

module.exports = { micBrowser, closeMic, withMicPage, setSound, spy };
