// Tikora window shell: builds the one object Base (host calls, toasts, the busy veil, dialogs
// with a focus stack, the about box with the first-run terms, the update check and the
// announcement bar) and keeps the window counted as alive. It runs after the shared dialogs'
// markup and wires their handlers at once. Served inside an inline script element, so this
// file never holds a closing script tag or an HTML comment opener.
var TOKEN = "__TOKEN__";
var Base = (function () {
  'use strict';

  // Home page of the maker's site; a setting of the build, the same one the signature links to.
  var SITE = 'https://tikora.example/';
  var NO_ANSWER = 'התוכנה לא עונה. אולי היא נסגרה? פתחו אותה שוב.';
  var FAILED = 'משהו לא הצליח. נסו שוב.';

  var lastFocus = [];
  var toastTimer = 0;
  var news = null;
  var askRun = null;

  function noop() {}

  function $(id) {
    return document.getElementById(id);
  }

  function button(cls, label, run) {
    var b = document.createElement('button');
    b.type = 'button';
    b.className = cls;
    b.textContent = label;
    b.addEventListener('click', run);
    return b;
  }

  // ===== Host calls =====

  // The current token, read from the main page the host serves, as the page first got it. A
  // host started anew since this page loaded has drawn another one. Calls that meet a refusal
  // meanwhile share one reading.
  var TOKEN_LINE = /var TOKEN = "([0-9a-f]{48})";/;
  var renewing = null;
  // A call or an alive ping met no host; the next ping that is answered reads the token anew.
  var gone = false;
  // The token changed since the page last asked: a host started anew, whichever call found it.
  var restarted = false;
  function tookRestart() {
    var was = restarted;
    restarted = false;
    return was;
  }
  function renewToken() {
    if (!renewing) {
      renewing = fetch('/', { cache: 'no-store' }).then(function (res) { return res.text(); }).then(function (page) {
        var m = TOKEN_LINE.exec(page);
        if (!m) throw new Error(NO_ANSWER);
        var changed = m[1] !== TOKEN;
        if (changed) restarted = true;
        TOKEN = m[1];
        return changed;
      }, function () {
        throw new Error(NO_ANSWER);
      });
      renewing.then(function () { renewing = null; }, function () { renewing = null; });
    }
    return renewing;
  }

  // One call to the host. `opts.keep`: the request may outlive the page (sent while it is hidden
  // or unloaded); `opts.rev`: the revision of the stored document the body is based on. Resolves
  // with { reply, rev (the reply's revision, '' when none), renewed (the token had to be read
  // anew) }; a refusal is an Error with the reply's `status` (0 when the host did not answer).
  function request(path, body, opts) {
    opts = opts || {};
    var once = function () {
      var headers = { 'X-Token': TOKEN, 'Content-Type': 'application/json' };
      if (opts.rev) headers['If-Match'] = '"' + opts.rev + '"';
      var init = { method: body === undefined ? 'GET' : 'POST', headers: headers, cache: 'no-store' };
      if (opts.keep === true) init.keepalive = true;
      if (body !== undefined) init.body = JSON.stringify(body);
      return fetch(path, init).then(function (res) {
        // A body that cannot be read or is not JSON counts as the empty object.
        return res.text().then(function (t) {
          try { return JSON.parse(t); } catch (e) { return {}; }
        }, function () { return {}; }).then(function (j) {
          var rev = (res.headers.get('ETag') || '').replace(/^W\//, '').replace(/^"|"$/g, '');
          if (res.ok) return { reply: j, rev: rev, renewed: false };
          var err = new Error(j && typeof j.error === 'string' && j.error !== '' ? j.error : FAILED);
          err.status = res.status;
          err.rev = rev;
          throw err;
        });
      }, function () {
        var err = new Error(NO_ANSWER);
        err.status = 0;
        gone = true;
        throw err;
      });
    };
    return once().catch(function (e) {
      if (e.status !== 403) throw e;
      // Refused for the token: the host was started anew. Read its token and ask once more.
      return renewToken().then(function (changed) {
        if (!changed) throw e;
        return once().then(function (r) {
          r.renewed = true;
          return r;
        });
      }, function () { throw e; });
    });
  }

  function api(path, body, keep) {
    return request(path, body, { keep: keep === true }).then(function (r) { return r.reply; });
  }

  // The state reply, with the stored document's revision as its member `rev`.
  function state() {
    return request('/api/state').then(function (r) {
      var st = r.reply && typeof r.reply === 'object' ? r.reply : {};
      st.rev = r.rev;
      return st;
    });
  }

  function link(url) {
    api('/api/link', { url: url }).catch(noop);
  }

  // ===== Timers that keep their pace in a hidden window =====

  // The browser slows a hidden page's chained timers to one wake-up a minute, but not a dedicated
  // worker's: one worker keeps every interval asked for here and wakes the page for each.
  // Where no worker can be made, the page's own setInterval does the same work.
  var TICKER = 'onmessage = function (e) { var m = e.data; setInterval(function () { postMessage(m.id); }, m.ms); };';
  var ticker = null;
  var ticks = [];

  function everyHere(t) {
    setInterval(t.fn, t.ms);
  }

  function every(ms, fn) {
    var t = { ms: ms, fn: fn };
    ticks.push(t);
    if (ticker === null) {
      try {
        var url = URL.createObjectURL(new Blob([TICKER], { type: 'text/javascript' }));
        ticker = new Worker(url);
        ticker.onmessage = function (e) {
          var f = ticks[e.data];
          if (f) f.fn();
        };
        ticker.onerror = function () {
          ticker.terminate();
          ticker = false;
          ticks.forEach(everyHere);
        };
      } catch (e) {
        ticker = false;
      }
    }
    if (ticker) ticker.postMessage({ id: ticks.length - 1, ms: ms });
    else everyHere(t);
  }

  // ===== Toast and busy veil =====

  function hideToast() {
    clearTimeout(toastTimer);
    toastTimer = 0;
    $('toast').hidden = true;
  }

  function toast(text, buttons, bad) {
    var box = $('toastBtns');
    var list = Array.isArray(buttons) ? buttons : [];
    $('toastText').textContent = text == null ? '' : String(text);
    box.textContent = '';
    list.forEach(function (b) {
      box.appendChild(button('btn', b.label, function () {
        // Hidden first, so an action that shows a toast of its own keeps it on screen.
        hideToast();
        if (typeof b.run === 'function') b.run();
      }));
    });
    var t = $('toast');
    t.classList.toggle('bad', bad === true);
    t.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(hideToast, list.length ? 12000 : 5000);
  }

  function busy(text) {
    var s = text == null ? '' : String(text);
    $('busyText').textContent = s || 'רגע...';
    $('busy').hidden = s === '';
  }

  // ===== Dialogs =====

  function focusTarget(o) {
    // A dialog may name its first focus: one that Space cannot change, where a key meant for
    // the page behind would otherwise flip a setting.
    var named = o.querySelector('[data-first]');
    if (named && !named.hidden) return named;
    var all = o.querySelectorAll('input, textarea, select, button');
    var firstButton = null;
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      var tag = el.tagName;
      if (tag === 'BUTTON') {
        if (!firstButton) firstButton = el;
        if (!el.classList.contains('x')) return el;
      } else if (tag !== 'INPUT' || el.type !== 'hidden') {
        return el;
      }
    }
    return firstButton;
  }

  function open(id) {
    var o = $(id);
    if (!o) return;
    lastFocus.push(document.activeElement);
    o.hidden = false;
    var el = focusTarget(o);
    // A field the user has already moved to inside the dialog keeps the focus.
    if (el) setTimeout(function () { if (!o.contains(document.activeElement)) el.focus(); }, 30);
  }

  function close(id) {
    var o = $(id);
    if (!o || o.hidden) return;
    o.hidden = true;
    var el = lastFocus.pop();
    if (el && typeof el.focus === 'function' && el.isConnected) el.focus();
  }

  function ask(title, text, yes, run) {
    if (typeof yes === 'function') {
      run = yes;
      yes = '';
    }
    $('askTitle').textContent = title == null ? '' : String(title);
    $('askText').textContent = text == null ? '' : String(text);
    $('askYes').textContent = yes ? String(yes) : 'כן';
    askRun = typeof run === 'function' ? run : null;
    open('askDlg');
  }

  function firstRunShown() {
    return !$('about').hidden && !$('firstRun').hidden;
  }

  function onClick(e) {
    var t = e.target;
    if (!(t instanceof Element)) return;
    var c = t.closest('[data-close]');
    if (c) {
      close(c.getAttribute('data-close'));
      return;
    }
    // Only a click on the dimmed backdrop itself lands on the overlay element.
    if (t.classList.contains('overlay')) {
      if (t.id !== 'about') close(t.id);
      return;
    }
    var a = t.closest('a[href]');
    if (a && a.href.indexOf('https://') === 0) {
      e.preventDefault();
      link(a.href);
    }
  }

  function topDialog() {
    var shown = Array.prototype.filter.call(document.querySelectorAll('.overlay'), function (o) { return !o.hidden; });
    return shown[shown.length - 1];
  }

  // The controls Tab can reach inside an open dialog, in document order.
  function tabStops(o) {
    var all = o.querySelectorAll('a[href], button, input, select, textarea, [tabindex]');
    return Array.prototype.filter.call(all, function (el) {
      if (el.disabled || el.tabIndex < 0 || (el.tagName === 'INPUT' && el.type === 'hidden')) return false;
      // A radio group is one stop: the checked radio, or the first when none is.
      if (el.type === 'radio' && el.name) {
        var group = o.querySelectorAll('input[type=radio][name="' + el.name + '"]');
        var on = Array.prototype.filter.call(group, function (r) { return r.checked; })[0];
        if (el !== (on || group[0])) return false;
      }
      return el.getClientRects().length > 0;
    });
  }

  // Tab and Shift+Tab go round inside the open dialog and never reach the page behind it.
  function keepFocusIn(o, e) {
    var stops = tabStops(o);
    if (!stops.length) {
      e.preventDefault();
      return;
    }
    var i = stops.indexOf(document.activeElement);
    var next = null;
    if (i < 0) next = e.shiftKey ? stops[stops.length - 1] : stops[0];
    else if (e.shiftKey && i === 0) next = stops[stops.length - 1];
    else if (!e.shiftKey && i === stops.length - 1) next = stops[0];
    if (next) {
      e.preventDefault();
      next.focus();
    }
  }

  function onKey(e) {
    var top = topDialog();
    if (e.key === 'Tab' && top) {
      keepFocusIn(top, e);
      return;
    }
    if (e.key !== 'Escape') return;
    if (top && !(top.id === 'about' && firstRunShown())) {
      close(top.id);
      e.preventDefault();
    } else if (!$('toast').hidden) {
      hideToast();
    }
  }

  // ===== About box, update check and announcements =====

  function showAbout(first) {
    $('firstRun').hidden = !first;
    $('aboutX').hidden = !!first;
    open('about');
  }

  function checkUpdates(quiet) {
    var out = $('updText');
    if (!quiet) {
      out.hidden = false;
      out.textContent = 'בודקים...';
    }
    return api('/api/news').then(function (n) {
      news = n;
      var download = function () { link(n.url); };
      if (!quiet) {
        if (n.error) out.textContent = 'לא הצלחנו לבדוק עכשיו. אולי אין חיבור לאינטרנט.';
        else if (n.newer === true) out.textContent = 'יש גרסה חדשה: ' + n.latest + (n.notes ? '. ' + n.notes : '');
        else out.textContent = 'יש לכם את הגרסה החדשה ביותר.';
      }
      if (n.newer === true) {
        if (quiet) {
          toast('יש גרסה חדשה של התוכנה (' + n.latest + '). העבודות השמורות יישארו.', [{ label: '⬇ להורדה', run: download }]);
        } else {
          out.appendChild(document.createElement('br'));
          out.appendChild(button('btn btn--gold', '⬇ להורדת הגרסה החדשה', download));
        }
      }
      showAd();
      return n;
    }).catch(function () {
      if (!quiet) out.textContent = 'לא הצלחנו לבדוק עכשיו.';
    });
  }

  function showAd() {
    var bar = $('news');
    if (!bar) return;
    var ads = news && Array.isArray(news.ads) ? news.ads : null;
    if (!ads || !ads.length) {
      bar.hidden = true;
      bar.textContent = '';
      return;
    }
    var ad = ads[0] || {};
    bar.textContent = '';
    var icon = document.createElement('span');
    icon.className = 'ico';
    icon.setAttribute('aria-hidden', 'true');
    icon.textContent = '📣';
    bar.appendChild(icon);
    var p = document.createElement('p');
    if (ad.title) {
      var b = document.createElement('b');
      b.textContent = ad.title;
      p.appendChild(b);
      p.appendChild(document.createTextNode(' '));
    }
    p.appendChild(document.createTextNode(ad.text == null ? '' : String(ad.text)));
    bar.appendChild(p);
    if (ad.link) {
      var act = button('btn btn--gold', '', function () { link(ad.link); });
      // The label in a box of its own, so that its clamp cuts between lines.
      var label = document.createElement('span');
      label.className = 'clamp';
      label.textContent = ad.label || 'לפרטים';
      act.appendChild(label);
      bar.appendChild(act);
    }
    var x = button('x', '×', function () {
      api('/api/adseen', { id: ad.id }).catch(noop);
      var at = ads.indexOf(ad);
      if (at >= 0) ads.splice(at, 1);
      showAd();
    });
    x.setAttribute('aria-label', 'סגירת ההודעה');
    bar.appendChild(x);
    bar.hidden = false;
  }

  // `hooks.hostBack`, when given, runs once the host answers again after the alive ping found it
  // gone, with the token of the host that answers now.
  function start(aboutText, hooks) {
    $('aboutText').textContent = aboutText == null ? '' : String(aboutText);
    // The host counts a window as open while it keeps asking for this.
    every(5000, function () {
      fetch('/alive', { cache: 'no-store' }).then(function () {
        if (!gone) return;
        gone = false;
        renewToken().then(function () {
          if (hooks && typeof hooks.hostBack === 'function') hooks.hostBack();
        }, function () { gone = true; });
      }, function () { gone = true; });
    });
    return state().then(function (st) {
      $('startBtn').onclick = function () {
        api('/api/accept', {}).catch(noop);
        close('about');
        if (hooks && typeof hooks.firstRunDone === 'function') hooks.firstRunDone();
      };
      if (!st || !st.prefs || st.prefs.accepted !== true) showAbout(true);
      setTimeout(function () { checkUpdates(true); }, 1500);
      return st;
    });
  }

  // ===== Wiring at load =====

  $('toastX').addEventListener('click', hideToast);
  // The height the shown toast takes from the window's foot, for the dialogs to stand above it.
  if (window.ResizeObserver) {
    new ResizeObserver(function () {
      var t = $('toast');
      var band = t.hidden ? 0 : Math.max(0, window.innerHeight - t.offsetTop);
      document.documentElement.style.setProperty('--toastband', band + 'px');
    }).observe($('toast'));
  }
  $('aboutX').addEventListener('click', function () { close('about'); });
  $('agree').addEventListener('change', function () { $('startBtn').disabled = !this.checked; });
  $('siteBtn').addEventListener('click', function () { link(SITE); });
  $('updBtn').addEventListener('click', function () { checkUpdates(false); });
  $('askYes').addEventListener('click', function () {
    var run = askRun;
    close('askDlg');
    if (run) run();
  });
  document.addEventListener('click', onClick);
  document.addEventListener('keydown', onKey);

  return {
    $: $,
    api: api,
    request: request,
    tookRestart: tookRestart,
    state: state,
    every: every,
    toast: toast,
    busy: busy,
    open: open,
    close: close,
    ask: ask,
    showAbout: showAbout,
    start: start
  };
})();
