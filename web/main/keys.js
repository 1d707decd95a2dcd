// ===== Keyboard shortcuts =====
// Each letter also by the Hebrew letter on the same key, so they work in either layout.

var K_OF = {
  ' ': 'go', Enter: 'go', f: 'full', F: 'full', 'כ': 'full', '+': 'plus', '=': 'plus', '-': 'minus',
  r: 'reset', R: 'reset', 'ר': 'reset', l: 'lap', L: 'lap', 'ך': 'lap'
};
// What each key does, in any mode or per mode; a mode missing from its record leaves the key
// alone there.
var K_DO = {
  go: {
    timer: function () { tGo(); },
    watch: function () { wGo(); },
    plan: function () { pGo(); },
    queue: function () { qNext(false); },
    noise: function () { nStart(); },
    clock: function () {}
  },
  full: function () { goFull(!isFull()); },
  plus: { timer: function () { tAdd(60); } },
  minus: { timer: function () { tAdd(-60); } },
  reset: { timer: function () { tSet(tChosen()); } },
  lap: { watch: function () { wLap(); } }
};

function typing(e) {
  var el = e.target;
  if (!(el instanceof Element)) return false;
  var tag = el.tagName;
  if (tag === 'INPUT') return ['checkbox', 'radio', 'range', 'button'].indexOf(el.type) < 0;
  return tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable;
}

function kDialog() {
  return Array.prototype.some.call(document.querySelectorAll('.overlay'), function (o) { return !o.hidden; });
}

// Whether the focus last came with a press of the mouse or a touch, rather than from Tab.
var kPointer = false;

// A control that got its focus from the keyboard keeps its own Space and Enter; after a click
// with the mouse the keys belong to the stage.
function kOwnKeys() {
  var el = document.activeElement;
  if (kPointer || !el || el === document.body) return false;
  return el.matches('button, a[href], summary, [role="tab"], [role="button"], input[type="checkbox"], input[type="radio"]');
}

function kDown(e) {
  // A dialog that Escape has just closed marks the key as used.
  if (e.defaultPrevented || typing(e) || e.ctrlKey || e.altKey || e.metaKey || kDialog()) return;
  if (e.key === 'Escape') {
    // Also when the browser refused full screen and has nothing to leave itself.
    if (isFull()) goFull(false);
    return;
  }
  var k = K_OF[e.key];
  if (!k || (k === 'go' && kOwnKeys())) return;
  var act = typeof K_DO[k] === 'function' ? K_DO[k] : K_DO[k][MODE];
  if (!act) return;
  if (k === 'go') e.preventDefault();
  // A held key acts once; the minute keys repeat, a quick way to add many.
  if (!e.repeat || k === 'plus' || k === 'minus') act();
  idle();
}

document.addEventListener('pointerdown', function () { kPointer = true; }, true);
document.addEventListener('keydown', function (e) { if (e.key === 'Tab') kPointer = false; }, true);
document.addEventListener('keydown', kDown);
