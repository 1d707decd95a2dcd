// ===== Countdown timer =====
// chosen: the length last chosen (a preset, the fields, an until-time), which reset returns to;
// total grows with ＋ דקה.
var T = { total: 600, chosen: 600, left: 600, end: 0, run: false, done: false, w5: false, w1: false };
var TITLES = ['מבחן', 'הפסקה', 'קריאה שקטה', 'עבודה בזוגות', 'סידור הכיתה', 'תפילה'];
var tSubKey = '';
// The title field's text as last shown on the stage.
var tTitleShown = null;

function tLeft() {
  return T.run ? Math.max(0, (T.end - Date.now()) / 1000) : T.left;
}

function tReady() {
  return !T.run && !T.done && T.left === T.total;
}

function tFields() {
  $('tMin').value = Math.floor(T.total / 60);
  $('tSec').value = Math.floor(T.total % 60);
}

function tSet(sec) {
  var s = Math.min(36000, Math.max(1, Math.round(Number(sec)) || 1));
  T.total = s;
  T.chosen = s;
  T.left = s;
  T.run = false;
  T.done = false;
  T.w5 = s <= 300;
  T.w1 = s <= 60;
  S().lastMin = Math.floor(s / 60);
  S().lastSec = s % 60;
  save();
  tFields();
  render();
}

function tGo() {
  if (T.done) {
    tSet(tChosen());
  } else if (T.run) {
    T.left = tLeft();
    T.run = false;
    render();
    return;
  }
  if (T.left <= 0) return;
  // This click is the gesture that lets the end sound play later.
  ac();
  T.end = Date.now() + T.left * 1000;
  T.run = true;
  render();
}

function tAdd(sec) {
  var l = Math.max(1, tLeft() + sec);
  if (T.run) T.end = Date.now() + l * 1000;
  else T.left = l;
  if (T.done && sec > 0) {
    T.done = false;
    T.left = l;
  }
  T.total = Math.max(T.total, l);
  if (l > 300) T.w5 = false;
  if (l > 60) T.w1 = false;
  render();
}

function tTick() {
  if (!T.run) return;
  var l = tLeft();
  var s = S();
  var w5 = T.w5;
  var w1 = T.w1;
  acAhead(Math.min(l, T.w5 ? Infinity : l - 300, T.w1 ? Infinity : l - 60));
  // A tick that comes late, at or past zero, rings the end alone; one that finds a minute or
  // less left gives the one-minute reminder only.
  if (l <= 0) {
    T.w5 = true;
    T.w1 = true;
  }
  if (!T.w5 && l <= 300 && T.total > 330) {
    T.w5 = true;
    if (s.warn5 && l > 60) {
      ding();
      showWarn('⏳ נשארו 5 דקות');
    }
  }
  if (!T.w1 && l <= 60 && T.total > 90) {
    T.w1 = true;
    if (s.warn1) {
      ding();
      showWarn('⏳ נשארה דקה אחת');
    }
  }
  if (l <= 0) {
    T.run = false;
    T.left = 0;
    T.done = true;
    bell(s.bell, 3);
  }
  // The reminders given and the end are kept in the draft.
  if (T.w5 !== w5 || T.w1 !== w1 || !T.run) rNote();
}

tool('timer', {
  tick: tTick,
  draw: drawTimer,
  bar: [['tGo', ['⏸', '▶']], ['tPlus', '＋1'], ['tMinus', '－1'], ['tReset', '↺']],
  runs: function () { return T.run; }
});

function endClock(l) {
  var d = new Date(Date.now() + l * 1000);
  return C.pad(d.getHours()) + ':' + C.pad(d.getMinutes());
}

// The end time of a running countdown, made again only when its end moves.
var tEnd = { at: -1, text: '' };
function tEndText(l) {
  if (tEnd.at !== T.end) tEnd = { at: T.end, text: endClock(l) };
  return tEnd.text;
}

// The line under the bar, rebuilt only when what it says changes.
function tSub(l) {
  var key = T.done ? 'done' : T.run ? 'run ' + tEndText(l) : l < T.total ? 'paused' : 'ready';
  if (key === tSubKey) return;
  tSubKey = key;
  var sub = $('vSub');
  if (T.done) {
    var d = document.createElement('span');
    d.className = 'done';
    d.textContent = '⏰ הזמן נגמר!';
    sub.replaceChildren(d);
  } else if (T.run) {
    var b = document.createElement('b');
    b.textContent = tEndText(l);
    sub.replaceChildren('מסתיים ב-', b);
  } else {
    sub.textContent = l < T.total ? '⏸ בהשהיה' : 'מוכן להתחלה';
  }
}

