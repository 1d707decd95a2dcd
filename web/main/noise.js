// ===== Noise traffic light =====
// The microphone is only measured: its stream feeds one analyser that is connected to nothing
// else, and no sample leaves nRead.

var N = {
  on: false, stream: null, src: null, an: null, buf: null,
  lvl: 0, state: 'off', redSince: 0, lastAlarm: 0, quietMs: 0, lastT: 0,
  // A microphone request on its way; the number of the latest request, so a grant that comes
  // after the light was switched off is recognised; the calibration's sampling timer.
  asking: false, ask: 0, cal: 0,
  // The talk level shown (a place in N_TALK, or null), and whether its thresholds are still to
  // be set when the light comes on.
  talk: null, talkDue: false
};
// The talk levels from silence to group work, each with the thresholds it sets on the light.
// Measured with a steady sound at sensitivity 5: a quiet room (-62 dB) reads 20, whispering
// (-50 dB) 38, talking in pairs (-38 dB) 57 and group work (-28 dB) 72.
var N_TALK = [
  { sym: '🤫', word: 'שקט', lo: 25, hi: 33 },
  { sym: '🗣️', word: 'לחישה', lo: 44, hi: 52 },
  { sym: '👥', word: 'בזוגות', lo: 61, hi: 68 },
  { sym: '🙌', word: 'בקבוצה', lo: 76, hi: 86 }
];
var N_GO = '🎤 הפעלת הרמזור';
var N_CAL = '🎯 כיול לפי הכיתה עכשיו';
var N_FIRST = 'קודם מפעילים את הרמזור.';
var N_MSG = { off: 'הרמזור כבוי', green: 'שקט, יפה מאוד!', yellow: 'קצת יותר בשקט...', red: 'רעש מדי!' };
var nQuietShown = null;

function nRelease(stream) {
  stream.getTracks().forEach(function (t) { t.stop(); });
}

function nFail(e) {
  var name = e && e.name;
  Base.toast(name === 'NotAllowedError' ? 'לא ניתנה הרשאה למיקרופון. מאשרים את המיקרופון בחלון שקופץ, ומנסים שוב.'
    : name === 'NotFoundError' ? 'לא נמצא מיקרופון במחשב. מחברים מיקרופון (או מצלמת רשת עם מיקרופון) ומנסים שוב.'
      : 'לא הצלחנו להפעיל את המיקרופון.', null, true);
}

function nStart() {
  if (N.on) {
    nStop();
    return;
  }
  // One request at a time: a second one while the prompt is open would leave the first grant's
  // microphone running with nothing to stop it.
  if (N.asking) return;
  var md = navigator.mediaDevices;
  if (!md || typeof md.getUserMedia !== 'function') {
    Base.toast('אין גישה למיקרופון במחשב הזה.', null, true);
    return;
  }
  // Made inside the click or key press, where the browser lets a new context run.
  ac();
  N.asking = true;
  var ask = ++N.ask;
  var p;
  try {
    p = md.getUserMedia({ audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false }, video: false });
  } catch (e) {
    p = Promise.reject(e);
  }
  Promise.resolve(p).then(function (stream) {
    if (ask !== N.ask) {
      nRelease(stream);
      return;
    }
    N.asking = false;
    nListen(stream);
  }, function (e) {
    if (ask !== N.ask) return;
    N.asking = false;
    rNote();
    nFail(e);
  });
}

function nListen(stream) {
  var ctx = ac();
  var src = null;
  var an = null;
  try {
    if (!ctx) throw new Error('no audio context');
    src = ctx.createMediaStreamSource(stream);
    an = ctx.createAnalyser();
    an.fftSize = 2048;
    src.connect(an);
  } catch (e) {
    if (src) src.disconnect();
    nRelease(stream);
    nFail(e);
    return;
  }
  N.stream = stream;
  N.src = src;
  N.an = an;
  N.buf = new Float32Array(2048);
  // Unplugged or taken by the system: silence from here on would read as a quiet room.
  stream.getTracks().forEach(function (t) {
    t.addEventListener('ended', function () {
      if (N.stream !== stream) return;
      nStop();
      Base.toast('המיקרופון נותק. הרמזור כבה.', null, true);
    });
  });
  N.on = true;
  acKeep(true);
  N.lastT = Date.now();
  if (N.talkDue) nTalkPreset();
  $('nGo').textContent = '⏹ כיבוי הרמזור';
  $('nInfo').textContent = 'הרמזור פועל. אפשר לעבור למסך מלא, או להשאיר אותו בפינה של כל תצוגה (בהגדרות).';
  render();
}

