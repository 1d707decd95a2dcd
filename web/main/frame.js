// Main page frame: the data document and its saving, the six modes, the stage and its loop.
//
// The page script is one file per tool under web/main/, joined in the order that
// cmake/embed.cmake lists into one strict-mode function, so every file shares this scope.
// Each file's top-level code runs once at load (records, wiring, chips); boot(), at the very end
// of the page, starts everything.
//
// Each mode's tool registers one object with tool(): tick(now) moves its state on and draws
// nothing, shown(now) likewise when its mode is chosen; draw() draws its stage view; its other
// parts are its panel (side), the full-screen bar (bar, runs) and the corner (corner). The loop
// runs every tool's tick and then draws the stage, the corner, the bar and the shown tool's
// panel. Anything else that changes what shows asks with render(), and all the asks of one
// event turn make one draw, of every tool's panel as well.
//
// Shared helpers any tool may call: $, C, esc, S, save, render, setMode, showWarn, digColor,
// plural, all, safe, the write-when-changed setters setText, setClass, setHidden, setStyle,
// setFill,
// and the sounds. Reach the document through D or S() at the moment of use and keep no
// reference to it: it is replaced once, when the stored one arrives. Top-level names are shared
// by all the files: begin a file's own helpers with its tool's letter (t, c, w, n, q, l, p, s).

var $ = Base.$;
var C = Core;
var esc = Core.esc;

var ABOUT = 'טיקורה: טיימר גדול למבחן, להפסקה או לכל משימה, שעון עם התאריך העברי, סטופר, רמזור רעש שמראה לכיתה מתי יש יותר מדי רעש, תור מסודר לדיבור, ומהלך שיעור שמתחלף לבד. הכל מוצג בגדול על המסך או על המקרן.';
var SAVE_FAILED = 'השמירה לא הצליחה: ';
var LOAD_FAILED = 'לא הצלחנו לקרוא את המידע השמור, ולכן השינויים לא נשמרים.';
var MODES = ['timer', 'clock', 'watch', 'noise', 'queue', 'plan'];
// The body size a keepalive request may carry while the page goes away.
var KEEPALIVE_MAX = 65536;

var D = C.blank();
var MODE = 'timer';
var saveT = 0;
var warnT = 0;

// Saving state. The defaults must never overwrite the stored document, so nothing is posted
// before /api/state has answered; posts are not ordered by the host, so one is in flight at a
// time and a save asked meanwhile is sent, with the document of that moment, when it settles.
// `base` is a copy of the document as stored at revision `rev`; what D has beyond it is this
// window's own change, carried over when another window stored a newer document meanwhile.
// `lost`: a save met no host, to be sent again once it answers; `told`: what the toast says
// after the next save goes through.
var SV = {
  loaded: false, stateP: null, waiting: false, posting: false, dirty: false,
  base: null, rev: '', lost: false, told: '', stale: 0, recheck: false
};
// Every window of this browser profile hears the others' saves.
var CHANNEL = typeof BroadcastChannel === 'function' ? new BroadcastChannel('tikora-data') : null;
var CHANGED_ELSEWHERE = 'המידע השתנה בחלון אחר. השינוי שלכם נוסף ונשמר.';
var HOST_BACK = 'התוכנה הופעלה מחדש. השינויים שלכם נשמרו.';
// A window that keeps meeting newer documents stops retrying and says so.
var STALE_MAX = 5;

function S() {
  return D.set;
}

function plural(n, one, many) {
  return n === 1 ? one : n + ' ' + many;
}

var DIG_COLORS = { white: '#ffffff', gold: '#f7d06c', green: '#7ee2a8', sky: '#9fd8ff' };

function digColor() {
  var d = S().digits;
  return DIG_COLORS.hasOwnProperty(d) ? DIG_COLORS[d] : '#fff';
}

// Runs one step of the page on its own (with `arg`, if given), so a failing tool cannot stop
// the others.
function safe(fn, arg) {
  try {
    fn(arg);
  } catch (e) {
    console.error(e);
  }
}

// ===== Writing to the page only what changed (ten draws a second, screen readers listening) =====

