// ===== Lesson plan: editor and runner =====
// The run, never stored. `len` is the running segment's length in seconds as it was when the
// segment started: an edit of its minutes takes effect when it next starts, so the time left,
// the fill and the colours always measure against the length actually being counted down.
var P = { run: false, i: 0, end: 0, left: 0, paused: false, len: 0 };

var P_TOO_MANY_PLANS = 'אפשר לשמור עד 60 מהלכי שיעור.';
var P_TOO_MANY_SEGS = 'אפשר עד 40 חלקים במהלך שיעור.';
var P_NO_SEGS = 'קודם מוסיפים חלקים למהלך השיעור.';
var P_NOTHING = 'אין מה להדפיס עדיין.';
var pPdfRuns = false;
// The panel is to be drawn again with the next stage (a run started, moved on or ended).
var pSideDue = false;

// The current plan: the one `plan` names, else the first, else none.
function pPlan() {
  return C.byId(D.plans, D.plan) || D.plans[0] || null;
}

function pSegs() {
  var p = pPlan();
  return p ? p.segs : [];
}

// Seconds left in the running segment.
function pLeft() {
  return P.run && !P.paused ? Math.max(0, (P.end - Date.now()) / 1000) : P.left;
}

// The elapsed share of the running segment, 0 to 1.
function pShare() {
  if (!(P.len > 0)) return 0;
  return Math.min(1, Math.max(0, 1 - pLeft() / P.len));
}

function pRedraw() {
  pSideDue = true;
  render();
}

function pSideIfDue() {
  if (!pSideDue) return;
  pSideDue = false;
  drawPlanSide();
}

function pStartSeg(k) {
  var segs = pSegs();
  if (k >= segs.length) {
    pStop(true);
    return;
  }
  P.i = k;
  P.len = segs[k].min * 60;
  P.left = P.len;
  P.end = Date.now() + P.left * 1000;
  P.run = true;
  P.paused = false;
  pRedraw();
}

function pGo() {
  if (!pSegs().length) {
    Base.toast(P_NO_SEGS, null, true);
    return;
  }
  ac();
  if (!P.run) {
    pStartSeg(0);
    return;
  }
  if (P.paused) {
    P.end = Date.now() + P.left * 1000;
    P.paused = false;
  } else {
    P.left = pLeft();
    P.paused = true;
  }
  pRedraw();
}

function pStop(finished) {
  P.run = false;
  P.paused = false;
  P.left = 0;
  if (finished === true) {
    bell(S().bell, 3);
    showWarn('✓ השיעור הסתיים');
  }
  pRedraw();
}

// The next segment, with its sound, or the end of the lesson.
function pNext(sound) {
  if (P.i + 1 < pSegs().length) {
    sound();
    pStartSeg(P.i + 1);
  } else {
    pStop(true);
  }
}

function pTick() {
  if (!P.run || P.paused) return;
  // The stored document replaces the page's at start-up; a run whose segment went with it
  // ends quietly.
  if (P.i >= pSegs().length) {
    pStop(false);
    return;
  }
  acAhead(pLeft());
  if (pLeft() <= 0) pNext(function () { bell(S().bell, 1); });
}

function pSkip() {
  if (P.run) pNext(ding);
}

tool('plan', {
  tick: pTick,
  draw: drawPlan,
  side: pSideIfDue,
  bar: [['pGo', ['⏸', '▶']], ['pSkip', '⏭']],
  runs: function () { return !!(P.run && !P.paused); }
});

// ----- The stage view -----

function drawPlan() {
  var p = pPlan();
  setStyle('pvDig', '--dc', digColor());
  if (!p) {
    setText('pvStep', '');
    setText('pvName', 'אין מהלך שיעור');
    setText('pvDig', '00:00');
    setClass('pvDig', 'dig');
    pStrip([]);
    setText('pvNext', '');
    return;
  }
  var segs = p.segs;
  var at = P.run ? Math.min(P.i, segs.length - 1) : 0;
  var shown = segs[at] || null;
  var step = '';
  if (segs.length && P.run) step = 'חלק ' + (at + 1) + ' מתוך ' + segs.length + (P.paused ? ' · ⏸ בהשהיה' : '');
  else if (segs.length) step = p.name + ' · ' + C.nice(C.planTotal(p)) + ' דקות';
  setText('pvStep', step);
  setText('pvName', shown ? shown.name : 'מוסיפים חלקים בצד');

  var l = P.run ? pLeft() : shown ? shown.min * 60 : 0;
  // Rounded up, but within a millisecond of a whole second it is that second: a full
  // five-minute segment reads 05:00, never 05:01.
  setText('pvDig', C.fmt(Math.max(0, Math.ceil(l - 0.001))));
  var look = 'dig';
  if (P.run && l <= 60) look = 'dig end';
  else if (P.run && l * 5 <= P.len) look = 'dig warn';
  setClass('pvDig', look);

  pStrip(segs);

  var after = shown ? segs[at + 1] : null;
  var next = $('pvNext');
  if (after) {
    var html = 'הבא: <b>' + esc(after.name) + '</b> (' + C.nice(after.min) + ' דק׳)';
    if (next.innerHTML !== html) next.innerHTML = html;
  } else {
    setText(next, shown ? 'החלק האחרון' : '');
  }
}