// Switches the light off and lets go of everything it held; the audio context stays for the
// sounds.
function nStop() {
  N.ask++;
  N.asking = false;
  if (N.stream) nRelease(N.stream);
  if (N.src) N.src.disconnect();
  if (N.an) N.an.disconnect();
  N.on = false;
  acKeep(false);
  N.stream = N.src = N.an = N.buf = null;
  N.state = 'off';
  N.lvl = 0;
  N.redSince = 0;
  if (N.cal) nCalEnd(null);
  $('nGo').textContent = N_GO;
  $('nInfo').textContent = '';
  render();
}

function nRead() {
  if (!N.on || !N.an) return;
  var b = N.buf;
  N.an.getFloatTimeDomainData(b);
  var sum = 0;
  for (var i = 0; i < b.length; i++) sum += b[i] * b[i];
  var db = 20 * Math.log10(Math.max(Math.sqrt(sum / b.length), 1e-7));
  var set = S();
  var raw = Math.min(100, Math.max(0, (db + 75 + (set.noiseSens - 5) * 4) / 65 * 100));
  N.lvl = N.lvl * 0.8 + raw * 0.2;
  var now = Date.now();
  // A clock set back adds no negative quiet time.
  var dt = Math.max(0, now - N.lastT);
  N.lastT = now;
  var c = N.lvl >= set.noiseHi ? 'red' : N.lvl >= set.noiseLo ? 'yellow' : 'green';
  // Red is held back 700 ms, so a noise of a moment never shows it.
  if (c === 'red') {
    if (!N.redSince) N.redSince = now;
    if (now - N.redSince < 700) c = 'yellow';
  } else {
    N.redSince = 0;
  }
  N.state = c;
  if (c === 'green') N.quietMs += dt;
  if (c === 'red' && set.noiseAlarm && now - N.redSince > 3000 && now - N.lastAlarm > 10000) {
    N.lastAlarm = now;
    bell('beep', 3);
  }
}

// A meter's share of its scale: the level while on, else nothing.
function nFill() {
  return N.on ? N.lvl / 100 : 0;
}

function nMarks(lo, hi) {
  setStyle(lo, 'left', S().noiseLo + '%');
  setStyle(hi, 'left', S().noiseHi + '%');
}

function nTalkText() {
  var t = N_TALK[N.talk];
  return t ? t.sym + ' ' + t.word : '';
}

function drawNoise() {
  var t = N_TALK[N.talk];
  setHidden('nvTalk', !t);
  if (t) {
    setText('nvTalkSym', t.sym);
    setText('nvTalkWord', t.word);
  }
  var s = N.on ? N.state : 'off';
  var tl = $('tl');
  if (tl.getAttribute('data-s') !== s) tl.setAttribute('data-s', s);
  setClass('lMsg', s);
  setText('lMsg', N_MSG[s]);
  setFill('lMeter', nFill());
  nMarks('lm1', 'lm2');
  var q = '';
  if (N.on || N.quietMs > 0) {
    var m = Math.floor(N.quietMs / 60000);
    q = m < 1 ? 'פחות מדקה' : plural(m, 'דקה אחת', 'דקות');
  }
  if (nQuietShown === q) return;
  nQuietShown = q;
  var line = $('lQuiet');
  line.textContent = '';
  if (q) {
    var b = document.createElement('b');
    b.textContent = q;
    line.append('🌟 זמן שקט היום: ', b);
  } else {
    line.textContent = 'מפעילים בלחיצה על "' + N_GO + '"';
  }
}

function drawNoiseSide() {
  setFill('nLvl', nFill());
  nMarks('nM1', 'nM2');
  var chosen = N.talk === null ? '' : String(N.talk);
  document.querySelectorAll('#nTalk [data-talk]').forEach(function (b) {
    var on = b.getAttribute('data-talk') === chosen ? 'true' : 'false';
    if (b.getAttribute('aria-pressed') !== on) b.setAttribute('aria-pressed', on);
  });
}

// The corner's light, while it is on, in every mode but the light's own.
function drawCornerLight() {
  var light = S().sideLight && N.on && MODE !== 'noise';
  var cl = $('ccLight');
  setHidden(cl, !light);
  if (light && cl.getAttribute('data-s') !== N.state) {
    cl.setAttribute('data-s', N.state);
    cl.setAttribute('aria-label', N_MSG[N.state]);
  }
  var talk = S().sideLight && N.talk !== null && MODE !== 'noise';
  setHidden('ccTalk', !talk);
  if (talk) setText('ccTalk', nTalkText());
}