function elOf(x) {
  return typeof x === 'string' ? $(x) : x;
}

function setText(x, text) {
  var e = elOf(x);
  var s = String(text);
  if (e.textContent !== s) e.textContent = s;
}

function setClass(x, cls) {
  var e = elOf(x);
  if (e.className !== cls) e.className = cls;
}

function setHidden(x, hidden) {
  var e = elOf(x);
  if (e.hidden !== !!hidden) e.hidden = !!hidden;
}

// A style property or custom property (name beginning with --). Compared with the value last
// written, since the browser reads some values back in another form (10.00% as 10%).
var styleSet = new WeakMap();
function setStyle(x, name, value) {
  var e = elOf(x);
  var had = styleSet.get(e) || {};
  if (had[name] === value) return;
  had[name] = value;
  styleSet.set(e, had);
  e.style.setProperty(name, value);
}

// A bar's fill, 0 to 1 of its width. The fill is the bar's full width on a layer of its own,
// shown at its share through the custom property --fill (scaleX or a pair of opposite
// translations in the styles), so moving it costs neither layout nor paint; the share is
// rounded to a pixel and written only when that pixel changes. The width comes from a
// ResizeObserver, so nothing is measured while drawing; until it reports, a thousandth.
var fillWidth = new WeakMap();
var fillSizes = typeof ResizeObserver === 'function' ? new ResizeObserver(function (list) {
  list.forEach(function (r) { fillWidth.set(r.target, r.contentRect.width); });
}) : null;

// The pixel and width each fill was last written at, so a tick that moves it by less than a
// pixel builds nothing.
var fillAt = new WeakMap();

function setFill(x, share) {
  var e = elOf(x);
  if (fillSizes && !fillWidth.has(e)) {
    fillWidth.set(e, 0);
    fillSizes.observe(e);
  }
  var w = fillWidth.get(e) || 1000;
  var s = Math.min(1, Math.max(0, Number(share) || 0));
  var px = Math.round(s * w);
  var at = fillAt.get(e);
  if (at && at.px === px && at.w === w) return;
  fillAt.set(e, { px: px, w: w });
  setStyle(e, '--fill', String(+(px / w).toFixed(5)));
}

// ===== Saving =====

function save(now) {
  clearTimeout(saveT);
  saveT = 0;
  if (now) flush(false);
  else saveT = setTimeout(function () { flush(false); }, 400);
}

function saveFailed(e) {
  Base.toast(SAVE_FAILED + (e && e.message ? e.message : ''), null, true);
}

function copyDoc(d) {
  return JSON.parse(JSON.stringify(d));
}

// Posts the document now. `leaving`: the page is being hidden or unloaded, so the request must
// outlive it (keepalive, when the body fits its limit).
function flush(leaving) {
  clearTimeout(saveT);
  saveT = 0;
  if (!SV.loaded) {
    SV.waiting = true;
    if (!SV.stateP) loadState(Base.state(), true);
    return;
  }
  if (SV.posting && !leaving) {
    SV.dirty = true;
    return;
  }
  var text = JSON.stringify(D);
  var sent = JSON.parse(text);
  // A window going away while its own save is on the way sends its newer document after it.
  var from = leaving && SV.posting ? '' : SV.rev;
  var keep = leaving && new TextEncoder().encode(text).length <= KEEPALIVE_MAX;
  SV.posting = true;
  SV.dirty = false;
  Base.request('/api/data', D, { keep: keep, rev: from }).then(function (r) {
    SV.base = sent;
    SV.rev = r.rev;
    SV.stale = 0;
    if (CHANNEL) CHANNEL.postMessage({ rev: r.rev, from: from, doc: text });
    // The alive ping or another call may have met the new host first: the save still tells it.
    // What else is to be told waits for the save that carries the latest document.
    var back = Base.tookRestart();
    var told = r.renewed || back || SV.lost ? HOST_BACK : SV.dirty ? '' : SV.told;
    SV.lost = false;
    if (!SV.dirty) SV.told = '';
    if (told) Base.toast(told);
    return true;
  }, function (e) {
    if (e.status === 409 && ++SV.stale <= STALE_MAX) return refetch(CHANGED_ELSEWHERE);
    SV.stale = 0;
    // What was to be told after this save did not happen.
    if (!SV.dirty) SV.told = '';
    if (e.status === 0) SV.lost = true;
    saveFailed(e);
    return false;
  }).then(function () {
    SV.posting = false;
    if (SV.dirty) flush(false);
    else if (SV.recheck) refetch('');
  });
}