// One block per segment, as wide as its minutes; done ones filled, the running one filling.
function pStrip(segs) {
  var strip = $('pvSegs');
  while (strip.children.length > segs.length) strip.lastChild.remove();
  while (strip.children.length < segs.length) strip.appendChild(document.createElement('i')).appendChild(document.createElement('b'));
  var share = pShare();
  for (var k = 0; k < segs.length; k++) {
    var el = strip.children[k];
    setStyle(el, 'flex-grow', String(segs[k].min));
    setClass(el, P.run && k < P.i ? 'done' : P.run && k === P.i ? 'cur' : '');
    setFill(el.firstChild, P.run && k === P.i ? share : 0);
  }
}

// ----- The panel -----

function drawPlanSide() {
  var p = pPlan();
  var sel = $('pSel');
  while (sel.options.length > D.plans.length) sel.lastChild.remove();
  while (sel.options.length < D.plans.length) sel.appendChild(document.createElement('option'));
  D.plans.forEach(function (q, k) {
    var o = sel.options[k];
    if (o.value !== q.id) o.value = q.id;
    setText(o, q.name);
    if (o.selected !== (q === p)) o.selected = q === p;
  });
  // A field being typed in keeps what is typed; it is filled from the data once left.
  var name = $('pName');
  if (document.activeElement !== name) name.value = p ? p.name : '';
  pRows(p ? p.segs : []);
  setText('pTot', p ? 'סה״כ ' + C.nice(C.planTotal(p)) + ' דקות' : '');
  setText('pGo', !P.run ? '▶ התחלת השיעור' : P.paused ? '▶ המשך' : '⏸ השהיה');
}

function pRowButton(text, label, act) {
  var b = document.createElement('button');
  b.type = 'button';
  b.className = 'ib';
  b.textContent = text;
  b.title = label;
  b.setAttribute('aria-label', label);
  b.setAttribute('data-act', act);
  return b;
}

function pNewRow() {
  var row = document.createElement('div');
  row.className = 'sg';
  var name = document.createElement('input');
  name.type = 'text';
  name.maxLength = 60;
  name.autocomplete = 'off';
  name.setAttribute('aria-label', 'שם החלק');
  name.setAttribute('data-f', 'name');
  var min = document.createElement('input');
  min.type = 'number';
  min.min = '0.5';
  min.max = '240';
  min.step = '0.5';
  min.title = 'דקות';
  min.setAttribute('aria-label', 'דקות');
  min.setAttribute('data-f', 'min');
  row.append(document.createElement('b'), name, min, pRowButton('↑', 'למעלה', 'up'), pRowButton('×', 'מחיקה', 'del'));
  return row;
}

// The rows are kept and refilled from the data rather than made anew, so the focus stays
// where the user put it; a field with the focus keeps what is being typed into it.
function pRows(segs) {
  var box = $('pSegs');
  while (box.children.length > segs.length) box.lastChild.remove();
  while (box.children.length < segs.length) box.appendChild(pNewRow());
  for (var k = 0; k < segs.length; k++) {
    var row = box.children[k];
    var f = row.children;
    row.setAttribute('data-i', String(k));
    setClass(row, P.run && k === P.i ? 'sg cur' : 'sg');
    setText(f[0], k + 1);
    if (document.activeElement !== f[1]) f[1].value = segs[k].name;
    if (document.activeElement !== f[2]) f[2].value = String(segs[k].min);
    f[3].disabled = k === 0;
  }
}

function pEdited(now) {
  save(now);
  drawPlanSide();
  render();
}

// Appends a plan and makes it current, unless the plans are at their limit.
function pAddPlan(p) {
  if (D.plans.length >= C.MAXPLANS) {
    Base.toast(P_TOO_MANY_PLANS, null, true);
    return false;
  }
  D.plans.push(p);
  D.plan = p.id;
  return true;
}

// The plan, index and segment of the row an element stands in, or null.
function pRowOf(el) {
  var row = el instanceof Element ? el.closest('.sg') : null;
  var p = pPlan();
  var k = row ? Number(row.getAttribute('data-i')) : -1;
  return p && p.segs[k] ? { p: p, k: k, s: p.segs[k] } : null;
}

// Takes a committed segment field into the data; the field then shows what was stored.
function pCommit(el) {
  var at = pRowOf(el);
  var f = el.getAttribute('data-f');
  // A row taken away while its field had the focus is no longer the segment it showed.
  if (!at || !f || !el.isConnected) return;
  var v;
  if (f === 'name') {
    v = C.clean(el.value) || 'חלק';
  } else {
    // A text the number field cannot read leaves its value empty: it is no number, not 0.
    v = el.validity.badInput ? 5 : C.num(el.value, 0.5, 240, 5);
  }
  el.value = String(v);
  if (at.s[f] === v) return;
  at.s[f] = v;
  pEdited(false);
}

