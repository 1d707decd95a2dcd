// ===== Speaking queue =====
// Q.q holds the waiting pupils' ids, first in line first; Q.now the speaker's. Names are looked
// up in the current list at each drawing. Today's counts are keyed by id (a Map: ids are
// stored text, "__proto__" included) and belong to the local date in Q.day.

var Q = { q: [], now: null, since: 0, warned: false, counts: new Map(), day: C.ymd(new Date()) };
var Q_EMPTY = 'התור ריק. לוחצים על שמות כדי להכניס אותם לתור.';
var Q_NEXT_LABEL = '▶ הבא בתור';
// What the stage view shows now, so that a tick that changes nothing writes nothing.
var qvKey = '';
// The panel is to be drawn again with the next stage (the day changed).
var qSideDue = false;

// Empties the counts when the date has changed since they were made; true when it did.
function qDay() {
  var today = C.ymd(new Date());
  if (Q.day === today) return false;
  Q.day = today;
  Q.counts = new Map();
  return true;
}

function qCount(id) {
  qDay();
  return Q.counts.get(id) || 0;
}

// Nobody waits and nobody speaks: the current list has changed.
function qReset() {
  Q.q = [];
  Q.now = null;
  grReset();
}

// After an edit of the current list: those who left it leave the queue and the stage.
function qPrune() {
  var l = lCur();
  var ids = new Set(l ? l.items.map(function (p) { return p.id; }) : []);
  Q.q = Q.q.filter(function (id) { return ids.has(id); });
  if (Q.now !== null && !ids.has(Q.now)) Q.now = null;
  grPrune();
}

function qName(id) {
  var l = lCur();
  var p = l ? C.byId(l.items, id) : null;
  return p ? p.name : '';
}

// Names may be in any script: each stands in its own direction.
function qEl(tag, cls, text, auto) {
  var e = document.createElement(tag);
  if (auto) e.dir = 'auto';
  if (cls) e.className = cls;
  if (text != null) e.textContent = text;
  return e;
}

function qDrawNames() {
  var box = $('qNames');
  var l = lCur();
  box.textContent = '';
  if (!l || !l.items.length) {
    box.appendChild(qEl('p', 'hint', 'עוד אין שמות. לוחצים ➕ ליצירת רשימה, או 📥 להבאה מאקסל.'));
    return;
  }
  l.items.forEach(function (p, i) {
    var b = qEl('button', Q.now === p.id || Q.q.indexOf(p.id) >= 0 ? 'qn inq' : 'qn');
    b.type = 'button';
    b.dataset.i = String(i);
    b.dataset.p = p.id;
    if (Q.now === p.id) b.setAttribute('aria-current', 'true');
    b.appendChild(qEl('span', '', p.name, true));
    var n = qCount(p.id);
    if (n > 0) {
      var c = qEl('b', 'qc', String(n));
      c.setAttribute('aria-label', plural(n, 'פעם אחת היום', 'פעמים היום'));
      b.appendChild(c);
    }
    box.appendChild(b);
  });
}

function qDrawList() {
  var box = $('qList');
  box.textContent = '';
  if (!Q.q.length) {
    box.appendChild(qEl('p', 'hint', 'התור ריק.'));
    return;
  }
  Q.q.forEach(function (id, k) {
    var row = qEl('div', 'qi');
    row.appendChild(qEl('b', 'qno', String(k + 1)));
    row.appendChild(qEl('span', 'qnm', qName(id), true));
    [['↑', 'להקדים', 'up'], ['×', 'הוצאה מהתור', 'out']].forEach(function (d) {
      var b = qEl('button', 'qb', d[0]);
      b.type = 'button';
      b.title = d[1];
      b.setAttribute('aria-label', d[1]);
      b.dataset.act = d[2];
      b.dataset.k = String(k);
      b.dataset.p = id;
      if (d[2] === 'up' && k === 0) b.disabled = true;
      row.appendChild(b);
    });
    box.appendChild(row);
  });
}

function drawQueueSide() {
  qvKey = '';
  drawLists();
  qDrawNames();
  qDrawList();
}

function qRedraw() {
  drawQueueSide();
  render();
}

function qNext(rand) {
  if (!Q.q.length) {
    if (Q.now !== null) {
      Q.now = null;
      qRedraw();
    } else {
      Base.toast(Q_EMPTY, null, true);
    }
    return;
  }
  var k = rand ? Math.floor(Math.random() * Q.q.length) : 0;
  var id = Q.q.splice(k, 1)[0];
  Q.now = id;
  Q.since = Date.now();
  Q.warned = false;
  qDay();
  Q.counts.set(id, (Q.counts.get(id) || 0) + 1);
  if (S().sound) ding();
  drawQueueSide();
  render();
}