// A refused save: the newer document is fetched, this window's change carried over to it, and
// the whole saved again.
function refetch(told) {
  SV.recheck = false;
  return Base.state().then(function (st) {
    if (st.rev === SV.rev || !adopt(st.data, st.rev)) return;
    if (!told) save();
    else if (SV.posting) {
      SV.told = SV.told || told;
      SV.dirty = true;
    }
  }, function (e) {
    if (told) saveFailed(e);
  });
}

// The field being typed in, to put back as it was after a redraw.
function keepTyped() {
  var e = document.activeElement;
  if (!e || !/^(INPUT|TEXTAREA)$/.test(e.tagName) || !('value' in e)) return function () {};
  var value = e.value;
  var from = e.selectionStart;
  var to = e.selectionEnd;
  return function () {
    if (e.value !== value) e.value = value;
    if (document.activeElement !== e) e.focus();
    try { e.setSelectionRange(from, to); } catch (err) { /* not a text field */ }
  };
}

// Takes a document another window stored (at revision rev) in place of D, keeping this
// window's unsaved change on top of it. What runs keeps running: only the data is replaced.
// True when this window had a change of its own, now to be saved again.
function adopt(data, rev) {
  var mine = C.docPatch(SV.base || C.blank(), D);
  // A field is being typed in while its text is not stored yet.
  var restore = mine ? keepTyped() : function () {};
  var stored = C.normalize(data);
  SV.base = copyDoc(stored);
  SV.rev = rev;
  D = C.applyPatch(stored, mine);
  all();
  restore();
  return !!mine;
}

// Another window stored a document: one that follows ours directly is taken as it came,
// anything else is asked of the host, the judge of which one is newest.
function heard(msg) {
  if (!SV.loaded || !msg || msg.rev === SV.rev) return;
  if (SV.posting) {
    SV.recheck = true;
    return;
  }
  if (msg.from !== SV.rev || typeof msg.doc !== 'string') refetch('');
  else if (adopt(JSON.parse(msg.doc), msg.rev)) save();
}

// Takes the stored document from a state request; a save asked while it was on its way is
// posted once it has arrived. `retry`: a later attempt after a failed start, whose failure is a
// failed save. Settles once the document is in place (or could not be).
function loadState(request, retry) {
  return SV.stateP = request.then(function (st) {
    return { doc: storedDoc(st), rev: st && st.rev || '' };
  }).then(function (got) {
    SV.stateP = null;
    D = got.doc;
    SV.rev = got.rev;
    SV.loaded = true;
    all();
    SV.base = copyDoc(D);
    if (SV.waiting) {
      SV.waiting = false;
      flush(false);
    }
  }, function (e) {
    SV.stateP = null;
    if (retry && SV.waiting) saveFailed(e);
    else Base.toast(e && e.message, null, true);
    SV.waiting = false;
  });
}

// The stored document of a state reply, normalised. A document the page cannot take must
// never be replaced by the defaults, so it stays unloaded and every save says so.
function storedDoc(st) {
  try {
    return C.normalize(st && st.data);
  } catch (e) {
    console.error(e);
    throw new Error(LOAD_FAILED);
  }
}

// The host answers again after it was gone: what could not be saved meanwhile goes now.
function hostBack() {
  if (SV.lost || saveT) flush(false);
}

// A pending or queued save goes out at once when the page is hidden or goes away.
function leave() {
  if (saveT || SV.dirty) flush(true);
}

// ===== Modes, the tools and the stage =====

// The tool of each mode, as registered by its file.
var TOOLS = {};
// A draw asked for and not yet made.
var drawDue = false;
// Counts of ticks, draws and full-screen bar writes, kept only where a test page provides the
// object (window.tikoraDrawCounts) before the script runs.
var COUNTS = window.tikoraDrawCounts || null;

