// ===== Full screen, its button bar and the corner widgets =====

var idleT = 0;
// What the bar was last drawn from: a tick that changes none of it writes nothing.
var fbarKey = '';
var FBAR_EXIT = ['exit', 'יציאה ממסך מלא'];

function isFull() {
  return document.body.classList.contains('full');
}

// The full-screen layout, on the body and the root alike.
function setFull(on) {
  document.body.classList.toggle('full', on);
  document.documentElement.classList.toggle('full', on);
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
  setFull(!!on);
  idle();
  fsFollow();
  render();
}

function fsChange() {
  var asked = fsPending;
  fsPending = null;
  if (!fsNow() && asked !== 'leave' && isFull()) {
    // Left by Escape or the browser's own means: the normal layout comes back.
    setFull(false);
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

// An attribute written only when it changes; null removes it.
function fAttr(el, name, value) {
  if (value === null) {
    if (el.hasAttribute(name)) el.removeAttribute(name);
  } else if (el.getAttribute(name) !== value) {
    el.setAttribute(name, value);
  }
}

// The current tool's buttons, each with its label and the words of the panel button it
// presses. The first is gold; "exit" follows in every mode.
function fbarButtons() {
  var t = TOOLS[MODE];
  var on = t.runs ? !!t.runs() : false;
  return (t.bar || []).concat([FBAR_EXIT]).map(function (d) {
    var panel = d[0] === 'exit' ? null : $(d[0]);
    return {
      a: d[0],
      label: Array.isArray(d[1]) ? d[1][on ? 0 : 1] : d[1],
      words: panel ? panel.textContent.trim() : ''
    };
  });
}

// The buttons stay where they are while the mode keeps them, so a keyboard user's focus on one
// survives a change of its label; only what changed is written.
// Everything the bar is drawn from, joined without building it: the mode, whether its tool
// runs (which picks the labels), the wake lock's need, the panel buttons' words and any label a
// tool sets itself.
function fbarSource() {
  var t = TOOLS[MODE];
  var key = MODE + (t.runs && t.runs() ? '|1' : '|0') + (wlNeed() ? '1' : '0');
  var defs = t.bar || [];
  for (var i = 0; i < defs.length; i++) {
    // A label the tool gives as text of its own (not chosen by running) is part of the key too.
    key += '\u0001' + $(defs[i][0]).textContent + (typeof defs[i][1] === 'string' ? '\u0002' + defs[i][1] : '');
  }
  return key;
}

function drawFbar() {
  var bar = $('fbar');
  var key = fbarSource();
  if (key === fbarKey && bar.children.length === (TOOLS[MODE].bar || []).length + 1) return;
  fbarKey = key;
  var list = fbarButtons();
  if (COUNTS) COUNTS.bars++;
  var kept = bar.children.length === list.length && list.every(function (d, i) {
    return bar.children[i].getAttribute('data-a') === d.a;
  });
  if (!kept) {
    bar.textContent = '';
    list.forEach(function (d) {
      var b = document.createElement('button');
      b.type = 'button';
      b.setAttribute('data-a', d.a);
      bar.appendChild(b);
    });
  }
  list.forEach(function (d, i) {
    var b = bar.children[i];
    setClass(b, i === 0 && d.a !== 'exit' ? 'btn btn--gold' : 'btn');
    setText(b, d.label);
    // The words of the panel button it presses: its tooltip, and its name where it shows only
    // symbols (a name must keep any words or digits it shows).
    var own = d.words && d.words !== d.label;
    fAttr(b, 'title', own ? d.words : null);
    fAttr(b, 'aria-label', own && !/[0-9\u05d0-\u05ea]/.test(d.label) ? d.words : null);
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

// Each tool's own corner widget.
function drawCorner() {
  eachTool(function (t) { if (t.corner) safe(t.corner); });
}

// One of the two names: a browser that knows both sends both for every change.
document.addEventListener('onfullscreenchange' in document ? 'fullscreenchange' : 'webkitfullscreenchange', fsChange);
document.addEventListener('mousemove', idle);
document.addEventListener('touchstart', idle, { passive: true });
// Moving the focus (Tab) is activity too, like the mouse.
document.addEventListener('focusin', function () { if (isFull()) idle(); });
$('fsX').addEventListener('click', function () { goFull(false); });
$('fbar').addEventListener('click', fbarClick);