function qDrawNext() {
  var box = $('qvNext');
  box.textContent = '';
  Q.q.slice(0, 8).forEach(function (id, k) {
    var pill = qEl('span', 'qp');
    pill.appendChild(qEl('b', '', String(k + 1)));
    pill.appendChild(document.createTextNode(' '));
    pill.appendChild(qEl('span', '', qName(id), true));
    box.appendChild(pill);
  });
  if (Q.q.length > 8) box.appendChild(qEl('span', 'qp', 'ועוד ' + (Q.q.length - 8)));
}

// The speaker's time ends with a soft sound, and yesterday's badges go after midnight, while
// the queue is on the stage: a time that ended in another mode sounds when the queue is shown.
function qTick() {
  if (MODE !== 'queue') return;
  if (qDay()) {
    qSideDue = true;
    rNote();
  }
  var limit = S().speakSec;
  if (Q.now === null || !(limit > 0) || Q.warned || Date.now() - Q.since < limit * 1000) return;
  Q.warned = true;
  rNote();
  if (S().sound) bell('soft', 1);
}

function qSideIfDue() {
  if (!qSideDue) return;
  qSideDue = false;
  drawQueueSide();
}

function drawQueue() {
  var speaking = Q.now !== null;
  var limit = S().speakSec;
  var bar = '';
  var fill = 0;
  var sub;
  if (speaking && limit > 0) {
    var used = (Date.now() - Q.since) / 1000;
    var left = Math.max(0, limit - used);
    // A clock set back makes `used` negative: the bar stays full, never more.
    fill = Math.min(1, left / limit);
    bar = left === 0 ? 'bar end' : left <= 10 ? 'bar warn' : 'bar';
    sub = left === 0 ? 'end' : 'left ' + C.fmt(Math.ceil(Math.min(left, limit)));
  } else if (speaking) {
    sub = '';
  } else {
    sub = Q.q.length ? 'start' : 'idle';
  }
  setText('qvWho', speaking ? qName(Q.now) : '—');
  setHidden('qvBar', !bar);
  if (bar) {
    setClass('qvBar', bar);
    setFill($('qvBar').firstElementChild, fill);
  }
  var key = sub + '|' + Q.q.join('\u0001') + '|' + (speaking ? Q.now : '');
  if (key === qvKey) return;
  qvKey = key;
  var s = $('qvSub');
  s.textContent = '';
  if (sub === 'end') s.appendChild(qEl('b', 'qend', 'הזמן נגמר, תודה!'));
  else if (sub === 'start') s.textContent = 'לוחצים "' + Q_NEXT_LABEL + '" כדי להתחיל';
  else if (sub === 'idle') s.textContent = 'מי מצביע? לוחצים על השמות בצד';
  else if (sub) {
    s.appendChild(document.createTextNode('נשארו '));
    s.appendChild(qEl('b', '', sub.slice(5)));
  }
  qDrawNext();
}

tool('queue', {
  tick: qTick,
  shown: qTick,
  draw: function () {
    drawQueue();
    grDraw();
  },
  side: qSideIfDue,
  bar: [['qNext', '▶ הבא'], ['qRand', '🎲']]
});

$('qNames').addEventListener('click', function (e) {
  var b = e.target instanceof Element ? e.target.closest('button[data-i]') : null;
  var l = lCur();
  if (!b || !l) return;
  var p = l.items[Number(b.dataset.i)];
  if (!p || p.id !== b.dataset.p) return;
  // A pupil sharing an earlier pupil's id gets one of its own, so that it is queued alone.
  if (C.byId(l.items, p.id) !== p) {
    p.id = C.uid();
    save();
  }
  if (Q.now === p.id) return;
  var k = Q.q.indexOf(p.id);
  if (k >= 0) Q.q.splice(k, 1);
  else Q.q.push(p.id);
  qRedraw();
});

$('qList').addEventListener('click', function (e) {
  var b = e.target instanceof Element ? e.target.closest('button[data-act]') : null;
  if (!b) return;
  var k = Number(b.dataset.k);
  if (Q.q[k] !== b.dataset.p) return;
  if (b.dataset.act === 'out') Q.q.splice(k, 1);
  else if (k > 0) Q.q.splice(k - 1, 2, Q.q[k], Q.q[k - 1]);
  qRedraw();
});

$('qNext').addEventListener('click', function () { qNext(false); });
$('qRand').addEventListener('click', function () { qNext(true); });
$('qClear').addEventListener('click', function () {
  Q.q = [];
  Q.now = null;
  qRedraw();
});
$('qCounts').addEventListener('click', function () {
  Q.counts = new Map();
  Q.day = C.ymd(new Date());
  drawQueueSide();
  Base.toast('הספירה של היום אופסה.');
});