function tDrawTitle() {
  var typed = $('tTitle').value;
  if (typed === tTitleShown) return;
  tTitleShown = typed;
  var title = C.clean(typed);
  setText('vTitle', title);
  setHidden('vTitle', !title);
}

function drawTimer() {
  var l = tLeft();
  tDrawTitle();
  setText('vDig', C.fmt(Math.max(0, Math.ceil(l - 0.001))));
  var warn = !T.done && l > 0 && l <= Math.max(60, 0.15 * T.total);
  setClass('vDig', T.done ? 'dig end flash' : warn ? (l <= 60 ? 'dig end' : 'dig warn') : 'dig');
  setStyle('vDig', '--dc', digColor());
  setClass('vBar', T.done || l <= 60 ? 'bar end' : warn ? 'bar warn' : 'bar');
  setFill($('vBar').firstElementChild, T.total ? l / T.total : 0);
  tSub(l);
  setText('tGo', T.run ? '⏸ השהיה' : T.done ? '▶ שוב' : l < T.total ? '▶ המשך' : '▶ התחלה');
}

function fromInputs() {
  var field = function (id, hi) {
    var n = Number($(id).value);
    return $(id).value.trim() === '' || !isFinite(n) ? 0 : Math.min(hi, Math.max(0, n));
  };
  var sec = field('tMin', 600) * 60 + field('tSec', 59);
  if (sec > 0) tSet(sec);
}

function tUntil() {
  var text = $('tUntil').value;
  var sec = C.secsUntil(text);
  if (sec == null) {
    Base.toast('כותבים שעה כמו 10:30.', null, true);
    $('tUntil').focus();
    return;
  }
  if (sec > 43200) {
    Base.toast('השעה הזאת כבר עברה היום.', null, true);
    return;
  }
  tSet(Math.min(sec, 36000));
  Base.toast('הטיימר נקבע עד ' + text + '. לוחצים ▶ התחלה.');
}

// The timer's part of bringing the page into line with a document: the title and, only while
// the timer is ready, the stored duration (a running, paused or ended timer is left alone).
function tAll() {
  var s = S();
  $('tTitle').value = s.lastTitle || '';
  var sec = s.lastMin * 60 + s.lastSec;
  if (sec > 0 && tReady()) {
    T.total = sec;
    T.chosen = sec;
    T.left = sec;
    T.w5 = sec <= 300;
    T.w1 = sec <= 60;
  }
  tFields();
}

function tChip(label, attr, value, small) {
  var b = document.createElement('button');
  b.type = 'button';
  b.setAttribute(attr, value);
  b.textContent = label;
  if (small) {
    var s = document.createElement('small');
    s.textContent = small;
    b.appendChild(s);
  }
  return b;
}

TITLES.forEach(function (t) { $('tTitles').appendChild(tChip(t, 'data-t', t)); });
C.PRESETS.forEach(function (m) { $('tPre').appendChild(tChip(String(m), 'data-min', String(m), 'דק׳')); });

$('tTitles').addEventListener('click', function (e) {
  var b = e.target instanceof Element ? e.target.closest('[data-t]') : null;
  if (!b) return;
  $('tTitle').value = b.getAttribute('data-t');
  S().lastTitle = $('tTitle').value;
  save();
  render();
});
$('tPre').addEventListener('click', function (e) {
  var b = e.target instanceof Element ? e.target.closest('[data-min]') : null;
  if (b) tSet(Number(b.getAttribute('data-min')) * 60);
});
$('tTitle').addEventListener('input', function () {
  S().lastTitle = this.value;
  save();
  render();
});
$('tMin').addEventListener('change', fromInputs);
$('tSec').addEventListener('change', fromInputs);
$('tUntilB').addEventListener('click', tUntil);
$('tUntil').addEventListener('keydown', function (e) {
  if (e.key === 'Enter') tUntil();
});
$('tGo').addEventListener('click', tGo);
$('tPlus').addEventListener('click', function () { tAdd(60); });
$('tMinus').addEventListener('click', function () { tAdd(-60); });
function tChosen() {
  return T.chosen || T.total;
}

$('tReset').addEventListener('click', function () { tSet(tChosen()); });
