// ===== What runs, kept through a reload and a restart =====
// The countdown, the stopwatch, the noise light, the plan run, the speaking queue and its groups are
// written as the host's draft document when they change (after a short pause, and at once when
// the page goes away) and taken back when the page starts. Only times that are fixed while
// something runs are kept (ends and starts, not what is left), so the snapshot changes on the
// teacher's actions and on ends, never with the ticks.
//
// The draft is one per program. Of several windows, the one holding the run lock owns it: it
// takes the draft back and writes it; the others run their tools for themselves, unsaved, and
// one of them becomes the owner when the owner goes away. So a second window never starts a
// copy of the first one's countdown, and never rings its end a second time.

// `looked`: the snapshot in `key` is still what it would be now. It holds fixed instants only,
// so it can change only with something asking for a draw, a user's action or a tool's tick that
// moves its state on (rNote); a tick after none of these takes no snapshot.
var R = {
  owner: false, loaded: false, ready: false, draft: null, grantedLate: false,
  key: '', sent: '', posting: false, due: 0, looked: false
};
var R_LOCK = 'tikora-run';
var R_SESSION = 'tikora-run-draft';
var R_PAUSE_MS = 500;
var R_MAX_LAPS = 1000;
var R_MAX_QUEUE = 500;

// A number of a draft: finite and within bounds, else `def`.
function rNum(v, lo, hi, def) {
  return typeof v === 'number' && isFinite(v) ? Math.min(hi, Math.max(lo, v)) : def;
}

function rId(v) {
  return typeof v === 'string' && v.length <= 200 ? v : null;
}

function rSnap() {
  var plan = pPlan();
  return {
    v: 1,
    timer: { total: T.total, chosen: T.chosen, left: T.left, end: T.end, run: T.run, done: T.done, w5: T.w5, w1: T.w1 },
    watch: { acc: W.acc, start: W.start, run: W.run, laps: W.laps },
    noise: N.on || N.asking,
    talk: N.talk,
    plan: P.run && plan ? { id: plan.id, i: P.i, end: P.end, left: P.left, paused: P.paused, len: P.len } : null,
    queue: {
      list: D.cur, q: Q.q, now: Q.now, since: Q.since, warned: Q.warned, day: Q.day,
      counts: Array.from(Q.counts)
    },
    groups: { list: D.cur, n: G.n, by: G.by, g: G.g }
  };
}

// Something of this window's own runs or has been counted: a draft is not taken over it.
function rBusy() {
  return T.run || T.done || T.left !== T.total || W.run || W.acc > 0 || W.laps.length > 0 || N.on || N.asking ||
    P.run || Q.q.length > 0 || Q.now !== null || Q.counts.size > 0 || G.g !== null ||
    N.talk !== null;
}

// A countdown that ended while no window was open shows as ended, without its sound: the
// class heard nothing at the time, and a bell long after would only startle.
function rTimer(t, now) {
  var total = rNum(t.total, 1, 36000, 0);
  if (!total) return;
  T.total = total;
  T.chosen = rNum(t.chosen, 1, 36000, T.chosen || total);
  T.left = rNum(t.left, 0, total, total);
  T.w5 = t.w5 === true;
  T.w1 = t.w1 === true;
  T.done = t.done === true;
  T.run = false;
  var end = rNum(t.end, 0, now + total * 1000, 0);
  if (t.run === true && end > now) {
    T.end = end;
    T.run = true;
  } else if (t.run === true) {
    T.done = true;
  }
  if (T.done) {
    T.left = 0;
    T.w5 = true;
    T.w1 = true;
  }
}

function rWatch(w, now) {
  var laps = Array.isArray(w.laps) ? w.laps.slice(0, R_MAX_LAPS) : [];
  var run = w.run === true;
  W = {
    acc: rNum(w.acc, 0, 1e12, 0),
    start: run ? rNum(w.start, 0, now, now) : 0,
    run: run,
    laps: laps.filter(function (l) { return l && rNum(l.t, 0, 1e12, -1) >= 0; }).map(function (l) {
      return { t: l.t, d: rNum(l.d, 0, 1e12, 0) };
    })
  };
}

