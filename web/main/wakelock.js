// ===== Screen wake lock =====
// While a tool runs the projector must not go to sleep. The browser drops the lock whenever the
// page is hidden; it is taken again when the page is shown. Every failure is silent.

var WL = { lock: null, asking: false, refused: false };

// A speaker's time runs while someone speaks with a limit that is not yet reached.
function wlTalking() {
  var sec = S().speakSec;
  return Q.now != null && sec > 0 && Date.now() - Q.since < sec * 1000;
}

// Some tool runs (the countdown, the stopwatch, a plan not paused, the noise light) or a speaker
// talks.
function wlNeed() {
  return document.visibilityState === 'visible' && (MODES.some(function (m) {
    var t = TOOLS[m];
    return !!(t.runs && t.runs());
  }) || wlTalking());
}

function wlSync() {
  if (!wlNeed()) {
    // A refusal is asked again only once something starts anew.
    WL.refused = false;
    if (WL.lock) {
      var l = WL.lock;
      WL.lock = null;
      l.release().then(null, function () {});
    }
    return;
  }
  if (WL.lock || WL.asking || WL.refused || !navigator.wakeLock) return;
  WL.asking = true;
  navigator.wakeLock.request('screen').then(function (lock) {
    WL.asking = false;
    WL.lock = lock;
    lock.addEventListener('release', function () { if (WL.lock === lock) WL.lock = null; });
    // Everything may have stopped while the request was on its way.
    wlSync();
  }, function () {
    WL.asking = false;
    WL.refused = true;
  });
}

document.addEventListener('visibilitychange', function () {
  WL.refused = false;
  wlSync();
});
// Tools also stop by themselves (a countdown ends, a plan runs out, a speaker's time is up).
setInterval(wlSync, 1000);
