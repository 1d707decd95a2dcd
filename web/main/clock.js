// ===== Clock and stopwatch =====
var W = { acc: 0, start: 0, run: false, laps: [] };
// What the clock's time and day lines and the stage's lap strip were last drawn from.
var cTimeKey = '';
var cDayKey = '';
var wStripKey = '';

function drawClock() {
  var n = new Date();
  var hm = C.pad(n.getHours()) + ':' + C.pad(n.getMinutes());
  var sec = S().secs ? ':' + C.pad(n.getSeconds()) : '';
  if (hm + sec !== cTimeKey) {
    cTimeKey = hm + sec;
    var parts = [hm];
    if (sec) parts.push(wCell('small', '', sec));
    $('cvTime').replaceChildren.apply($('cvTime'), parts);
  }
  setStyle('cvTime', '--dc', digColor());
  // The Hebrew date costs a calendar conversion: made once a day, not ten times a second.
  var day = C.ymd(n);
  if (day !== cDayKey) {
    cDayKey = day;
    setText('cvDay', C.dayName(n) + ' · ' + C.heDate(n));
    setText('cvDate', C.gDate(n));
  }
  var title = C.clean($('cTitle').value);
  setText('cvTitle', title);
  setHidden('cvTitle', !title);
}

// The corner's clock, in every mode but the clock's own.
function drawCornerClock() {
  var clock = S().sideClock && MODE !== 'clock';
  setHidden('ccClock', !clock);
  if (clock) {
    var d = new Date();
    setText('ccClock', C.pad(d.getHours()) + ':' + C.pad(d.getMinutes()));
  }
}

tool('clock', { draw: drawClock, corner: drawCornerClock });

function wNow() {
  return W.acc + (W.run ? Date.now() - W.start : 0);
}

function wGo() {
  ac();
  if (W.run) {
    W.acc = wNow();
    W.run = false;
  } else {
    W.start = Date.now();
    W.run = true;
  }
  render();
}

function wLap() {
  if (!W.run && W.acc === 0) return;
  var t = wNow();
  var prev = W.laps.length ? W.laps[W.laps.length - 1].t : 0;
  W.laps.push({ t: t, d: t - prev });
  drawLaps();
  render();
}

function wReset() {
  W = { acc: 0, start: 0, run: false, laps: [] };
  drawLaps();
  render();
}

function wCell(tag, cls, text) {
  var e = document.createElement(tag);
  if (cls) e.className = cls;
  e.textContent = text;
  return e;
}

function drawLaps() {
  var rows = [];
  for (var k = W.laps.length; k >= 1; k--) {
    var lap = W.laps[k - 1];
    var row = wCell('div', 'qi', '');
    row.append(wCell('b', 'n', String(k)), wCell('span', 'lt', C.fmtMs(lap.d)),
      wCell('small', 'at', C.fmtMs(lap.t)), wCell('span', '', ''));
    rows.push(row);
  }
  $('wLaps').replaceChildren.apply($('wLaps'), rows);
}

function drawWatch() {
  setText('wvDig', C.fmtMs(wNow()));
  setStyle('wvDig', '--dc', digColor());
  var from = Math.max(0, W.laps.length - 8);
  var key = W.laps.slice(from).map(function (l) { return l.t; }).join(' ') + '/' + from;
  if (key !== wStripKey) {
    wStripKey = key;
    var pills = [];
    for (var i = from; i < W.laps.length; i++) {
      var pill = wCell('span', 'lap', '');
      pill.append(wCell('b', '', String(i + 1)), C.fmtMs(W.laps[i].d));
      pills.push(pill);
    }
    $('wvLaps').replaceChildren.apply($('wvLaps'), pills);
  }
  setText('wGo', W.run ? '⏸ השהיה' : wNow() > 0 ? '▶ המשך' : '▶ התחלה');
}

tool('watch', {
  draw: drawWatch,
  bar: [['wGo', ['⏸', '▶']], ['wLap', '🏁'], ['wReset', '↺']],
  runs: function () { return W.run; }
});

$('cSecs').addEventListener('change', function () {
  S().secs = this.checked;
  save();
  render();
});
$('cTitle').addEventListener('input', function () { render(); });
$('wGo').addEventListener('click', wGo);
$('wLap').addEventListener('click', wLap);
$('wReset').addEventListener('click', wReset);
