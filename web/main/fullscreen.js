// ===== Full screen, its button bar and the corner widgets =====

var idleT = 0;
// The bar's buttons per mode: the panel button each one presses and its label, or the labels
// while the tool runs and while it does not. The first is gold; "exit" follows in every mode.
var FBAR = {
  timer: [['tGo', ['⏸', '▶']], ['tPlus', '＋1'], ['tMinus', '－1'], ['tReset', '↺']],
  watch: [['wGo', ['⏸', '▶']], ['wLap', '🏁'], ['wReset', '↺']],
  noise: [['nGo', ['⏹ כיבוי', '🎤 הפעלה']]],
  queue: [['qNext', '▶ הבא'], ['qRand', '🎲']],
  plan: [['pGo', ['⏸', '▶']], ['pSkip', '⏭']],
  clock: []
};

function isFull() {
  return document.body.classList.contains('full');
}

function fsNow() {
  return document.fullscreenElement || document.webkitFullscreenElement || null;
}

// The browser's full screen follows the layout one request at a time: a request on its way
// (`fsPending`, 'enter' or 'leave') is let finish, then the browser is brought to what the
// layout asks by then, so quick presses end where the last one meant. The browser may refuse
// either way (no user gesture, a policy); the page's layout then stays as asked, inside the
// window.
var fsPending = null;

function fsCall(fn, el, what) {
  if (typeof fn !== 'function') return;
  try {
    var p = fn.call(el);
    if (p && typeof p.then === 'function') {
      fsPending = what;
      p.then(null, function () { if (fsPending === what) fsPending = null; });
    }
  } catch (e) { /* refused */ }
}

function fsFollow() {
  if (fsPending) return;
  var root = document.documentElement;
  if (isFull() && !fsNow()) fsCall(root.requestFullscreen || root.webkitRequestFullscreen, root, 'enter');
  else if (!isFull() && fsNow()) fsCall(document.exitFullscreen || document.webkitExitFullscreen, document, 'leave');
}

function goFull(on) {
  document.body.classList.toggle('full', !!on);
  idle();
  fsFollow();
  render();
}

function fsChange() {
  var asked = fsPending;
  fsPending = null;
  if (!fsNow() && asked !== 'leave' && isFull()) {
    // Left by Escape or the browser's own means: the normal layout comes back.
    document.body.classList.remove('full');
    idle();
    render();
    return;
  }
  fsFollow();
}

function idle() {
  document.body.classList.remove('idle');
  clearTimeout(idleT);
  idleT = 0;
  if (isFull()) idleT = setTimeout(function () { document.body.classList.add('idle'); }, 3500);
}

// Whether the tool behind a panel button runs (the bar's two-label buttons).
function fbRunning(id) {
  if (id === 'tGo') return !!T.run;
  if (id === 'wGo') return !!W.run;
  if (id === 'nGo') return N.on;
  if (id === 'pGo') return !!(P.run && !P.paused);
  return false;
}

// An attribute written only when it changes; null removes it.
function fAttr(el, name, value) {
  if (value === null) {
    if (el.hasAttribute(name)) el.removeAttribute(name);
  } else if (el.getAttribute(name) !== value) {
    el.setAttribute(name, value);
  }
}

// The buttons stay where they are while the mode keeps them, so a keyboard user's focus on one
// survives a change of its label; only what changed is written.
function drawFbar() {
  var bar = $('fbar');
  var list = (FBAR[MODE] || []).concat([['exit', 'יציאה ממסך מלא']]);
  var kept = bar.children.length === list.length && list.every(function (d, i) {
    return bar.children[i].getAttribute('data-a') === d[0];
  });
  if (!kept) {
    bar.textContent = '';
    list.forEach(function (d) {
      var b = document.createElement('button');
      b.type = 'button';
      b.setAttribute('data-a', d[0]);
      bar.appendChild(b);
    });
  }
  list.forEach(function (d, i) {
    var b = bar.children[i];
    var label = Array.isArray(d[1]) ? d[1][fbRunning(d[0]) ? 0 : 1] : d[1];
    setClass(b, i === 0 && d[0] !== 'exit' ? 'btn btn--gold' : 'btn');
    setText(b, label);
    // The words of the panel button it presses: its tooltip, and its name where it shows only
    // symbols (a name must keep any words or digits it shows).
    var panel = d[0] === 'exit' ? null : $(d[0]);
    var words = panel ? panel.textContent.trim() : '';
    var own = words && words !== label;
    fAttr(b, 'title', own ? words : null);
    fAttr(b, 'aria-label', own && !/[0-9\u05d0-\u05ea]/.test(label) ? words : null);
  });
  wlSync();
}

function fbarClick(e) {
  var b = e.target instanceof Element ? e.target.closest('button[data-a]') : null;
  if (!b) return;
  var a = b.getAttribute('data-a');
  if (a === 'exit') goFull(false);
  else if ($(a)) $(a).click();
  idle();
}

function fTwo(n) {
  return (n < 10 ? '0' : '') + n;
}

function drawCorner() {
  var set = S();
  var clock = set.sideClock && MODE !== 'clock';
  setHidden('ccClock', !clock);
  if (clock) {
    var d = new Date();
    setText('ccClock', fTwo(d.getHours()) + ':' + fTwo(d.getMinutes()));
  }
  var light = set.sideLight && N.on && MODE !== 'noise';
  var cl = $('ccLight');
  setHidden(cl, !light);
  if (light && cl.getAttribute('data-s') !== N.state) {
    cl.setAttribute('data-s', N.state);
    cl.setAttribute('aria-label', N_MSG[N.state]);
  }
}

// One of the two names: a browser that knows both sends both for every change.
document.addEventListener('onfullscreenchange' in document ? 'fullscreenchange' : 'webkitfullscreenchange', fsChange);
document.addEventListener('mousemove', idle);
document.addEventListener('touchstart', idle, { passive: true });
// Moving the focus (Tab) is activity too, like the mouse.
document.addEventListener('focusin', function () { if (isFull()) idle(); });
$('fsX').addEventListener('click', function () { goFull(false); });
$('fbar').addEventListener('click', fbarClick);
