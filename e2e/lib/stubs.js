'use strict';
// Helpers for the tests of the stage's tools: stand-ins for the microphone and
// the wake lock, keys of the Hebrew layout, the toast.

// In the page: getUserMedia answers with the stream of an audio context (silence) at once, or
// with the error named; it counts its calls in window.__gum.
function fakeMic(errorName) {
  window.__gum = { calls: 0, streams: [] };
  const md = navigator.mediaDevices || {};
  md.getUserMedia = () => {
    window.__gum.calls++;
    if (errorName) return Promise.reject(new DOMException('refused', errorName));
    const s = new AudioContext().createMediaStreamDestination().stream;
    window.__gum.streams.push(s);
    return Promise.resolve(s);
  };
}

// Init script: a wake lock that grants (or refuses, with window.__wl.refuse) and records.
function fakeWakeLock() {
  const wl = { requests: 0, releases: 0, locks: [], refuse: false };
  window.__wl = wl;
  Object.defineProperty(navigator, 'wakeLock', {
    configurable: true,
    value: {
      request(type) {
        wl.requests++;
        if (wl.refuse) return Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
        const lock = new EventTarget();
        lock.type = type;
        lock.released = false;
        // The page going hidden releases it the same way, without a call from the page.
        lock.release = () => {
          if (!lock.released) {
            lock.released = true;
            wl.releases++;
            lock.dispatchEvent(new Event('release'));
          }
          return Promise.resolve();
        };
        wl.locks.push(lock);
        return Promise.resolve(lock);
      },
    },
  });
}

// Presses a key as the Hebrew keyboard layout sends it: the letter `key` on the key `code`
// (כ on KeyF, ר on KeyR, ך on KeyL), a trusted event as from the keyboard.
async function hebrewKey(page, key, code) {
  const cdp = await page.context().newCDPSession(page);
  const base = { key, code, windowsVirtualKeyCode: code.charCodeAt(3), nativeVirtualKeyCode: code.charCodeAt(3) };
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', text: key, unmodifiedText: key, ...base });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
  await cdp.detach();
}

// The toast's text and whether it is the red one, or null while hidden.
function toast(page) {
  return page.evaluate(() => {
    const t = document.getElementById('toast');
    return t.hidden ? null : { text: document.getElementById('toastText').textContent, bad: t.classList.contains('bad') };
  });
}

module.exports = { fakeMic, fakeWakeLock, hebrewKey, toast };