tool('noise', {
  tick: nRead,
  draw: drawNoise,
  side: drawNoiseSide,
  corner: drawCornerLight,
  // While the light is on, the bar also steps through the talk levels.
  get bar() {
    var b = [['nGo', ['⏹ כיבוי', '🎤 הפעלה']]];
    if (N.on) b.push(['nTalkNext', N.talk === null ? '💬 ללא' : nTalkText()]);
    return b;
  },
  runs: function () { return N.on; }
});

// The light's thresholds from the level's preset; the sliders move them on from there.
function nTalkPreset() {
  N.talkDue = false;
  var t = N_TALK[N.talk];
  if (!t) return;
  var set = S();
  set.noiseLo = t.lo;
  set.noiseHi = t.hi;
  nSync();
  save();
}

// Shows a level (a place in N_TALK) or none (null); with the light off its thresholds wait for
// the light to come on.
function nTalkSet(level) {
  N.talk = N_TALK[level] ? level : null;
  N.talkDue = N.talk !== null && !N.on;
  if (N.on) nTalkPreset();
  render();
}

function nSync() {
  var set = S();
  [['nSens', 'noiseSens'], ['nLo', 'noiseLo'], ['nHi', 'noiseHi']].forEach(function (p) {
    $(p[0]).value = set[p[1]];
    $(p[0] + 'V').textContent = set[p[1]];
  });
  $('nAlarm').checked = !!set.noiseAlarm;
}

// The thresholds never cross: a slider pushed past the other stops one short of it.
function nSlide(e) {
  var set = S();
  var id = e.target.id;
  var v = Number(e.target.value);
  if (id === 'nSens') set.noiseSens = v;
  else if (id === 'nLo') set.noiseLo = Math.min(v, set.noiseHi - 1);
  else set.noiseHi = Math.max(v, set.noiseLo + 1);
  nSync();
  save();
  render();
}

function nCal() {
  if (!N.on) {
    Base.toast(N_FIRST, null, true);
    return;
  }
  if (N.cal) return;
  var b = $('nCal');
  b.disabled = true;
  b.textContent = '🎯 מקשיבים 5 שניות...';
  var t0 = Date.now();
  var samples = [];
  N.cal = setInterval(function () {
    samples.push(N.lvl);
    if (Date.now() - t0 > 5000) nCalEnd(samples);
  }, 100);
}

// Ends a calibration. With its samples it sets the thresholds from the room's 80th percentile;
// without (the light went off meanwhile) it changes nothing: it would have measured no room.
function nCalEnd(samples) {
  clearInterval(N.cal);
  N.cal = 0;
  var b = $('nCal');
  b.disabled = false;
  b.textContent = N_CAL;
  if (!samples) {
    Base.toast(N_FIRST, null, true);
    return;
  }
  samples.sort(function (x, y) { return x - y; });
  var base = samples[Math.floor(samples.length * 0.8)] || 20;
  var set = S();
  set.noiseLo = Math.min(90, Math.max(5, Math.round(base + 10)));
  set.noiseHi = Math.max(set.noiseLo + 5, Math.min(99, Math.round(base + 25)));
  nSync();
  save();
  render();
  Base.toast('✓ הרמזור כויל. צהוב מ-' + set.noiseLo + ', אדום מ-' + set.noiseHi + '.');
}

$('nGo').addEventListener('click', nStart);
// Choosing the level shown again hides it, as "ללא" does.
$('nTalk').addEventListener('click', function (e) {
  var b = e.target instanceof Element ? e.target.closest('button[data-talk]') : null;
  if (!b) return;
  var v = b.getAttribute('data-talk');
  var level = v === '' ? null : Number(v);
  nTalkSet(level === N.talk ? null : level);
});
$('nTalkNext').addEventListener('click', function () {
  nTalkSet(N.talk === null ? 0 : N.talk + 1 < N_TALK.length ? N.talk + 1 : null);
});
$('nCal').addEventListener('click', nCal);
['nSens', 'nLo', 'nHi'].forEach(function (id) { $(id).addEventListener('input', nSlide); });
$('nAlarm').addEventListener('change', function (e) {
  S().noiseAlarm = e.target.checked;
  save();
});
