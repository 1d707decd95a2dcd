'use strict';
// The main page's stage under test: the page's clock in the test's hand, the audio context
// replaced by a recorder, the moment the stored document has been taken in.
const { openMain } = require('./index');

// Replaces the audio context by a recorder of the tones scheduled on it. Each tone lands in
// window.__tones as {f, type, t0, dur, stop, peak, gains, at}, its times in seconds relative to
// the context's time when it was scheduled; `at` is the page's Date.now() then. The context is
// "running" unless window.__acState says otherwise; resume() wakes it only while
// window.__acWakes is true (a browser wakes it only inside a user's gesture), suspend() puts it
// to sleep; window.__acResumes and window.__acSuspends count the calls.
function installAudioRecorder() {
  const tones = [];
  window.__tones = tones;
  window.__acState = 'running';
  window.__acWakes = true;
  window.__acMade = 0;
  window.__acResumes = 0;
  window.__acSuspends = 0;
  class Param {
    constructor() { this.events = []; this.value = 0; }
    setValueAtTime(v, t) { this.events.push(['set', v, t]); return this; }
    exponentialRampToValueAtTime(v, t) { this.events.push(['exp', v, t]); return this; }
    linearRampToValueAtTime(v, t) { this.events.push(['lin', v, t]); return this; }
  }
  class Node {
    constructor(ctx) { this.context = ctx; this.out = null; this.disconnected = false; }
    connect(n) { this.out = n; return n; }
    disconnect() { this.out = null; this.disconnected = true; }
  }
  class Gain extends Node {
    constructor(ctx) { super(ctx); this.gain = new Param(); }
  }
  class Osc extends Node {
    constructor(ctx) { super(ctx); this.type = 'sine'; this.frequency = new Param(); this.onended = null; }
    start(t) { this.t = t; }
    stop(t) {
      const ctx = this.context;
      const now = ctx.currentTime;
      const gain = this.out;
      const rel = (x) => Math.round((x - now) * 1e6) / 1e6;
      const peakEv = gain && gain.gain.events.find((e) => e[0] === 'exp');
      tones.push({
        f: this.frequency.value, type: this.type, t0: rel(this.t), stop: rel(t),
        dur: gain ? rel(gain.gain.events[gain.gain.events.length - 1][2]) - rel(this.t) : null,
        peak: peakEv ? peakEv[1] : null,
        gains: gain ? gain.gain.events.map((e) => [e[0], e[1], rel(e[2])]) : [],
        toOutput: !!(gain && gain.out === ctx.destination),
        at: Date.now(),
      });
      const osc = this;
      tones[tones.length - 1].nodes = () => [osc.disconnected, gain ? gain.disconnected : null];
      setTimeout(() => { if (typeof osc.onended === 'function') osc.onended(); }, (t - now) * 1000);
    }
  }
  class FakeContext {
    constructor() {
      window.__acMade++;
      this.t0 = performance.now();
      this.destination = new Node(this);
    }
    get state() { return window.__acState; }
    get currentTime() { return (performance.now() - this.t0) / 1000; }
    resume() {
      window.__acResumes++;
      if (window.__acWakes) window.__acState = 'running';
      return Promise.resolve();
    }
    suspend() {
      window.__acSuspends++;
      window.__acState = 'suspended';
      return Promise.resolve();
    }
    createOscillator() { return new Osc(this); }
    createGain() { return new Gain(this); }
  }
  window.AudioContext = FakeContext;
  window.webkitAudioContext = undefined;
}

// The tones recorded so far (without the node accessors), then cleared when `clear`.
function tones(page, clear = false) {
  return page.evaluate((c) => {
    const out = window.__tones.map(({ nodes, ...t }) => ({ ...t, nodes: nodes() }));
    if (c) window.__tones.length = 0;
    return out;
  }, clear);
}

// Keeps a promise in window.__loaded that settles once the page has taken in the answer of its
// state request ('ok' or 'failed'): it is chained after the page's own handler.
function watchLoad() {
  let base;
  Object.defineProperty(window, 'Base', {
    configurable: true,
    get() { return base; },
    set(v) {
      base = v;
      const start = v.start;
      v.start = function () {
        const p = start.apply(this, arguments);
        window.__loaded = p.then(() => 'ok', () => 'failed');
        return p;
      };
    },
  });
}

// Opens the main page with the loop on the page's own timers, so that Playwright's clock drives
// it (a worker's timer runs on the real clock), the audio recorder in place and, with `time`,
// the page's clock installed ten seconds before and paused at that moment; waits until the state
// has been taken in and returns 'ok' or 'failed'.
async function post(host, what, doc) {
  const res = await fetch(`${host.url}api/${what}`, {
    method: 'POST', headers: { 'X-Token': host.token, 'Content-Type': 'application/json' }, body: JSON.stringify(doc),
  });
  if (!res.ok) throw new Error(`storing the ${what}: ${res.status}`);
}

// Stores `doc` as the program's document, through its own API.
const storeData = (host, doc) => post(host, 'data', doc);

// `data`: the document stored before the page opens (the defaults unless given; null leaves the
// stored one as the previous test left it, and the draft of what ran in it too). With a stored
// document the draft is emptied, so nothing a previous test left running comes back.
async function openStage(page, host, { time = null, audio = true, worker = false, data = {} } = {}) {
  if (data !== null) {
    await storeData(host, data);
    await post(host, 'draft', null);
  }
  if (!worker) await page.addInitScript(() => { window.Worker = undefined; });
  if (audio) await page.addInitScript(installAudioRecorder);
  await page.addInitScript(watchLoad);
  if (time != null) await page.clock.install({ time: new Date(time).getTime() - 10000 });
  await openMain(page, host);
  if (time != null) await page.clock.pauseAt(time);
  return page.evaluate(() => window.__loaded);
}

// Text, classes and shown state of elements by id, read in one go.
function look(page, ids) {
  return page.evaluate((list) => Object.fromEntries(list.map((id) => {
    const e = document.getElementById(id);
    return [id, { text: e.textContent, cls: e.className, shown: !e.hidden }];
  })), ids);
}

// The fills of the bars matching `selector`, as drawn: each share of its bar in percent
// (`pct`) and how much one pixel of that bar is (`px`), the rounding of the drawing.
// nearFill(f, want) holds when `f` is `want` percent to the nearest pixel.
function fills(page, selector) {
  return page.evaluate((sel) => [...document.querySelectorAll(sel)].map((e) => ({
    pct: (parseFloat(e.style.getPropertyValue('--fill')) || 0) * 100,
    px: 100 / (e.offsetWidth || 1000),
  })), selector);
}

const nearFill = (f, want) => Math.abs(f.pct - want) <= f.px / 2 + 1e-6;

// Two frames: after a change of the window's or the stage's size, the stage's size observer and
// the draw it asks for have run, and the digits have their new size.
const settled = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

const clearDraft = (host) => post(host, 'draft', null);

module.exports = { openStage, storeData, clearDraft, tones, look, installAudioRecorder, fills, nearFill, settled };