// A running plan goes on at the segment it has reached by now; segments that ended while
// closed are passed quietly, and a lesson that ended meanwhile is over.
function rPlan(p, now) {
  var plan = pPlan();
  if (!plan || rId(p.id) !== plan.id) return;
  var segs = plan.segs;
  var i = rNum(p.i, 0, segs.length, segs.length);
  if (i !== Math.floor(i) || i >= segs.length) return;
  P.i = i;
  P.len = rNum(p.len, 0, 14400, segs[i].min * 60);
  P.left = rNum(p.left, 0, P.len, P.len);
  P.paused = p.paused === true;
  P.end = rNum(p.end, 0, now + P.len * 1000, now);
  P.run = true;
  if (P.paused) return;
  while (P.end <= now) {
    if (P.i + 1 >= segs.length) {
      P.run = false;
      P.left = 0;
      return;
    }
    P.i++;
    P.len = segs[P.i].min * 60;
    P.end += P.len * 1000;
  }
}

// The queue comes back for the list it was made on; today's turns only on the same local day.
function rQueue(q) {
  var counts = new Map();
  (Array.isArray(q.counts) ? q.counts.slice(0, 5000) : []).forEach(function (c) {
    var n = Array.isArray(c) ? rNum(c[1], 0, 1e6, 0) : 0;
    if (n > 0 && rId(c[0]) !== null) counts.set(c[0], Math.floor(n));
  });
  Q.day = typeof q.day === 'string' ? q.day : '';
  Q.counts = counts;
  qDay();
  if (rId(q.list) !== D.cur) return;
  Q.q = (Array.isArray(q.q) ? q.q.slice(0, R_MAX_QUEUE) : []).filter(function (id) { return rId(id) !== null; });
  Q.now = rId(q.now);
  Q.since = rNum(q.since, 0, Date.now(), Date.now());
  Q.warned = q.warned === true;
  qPrune();
}

// The groups come back for the list they were made of, without those who have left it.
function rGroups(g) {
  var n = rNum(g.n, C.GROUPS_MIN, C.GROUPS_MAX, G.n);
  G.n = Math.floor(n);
  G.by = g.by === 'size' ? 'size' : 'count';
  if (rId(g.list) !== D.cur || !Array.isArray(g.g)) return;
  G.g = g.g.slice(0, C.MAXN).map(function (group) {
    return (Array.isArray(group) ? group.slice(0, C.MAXN) : []).filter(function (id) { return rId(id) !== null; });
  });
  grPrune();
}

function rRestore(d) {
  if (!d || typeof d !== 'object' || d.v !== 1) return;
  var now = Date.now();
  [[d.timer, rTimer], [d.watch, rWatch], [d.plan, rPlan], [d.queue, rQueue], [d.groups, rGroups]].forEach(function (part) {
    if (part[0] && typeof part[0] === 'object') safe(function () { part[1](part[0], now); });
  });
  // The level's thresholds were set when it was chosen; the sliders may have moved them since.
  if (Number.isInteger(d.talk) && N_TALK[d.talk]) N.talk = d.talk;
  // The duration fields keep the stored duration, as they did while the countdown ran.
  drawLaps();
  drawQueueSide();
  drawPlanSide();
  render();
  // Asked again only for a light that was on; the browser remembers a permission it was given.
  if (d.noise === true) nStart();
}

// The draft as written, with the time of writing: of the host's copy and this tab's own, the
// newer one is taken back.
function rStamped(text) {
  var d = JSON.parse(text);
  d.at = Date.now();
  return d;
}