function pMoveUp(at) {
  var segs = at.p.segs;
  var k = at.k;
  var s = segs[k];
  segs[k] = segs[k - 1];
  segs[k - 1] = s;
  // The running segment runs on wherever it now stands.
  if (P.run && P.i === k) P.i = k - 1;
  else if (P.run && P.i === k - 1) P.i = k;
  pEdited(false);
  var row = $('pSegs').children[k - 1];
  row.children[k - 1 > 0 ? 3 : 1].focus();
}

function pRemove(at) {
  if (P.run) pStop(false);
  at.p.segs.splice(at.k, 1);
  pEdited(false);
  if (!$('pSegs').children[at.k]) $('pAdd').focus();
}

function pPrintable() {
  var p = pPlan();
  if (!p || !p.segs.length) {
    Base.toast(P_NOTHING, null, true);
    return null;
  }
  return p;
}

$('pSegs').addEventListener('change', function (e) { pCommit(e.target); });
$('pSegs').addEventListener('focusout', function (e) {
  if (e.target.matches('input')) pCommit(e.target);
});
$('pSegs').addEventListener('keydown', function (e) {
  if (e.key === 'Enter' && e.target.matches('input')) pCommit(e.target);
});
$('pSegs').addEventListener('click', function (e) {
  var b = e.target instanceof Element ? e.target.closest('button[data-act]') : null;
  var at = pRowOf(b);
  if (!at) return;
  if (b.getAttribute('data-act') === 'del') pRemove(at);
  else if (at.k > 0) pMoveUp(at);
});

$('pSel').addEventListener('change', function () {
  // Read before stopping: the redraw of a stop puts the selection back on the running plan.
  var id = this.value;
  if (P.run) pStop(false);
  D.plan = id;
  pEdited(false);
});

$('pName').addEventListener('input', function () {
  var p = pPlan();
  if (!p) return;
  p.name = C.clean(this.value) || 'מהלך שיעור';
  save();
  var o = $('pSel').options[D.plans.indexOf(p)];
  if (o) setText(o, p.name);
  render();
});

$('pAdd').addEventListener('click', function () {
  var p = pPlan();
  if (p && p.segs.length >= C.MAXSEGS) {
    Base.toast(P_TOO_MANY_SEGS, null, true);
    return;
  }
  if (!p) {
    p = C.plan({ name: 'מהלך שיעור' });
    if (!pAddPlan(p)) return;
  }
  p.segs.push(C.seg({ name: 'חלק ' + (p.segs.length + 1), min: 5 }));
  pEdited(false);
  var field = $('pSegs').lastChild.children[1];
  field.focus();
  field.select();
});

$('pNew').addEventListener('click', function () {
  var p = C.plan({ name: 'מהלך שיעור חדש', segs: [{ name: 'פתיחה', min: 5 }] });
  if (D.plans.length >= C.MAXPLANS) {
    Base.toast(P_TOO_MANY_PLANS, null, true);
    return;
  }
  if (P.run) pStop(false);
  pAddPlan(p);
  pEdited(true);
  $('pName').focus();
  $('pName').select();
});

$('pDup').addEventListener('click', function () {
  var p = pPlan();
  if (!p) return;
  var copy = C.plan({
    name: p.name + ' (עותק)',
    segs: p.segs.map(function (s) { return { name: s.name, min: s.min }; })
  });
  // A running plan goes on, now on the copy, which has the same segments.
  if (pAddPlan(copy)) pEdited(true);
});

$('pDel').addEventListener('click', function () {
  var p = pPlan();
  if (!p) return;
  Base.ask('למחוק את "' + p.name + '"?', 'מהלך השיעור יימחק מהתוכנה.', '🗑 מחיקה', function () {
    // The plan that was asked about, not every plan that shares its id.
    var at = D.plans.indexOf(p);
    if (at < 0) return;
    if (P.run) pStop(false);
    D.plans.splice(at, 1);
    D.plan = D.plans.length ? D.plans[0].id : '';
    pEdited(true);
  });
});

$('pGo').addEventListener('click', pGo);
$('pSkip').addEventListener('click', pSkip);
$('pStop').addEventListener('click', function () {
  if (P.run) pStop(false);
});

$('pPrint').addEventListener('click', function () {
  var p = pPrintable();
  if (!p) return;
  Base.api('/api/print', { data: { plan: p }, parts: [] }).then(function () {
    Base.toast('נפתח חלון ההדפסה.');
  }, function (e) {
    Base.toast(e.message, null, true);
  });
});

$('pPdf').addEventListener('click', function () {
  // The veil takes no clicks, but a key on the focused button would start a second export.
  if (pPdfRuns) return;
  var p = pPrintable();
  if (!p) return;
  pPdfRuns = true;
  Base.busy('שומרים קובץ PDF...');
  Base.api('/api/pdf', { name: p.name, data: { plan: p }, parts: [] }).then(function (r) {
    Base.toast('הקובץ נשמר: ' + (r && typeof r.path === 'string' ? r.path : ''));
  }, function (e) {
    Base.toast(e.message, null, true);
  }).then(function () {
    pPdfRuns = false;
    Base.busy('');
  });
});
