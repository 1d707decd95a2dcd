// ===== Sounds: every sound is synthesised here =====
// Each tone: frequency (Hz), start offset and duration (s), waveform, share of the volume.
var SOUNDS = {
  bell: [[880, 0, 1.6, 'sine', 0.5], [1320, 0, 1.1, 'sine', 0.22], [1760, 0, 0.7, 'sine', 0.12]],
  gong: [[196, 0, 2.6, 'sine', 0.7], [294, 0, 2.0, 'sine', 0.3], [392, 0.02, 1.4, 'triangle', 0.15]],
  soft: [[660, 0, 0.9, 'sine', 0.35], [990, 0.18, 0.9, 'sine', 0.25]],
  beep: [[1000, 0, 0.22, 'square', 0.18]]
};
var DING = [[990, 0, 0.5, 'sine', 0.35], [1320, 0.12, 0.6, 'sine', 0.2]];
var AC = null;
// The context sleeps this long after its last sound has ended, so an idle page keeps no audio
// service awake; the noise light keeps it awake while it listens (acKeep).
var AC_REST_MS = 4000;
// The context time at which the last sound scheduled ends.
var acQuiet = 0;
var acRestT = 0;
var acHeld = false;
// This page put the context to sleep (it ran before, so the browser lets it wake again), or
// has asked it to wake from such a sleep and the browser has not finished.
var acAsleep = false;
var acWaking = false;

// The page's one audio context, made on first use and woken when suspended; none when the
// browser refuses one (the next use tries again).
function ac() {
  if (!AC) {
    var Make = window.AudioContext || window.webkitAudioContext;
    try {
      AC = Make ? new Make() : null;
    } catch (e) {
      AC = null;
    }
  }
  if (AC && (acAsleep || AC.state === 'suspended' && !acWaking)) acWake();
  acRest();
  return AC || undefined;
}

function acWake() {
  var mine = acAsleep;
  acAsleep = false;
  try {
    var p = AC.resume();
    if (mine && p && typeof p.then === 'function') {
      acWaking = true;
      p.then(function () { acWaking = false; }, function () { acWaking = false; });
    }
  } catch (e) { /* a refusal is ignored */ }
}

// Puts the context to sleep once everything scheduled has ended and the rest has passed.
function acRest() {
  clearTimeout(acRestT);
  acRestT = 0;
  if (!AC || acHeld) return;
  var left = Math.max(0, acQuiet - AC.currentTime);
  acRestT = setTimeout(acSleep, left * 1000 + AC_REST_MS);
}

function acSleep() {
  acRestT = 0;
  if (!AC || acHeld || acAsleep || AC.state !== 'running' || typeof AC.suspend !== 'function') return;
  // A context whose clock ran slower than the page's timers still has sound to play.
  if (acWaking || AC.currentTime < acQuiet) {
    acRest();
    return;
  }
  acAsleep = true;
  try {
    var p = AC.suspend();
    if (p && typeof p.catch === 'function') p.catch(function () {});
  } catch (e) { /* stays awake */ }
}

// Wakes a sleeping context ahead of a sound that is due within seconds, so the sound starts
// on time instead of after the wake-up; a page that has made no context yet is left without.
var AC_AHEAD_S = 2;
function acAhead(secondsToSound) {
  if (AC && secondsToSound <= AC_AHEAD_S) ac();
}

// While `on`, the context keeps running (something listens through it); after, it rests.
function acKeep(on) {
  acHeld = !!on;
  if (acHeld && AC) ac();
  else acRest();
}

// A context that is still suspended outside a user's gesture would keep the tones and play
// them all at once at the next click: such a sound is skipped. One this page put to sleep
// wakes for it.
function sAudible(c) {
  if (c.state === 'running' || acAsleep || acWaking) return true;
  var ua = navigator.userActivation;
  return !ua || ua.isActive === true;
}

function tone(f, t0, dur, type, gain) {
  var c = ac();
  if (!c || !sAudible(c)) return;
  var peak = Math.max(S().vol / 100 * (gain == null ? 0.5 : gain), 0.0002);
  var t = c.currentTime + t0;
  var o = c.createOscillator();
  var g = c.createGain();
  o.type = type || 'sine';
  o.frequency.value = f;
  o.connect(g);
  g.connect(c.destination);
  g.gain.setValueAtTime(0.0001, t);
  g.gain.exponentialRampToValueAtTime(peak, t + 0.015);
  g.gain.exponentialRampToValueAtTime(0.0001, t + dur);
  o.onended = function () {
    o.disconnect();
    g.disconnect();
  };
  o.start(t);
  o.stop(t + dur + 0.05);
  acQuiet = Math.max(acQuiet, t + dur + 0.05);
  acRest();
}

function sMuted() {
  return !S().sound || !(S().vol > 0);
}

function sPlay(tones, at) {
  tones.forEach(function (n) { tone(n[0], at + n[1], n[2], n[3], n[4]); });
}

function bell(kind, times) {
  if (sMuted()) return;
  var k = kind || S().bell;
  var n = times || 1;
  var tones = k === 'bell' || k === 'gong' || k === 'soft' ? SOUNDS[k] : SOUNDS.beep;
  var space = tones === SOUNDS.beep ? 0.35 : 1.1;
  for (var i = 0; i < n; i++) sPlay(tones, i * space);
}

function ding() {
  if (!sMuted()) sPlay(DING, 0);
}