// A reload's page may ask the host for the draft before the old page's last write has reached
// it; this tab keeps that write for itself as well, at once.
function rKeep(d) {
  try { sessionStorage.setItem(R_SESSION, JSON.stringify(d)); } catch (e) { /* storage off or full */ }
}

function rKept() {
  try {
    var d = JSON.parse(sessionStorage.getItem(R_SESSION) || 'null');
    return d && typeof d === 'object' && typeof d.at === 'number' ? d : null;
  } catch (e) {
    return null;
  }
}

// The newer of the host's draft and this tab's. A stored draft without a time was not written
// by a window of this kind, which stamps every one: it stands as it is.
function rNewer(host, kept) {
  if (!kept) return host;
  if (host === null || host === undefined) return kept;
  var hostAt = typeof host === 'object' && typeof host.at === 'number' ? host.at : Infinity;
  return kept.at > hostAt ? kept : host;
}

function rPost(leaving) {
  var text = R.key;
  var body = rStamped(text);
  if (leaving) rKeep(body);
  R.posting = true;
  Base.api('/api/draft', body, leaving && text.length <= KEEPALIVE_MAX).then(function () {
    R.sent = text;
  }, function (e) {
    console.error(e);
  }).then(function () {
    R.posting = false;
    if (R.key !== R.sent && !R.due) R.due = Date.now() + R_PAUSE_MS;
  });
}

// What the draft holds may have changed: the next tick looks.
function rNote() {
  R.looked = false;
}

function rLook() {
  R.looked = true;
  if (COUNTS) COUNTS.snaps = (COUNTS.snaps || 0) + 1;
  return JSON.stringify(rSnap());
}

// From the loop: notes a change, and writes it once things have been still for a moment.
function rTick() {
  if (!R.ready) return;
  var key = R.looked ? R.key : rLook();
  if (key !== R.key) {
    R.key = key;
    R.due = Date.now() + R_PAUSE_MS;
  }
  if (R.due && Date.now() >= R.due && !R.posting) {
    R.due = 0;
    if (R.key !== R.sent) rPost(false);
  }
}

function rLeave() {
  if (!R.ready) return;
  R.key = rLook();
  R.due = 0;
  if (R.key !== R.sent) rPost(true);
}

// Starts owning the draft once both the lock and the stored state are here. An owner that
// took over from a window that closed reads the draft afresh: the one read at start is old.
function rBegin() {
  if (!R.owner || !R.loaded || R.ready) return;
  var adopt = function (stored) {
    var d = rNewer(stored, rKept());
    if (!rBusy()) rRestore(d);
    R.ready = true;
    R.key = rLook();
    // What this tab kept may not have reached the host yet: it is written again.
    R.sent = R.grantedLate || d !== stored ? '' : R.key;
    if (R.sent !== R.key) R.due = Date.now() + R_PAUSE_MS;
  };
  if (!R.grantedLate) {
    adopt(R.draft);
    return;
  }
  Base.api('/api/state').then(function (st) { adopt(st && st.draft); }, function () { adopt(null); });
}

// From the page's start-up, with the request for the stored state.
function rBoot(stateRequest) {
  var locks = navigator.locks;
  if (locks && typeof locks.request === 'function') {
    // Held as long as the page lives; the browser lets go of it when the page goes away.
    locks.request(R_LOCK, function () {
      R.owner = true;
      R.grantedLate = R.loaded;
      rBegin();
      return new Promise(function () {});
    }).catch(function (e) { console.error(e); });
  } else {
    R.owner = true;
  }
  stateRequest.then(function (st) {
    R.draft = st ? st.draft : null;
    R.loaded = true;
    rBegin();
  }, function () {});
}

window.addEventListener('pagehide', rLeave);
['click', 'input', 'change', 'keydown'].forEach(function (type) { document.addEventListener(type, rNote, true); });
document.addEventListener('visibilitychange', function () {
  if (document.visibilityState === 'hidden') rLeave();
});
