'use strict';
// Minimal pages doing the same visible work as the main page's modes, written the cheap way:
// big digits rewritten when they change, a bar moved by the compositor a pixel at a time, a
// 100 ms loop. The anchors of the page benchmarks.

const STYLE = `
html, body { margin: 0; height: 100%; background: #071331; color: #fff; font-family: sans-serif; }
main { display: grid; place-content: center; justify-items: center; gap: 20px; height: 100%; }
.dig { font: 800 200px/1 sans-serif; font-variant-numeric: tabular-nums; }
.bar { width: 800px; height: 20px; border-radius: 10px; overflow: hidden; background: #333; }
.bar i { display: block; height: 100%; background: gold; transform-origin: right; will-change: transform; }
.tl { width: 120px; height: 120px; border-radius: 50%; background: #2a3140; }
`;

function page(body, script) {
  return `<!DOCTYPE html><html lang="he" dir="rtl"><head><meta charset="utf-8"><title>anchor</title>` +
    `<style>${STYLE}</style></head><body><main>${body}</main><script>'use strict';\n${script}\n</script></body></html>`;
}

const SHARED = `
const $ = (id) => document.getElementById(id);
const pad = (n) => String(n).padStart(2, '0');
function text(id, s) { const e = $(id); if (e.textContent !== s) e.textContent = s; }
let fillPx = -1;
function fill(share) {
  const w = 800;
  const px = Math.round(share * w);
  if (px !== fillPx) { fillPx = px; $('bar').style.transform = 'scaleX(' + px / w + ')'; }
}
`;

const PAGES = {
  // A ten-minute countdown: digits, a bar, the end time under it.
  '/countdown': page('<div id="d" class="dig"></div><div class="bar"><i id="bar"></i></div><div id="s"></div>', `${SHARED}
const total = 600, end = Date.now() + total * 1000;
setInterval(() => {
  const l = Math.max(0, (end - Date.now()) / 1000);
  const c = Math.ceil(l);
  text('d', pad(Math.floor(c / 60)) + ':' + pad(c % 60));
  fill(l / total);
  const e = new Date(end);
  text('s', 'מסתיים ב-' + pad(e.getHours()) + ':' + pad(e.getMinutes()));
}, 100);`),
  // The clock with seconds and the day's line.
  '/clock': page('<div id="d" class="dig"></div><div id="s"></div>', `${SHARED}
setInterval(() => {
  const n = new Date();
  text('d', pad(n.getHours()) + ':' + pad(n.getMinutes()) + ':' + pad(n.getSeconds()));
  text('s', n.toLocaleDateString('he-IL', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' }));
}, 100);`),
  // A running stopwatch in tenths.
  '/stopwatch': page('<div id="d" class="dig"></div>', `${SHARED}
const t0 = Date.now();
setInterval(() => {
  const ms = Date.now() - t0;
  const s = Math.floor(ms / 1000);
  text('d', pad(Math.floor(s / 60)) + ':' + pad(s % 60) + '.' + Math.floor(ms % 1000 / 100));
}, 100);`),
  // A level meter and a light from the microphone, read every 100 ms.
  '/meter': page('<div id="tl" class="tl"></div><div class="bar"><i id="bar"></i></div>', `${SHARED}
navigator.mediaDevices.getUserMedia({ audio: true }).then((stream) => {
  const ctx = new AudioContext();
  const an = ctx.createAnalyser();
  an.fftSize = 2048;
  ctx.createMediaStreamSource(stream).connect(an);
  const buf = new Float32Array(2048);
  let lvl = 0, shown = '';
  setInterval(() => {
    an.getFloatTimeDomainData(buf);
    let sum = 0;
    for (let i = 0; i < buf.length; i++) sum += buf[i] * buf[i];
    const db = 20 * Math.log10(Math.max(Math.sqrt(sum / buf.length), 1e-7));
    lvl = lvl * 0.8 + Math.min(100, Math.max(0, (db + 75) / 65 * 100)) * 0.2;
    fill(lvl / 100);
    const c = lvl >= 70 ? 'red' : lvl >= 45 ? 'gold' : 'green';
    if (c !== shown) { shown = c; $('tl').style.background = c; }
  }, 100);
});`),
  // Nothing moving: the floor of an open window.
  '/idle': page('<div class="dig">10:00</div>', ''),
};

module.exports = { PAGES };