function tool(mode, t) {
  TOOLS[mode] = t;
  return t;
}

function eachTool(fn) {
  MODES.forEach(function (m) { fn(TOOLS[m]); });
}

// Asks for the stage to be drawn; every ask before the draw is made shares it.
function render() {
  rNote();
  if (drawDue) return;
  drawDue = true;
  queueMicrotask(function () { if (drawDue) draw(); });
}

// The one draw: the current tool's view, the panels, the corner and the bar. A tick's draw
// (`tick`) with nothing asked draws only the shown tool's panel: the hidden ones change only
// on what asks for a draw.
function draw(tick) {
  var panels = !tick || drawDue;
  drawDue = false;
  if (COUNTS) COUNTS.draws++;
  safe(TOOLS[MODE].draw);
  safe(fitStage);
  if (panels) eachTool(function (t) { if (t.side) safe(t.side); });
  else if (TOOLS[MODE].side) safe(TOOLS[MODE].side);
  safe(drawCorner);
  safe(drawFbar);
}

function setMode(m) {
  if (MODES.indexOf(m) < 0) return;
  MODE = m;
  document.querySelectorAll('nav.modes [data-m]').forEach(function (b) {
    b.setAttribute('aria-selected', b.getAttribute('data-m') === m ? 'true' : 'false');
  });
  document.querySelectorAll('.ctl').forEach(function (p) { setHidden(p, p.getAttribute('data-c') !== m); });
  document.querySelectorAll('.view').forEach(function (v) { setHidden(v, v.getAttribute('data-v') !== m); });
  var t = TOOLS[m];
  if (t.shown) safe(function () { t.shown(Date.now()); });
  // The mode chosen is drawn at once, at the clock's present moment; what was asked before in
  // this turn goes with it.
  draw();
}

function showWarn(text) {
  var w = $('warnbox');
  w.textContent = text == null ? '' : String(text);
  // Shown anew, so the pop-in plays again for a new text.
  w.hidden = true;
  void w.offsetWidth;
  w.hidden = false;
  clearTimeout(warnT);
  warnT = setTimeout(function () { w.hidden = true; }, 6000);
}

// Brings the whole page into line with D and the tools' state.
function all() {
  if (!C.byId(D.lists, D.cur) && D.lists.length) D.cur = D.lists[0].id;
  if (!D.plans.length) {
    var p = C.demoPlan();
    D.plans.push(p);
    D.plan = p.id;
  }
  safe(tAll);
  [nSync, syncSet, drawQueueSide, drawPlanSide, drawLaps].forEach(safe);
  render();
}

// ===== The loop =====

function step() {
  var now = Date.now();
  if (COUNTS) COUNTS.ticks++;
  for (var i = 0; i < MODES.length; i++) {
    var t = TOOLS[MODES[i]];
    if (t.tick) safe(t.tick, now);
  }
  draw(true);
  safe(rTick);
}

// ===== Start-up =====

document.querySelector('nav.modes').addEventListener('click', function (e) {
  var b = e.target instanceof Element ? e.target.closest('[data-m]') : null;
  if (b) setMode(b.getAttribute('data-m'));
});
$('fullBtn').addEventListener('click', function () { goFull(true); });
$('aboutBtn').addEventListener('click', function () { Base.showAbout(false); });
$('updTop').addEventListener('click', function () {
  Base.showAbout(false);
  $('updBtn').click();
});
window.addEventListener('pagehide', leave);
document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden') leave();
  // Back in view: the stage is brought up to date at once, not at the next tick.
  else step();
});

// Runs last, after every tool file has wired its controls.
function boot() {
  // A worker's timer keeps its pace while the window is hidden or covered, where the page's
  // own timers are slowed to one wake-up a minute.
  Base.every(100, step);
  all();
  if (CHANNEL) CHANNEL.onmessage = function (e) { heard(e.data); };
  var started = Base.start(ABOUT, { firstRunDone: function () {}, hostBack: hostBack });
  // What ran is taken back onto the stored document, never onto the defaults before it.
  var loaded = loadState(started, false);
  rBoot(loaded.then(function () { return started; }));
}
