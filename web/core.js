// Tikora classroom script: builds the one object Core (the classroom data document,
// ids, cleaning and escaping, time and Hebrew-date texts). It keeps no state.
// Served inside an inline script element, so this file never holds a closing script
// tag or an HTML comment opener; the only page-assembly placeholders it may hold are
// the print page's two logo ones.
var Core = (function () {
  'use strict';

  // ===== Data document: limits, values, records, normalisation =====

  var MAXN = 300;            // pupils per list, also the cap of an import
  var MAXLISTS = 60;
  var MAXPLANS = 60;
  var MAXSEGS = 40;
  var MAXID = 40;
  var MAXNAME = 80;
  var MAXTITLE = 60;

  var PRESETS = Object.freeze([1, 2, 3, 5, 10, 15, 20, 30, 45, 60]);

  // The maker's site as a bare host name; a setting of the build.
  var SITE = 'tikora.example';
  var CREDIT = 'הופק בתוכנה החינמית "טיקורה" של זורבק · ' + SITE;

  var BELLS = ['bell', 'gong', 'beep', 'soft'];
  var DIGITS = ['white', 'gold', 'green', 'sky'];

  var ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

  // A stored value read as text: strings, numbers, true and false. Anything else (null, an
  // object, an array) is no text, so an object's own toString or valueOf never runs.
  function text(v) {
    var t = typeof v;
    return t === 'string' ? v : t === 'number' || t === 'boolean' ? String(v) : '';
  }

  // A stored value read as a number by the script's own conversion, for the values it converts
  // without running anything of theirs; an object or an array is NaN.
  function number(v) {
    var t = typeof v;
    return t === 'number' || t === 'string' || t === 'boolean' || v === null ? Number(v) : NaN;
  }

  function esc(s) {
    return text(s).replace(/[&<>"']/g, function (c) { return ESC[c]; });
  }

  function str(v, max) {
    return typeof v === 'string' ? v.slice(0, max || 200) : '';
  }

  function num(v, lo, hi, def) {
    var n = number(v);
    if (!isFinite(n)) return def;
    return Math.min(hi, Math.max(lo, n));
  }

  function bool(v, def) {
    return v === true || v === false ? v : def;
  }

  function choice(v, set) {
    return set.indexOf(v) >= 0 ? v : set[0];
  }

  function uid() {
    return Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
  }

  function byId(a, id) {
    if (!Array.isArray(a)) return null;
    for (var i = 0; i < a.length; i++) {
      if (a[i] && a[i].id === id) return a[i];
    }
    return null;
  }

  function clean(s) {
    return text(s)
      .replace(/[\u0000-\u001f\u200e\u200f\u202a-\u202e]/g, ' ')
      .replace(/\s+/g, ' ')
      .trim()
      .slice(0, MAXNAME);
  }

  function obj(x) {
    return x !== null && typeof x === 'object' ? x : {};
  }

  function id(v) {
    return typeof v === 'string' && v !== '' ? v.slice(0, MAXID) : uid();
  }

  function person(x) {
    x = obj(x);
    return { id: id(x.id), name: clean(x.name) };
  }

  function list(l) {
    l = obj(l);
    var items = Array.isArray(l.items) ? l.items.slice(0, MAXN).map(person) : [];
    return {
      id: id(l.id),
      name: clean(l.name) || 'רשימה',
      items: items.filter(function (p) { return p.name !== ''; })
    };
  }

  function seg(s) {
    s = obj(s);
    return { id: id(s.id), name: clean(s.name) || 'חלק', min: num(s.min, 0.5, 240, 5) };
  }

  function plan(p) {
    p = obj(p);
    return {
      id: id(p.id),
      name: clean(p.name) || 'מהלך שיעור',
      segs: Array.isArray(p.segs) ? p.segs.slice(0, MAXSEGS).map(seg) : []
    };
  }

  function settings(s) {
    s = obj(s);
    return {
      sound: bool(s.sound, true),
      vol: num(s.vol, 0, 100, 70),
      bell: choice(s.bell, BELLS),
      warn5: bool(s.warn5, true),
      warn1: bool(s.warn1, true),
      secs: bool(s.secs, true),
      digits: choice(s.digits, DIGITS),
      sideClock: bool(s.sideClock, true),
      sideLight: bool(s.sideLight, false),
      speakSec: num(s.speakSec, 0, 600, 60),
      noiseLo: num(s.noiseLo, 1, 99, 35),
      noiseHi: num(s.noiseHi, 2, 100, 60),
      noiseAlarm: bool(s.noiseAlarm, true),
      noiseSens: num(s.noiseSens, 1, 10, 5),
      lastMin: num(s.lastMin, 0, 600, 10),
      lastSec: num(s.lastSec, 0, 59, 0),
      lastTitle: str(s.lastTitle, MAXTITLE)
    };
  }

  // The stored selection when it names a built entry, else the first entry's id.
  function pick(a, want) {
    var hit = byId(a, want);
    return hit ? hit.id : a.length ? a[0].id : '';
  }

  function normalize(d) {
    d = obj(d);
    var r = { v: 1, lists: [], cur: '', plans: [], plan: '', set: settings(d.set) };
    if (Array.isArray(d.lists)) r.lists = d.lists.slice(0, MAXLISTS).map(list);
    if (Array.isArray(d.plans)) r.plans = d.plans.slice(0, MAXPLANS).map(plan);
    r.cur = pick(r.lists, d.cur);
    r.plan = pick(r.plans, d.plan);
    return r;
  }

  function blank() {
    return normalize({});
  }

  var DEMO_NAMES = [
    'נועה כהן', 'איתי לוי', 'מאיה מזרחי', 'יונתן פרץ', 'תמר ביטון',
    'אורי אברהם', 'שירה פרידמן', 'דניאל אזולאי', 'יעל שפירא', 'עומר דהן'
  ];

  function demoList() {
    return list({
      name: 'כיתה ה׳ - דוגמה',
      items: DEMO_NAMES.map(function (n) { return { name: n }; })
    });
  }

  function demoPlan() {
    return plan({
      name: 'שיעור לדוגמה',
      segs: [
        { name: 'חזרה על השיעור הקודם', min: 5 },
        { name: 'הסבר החומר החדש', min: 15 },
        { name: 'תרגול בזוגות', min: 15 },
        { name: 'סיכום ושאלות', min: 5 }
      ]
    });
  }

  function unpack(x) {
    return x;
  }

  // ===== What one window changed, carried over to a newer document =====

  function copy(v) {
    return v === undefined ? v : JSON.parse(JSON.stringify(v));
  }

  function same(a, b) {
    return JSON.stringify(a) === JSON.stringify(b);
  }

  // The members of b that differ from a's; null when none do.
  function membersChanged(a, b) {
    var out = {};
    var any = false;
    Object.keys(b).forEach(function (k) {
      if (!same(a[k], b[k])) {
        out[k] = copy(b[k]);
        any = true;
      }
    });
    return any ? out : null;
  }

  // Items by id: one added (with the id it follows), one removed, or the members of one changed.
  function itemsChanged(a, b) {
    var out = {};
    var any = false;
    var was = {};
    a.forEach(function (x) { was[x.id] = x; });
    b.forEach(function (x, i) {
      var old = was[x.id];
      delete was[x.id];
      var change = old ? membersChanged(old, x) : null;
      if (!old) out[x.id] = { add: copy(x), after: i ? b[i - 1].id : null };
      else if (change) out[x.id] = { set: change };
      else return;
      any = true;
    });
    Object.keys(was).forEach(function (id) {
      out[id] = { drop: true };
      any = true;
    });
    return any ? out : null;
  }

  // What changed from document a to document b, small enough to apply to a third one: lists and
  // plans item by item and each item member by member, the settings one by one, the rest whole.
  // null when nothing changed.
  function docPatch(a, b) {
    var out = {};
    var any = false;
    Object.keys(b).forEach(function (k) {
      var change;
      if (k === 'lists' || k === 'plans') change = itemsChanged(Array.isArray(a[k]) ? a[k] : [], b[k]);
      else if (k === 'set') change = membersChanged(obj(a.set), b.set);
      else change = same(a[k], b[k]) ? null : { to: copy(b[k]) };
      if (change) {
        out[k] = change;
        any = true;
      }
    });
    return any ? out : null;
  }

  function applyItems(items, change) {
    Object.keys(change).forEach(function (id) {
      var c = change[id];
      var at = items.findIndex(function (x) { return x.id === id; });
      if (c.drop) {
        if (at >= 0) items.splice(at, 1);
      } else if (c.add) {
        if (at >= 0) items[at] = copy(c.add);
        else {
          var after = c.after === null ? -1 : items.findIndex(function (x) { return x.id === c.after; });
          if (c.after !== null && after < 0) after = items.length - 1;
          items.splice(after + 1, 0, copy(c.add));
        }
      } else if (at >= 0) {
        // An item another window removed stays removed.
        Object.keys(c.set).forEach(function (k) { items[at][k] = copy(c.set[k]); });
      }
    });
  }

  // Applies a docPatch to document d (normalised) in place, and returns it normalised again.
  function applyPatch(d, patch) {
    if (!patch) return d;
    Object.keys(patch).forEach(function (k) {
      var c = patch[k];
      if (k === 'lists' || k === 'plans') applyItems(d[k], c);
      else if (k === 'set') Object.keys(c).forEach(function (s) { d.set[s] = copy(c[s]); });
      else d[k] = copy(c.to);
    });
    return normalize(d);
  }

  // ===== Time and Hebrew dates =====

  var ONES = ['', 'א', 'ב', 'ג', 'ד', 'ה', 'ו', 'ז', 'ח', 'ט'];
  var TENS = ['', 'י', 'כ', 'ל', 'מ', 'נ', 'ס', 'ע', 'פ', 'צ'];
  var HUND = ['', 'ק', 'ר', 'ש', 'ת', 'תק', 'תר', 'תש', 'תת', 'תתק'];
  var GERESH = '\u05f3';
  var GERSHAYIM = '\u05f4';

  var HMONTH = {
    'Tishri': 'תשרי', 'Heshvan': 'חשון', 'Kislev': 'כסלו', 'Tevet': 'טבת',
    'Shevat': 'שבט', 'Adar': 'אדר', 'Adar I': 'אדר א׳', 'Adar II': 'אדר ב׳',
    'Nisan': 'ניסן', 'Iyar': 'אייר', 'Sivan': 'סיון', 'Tamuz': 'תמוז',
    'Av': 'אב', 'Elul': 'אלול'
  };

  var DAYS = ['ראשון', 'שני', 'שלישי', 'רביעי', 'חמישי', 'שישי', 'שבת'];

  function when(d) {
    return d == null ? new Date() : d instanceof Date ? d : new Date(d);
  }

  function pad(n) {
    return (n < 10 ? '0' : '') + n;
  }

  function ymd(d) {
    d = when(d);
    return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
  }

  function fmt(sec, forceH) {
    var s = Math.round(sec);
    if (!(s > 0) || !isFinite(s)) s = 0;
    var h = Math.floor(s / 3600);
    var m = Math.floor((s % 3600) / 60);
    var head = h !== 0 || forceH ? h + ':' + pad(m) : pad(m);
    return head + ':' + pad(s % 60);
  }

  function fmtMs(ms) {
    if (!(ms > 0) || !isFinite(ms)) ms = 0;
    return fmt(Math.floor(ms / 1000)) + '.' + pad(Math.floor(ms / 10) % 100);
  }

  function secsUntil(hhmm, now) {
    if (typeof hhmm !== 'string') return null;
    var m = /^([0-9]{1,2}):([0-9]{2})$/.exec(hhmm.trim());
    if (!m) return null;
    var h = +m[1], mi = +m[2];
    if (h > 23 || mi > 59) return null;
    var n = when(now);
    var target = new Date(n.getFullYear(), n.getMonth(), n.getDate(), h, mi, 0, 0);
    var diff = (target.getTime() - n.getTime()) / 1000;
    if (diff <= 0) diff += 86400;
    return Math.round(diff);
  }

  // With thousands set, 1000 and more lose their thousands, as years are written;
  // without it they come first as letters of their own (5786: ה׳תשפ״ו). 0 gives "".
  function gem(n, thousands) {
    n = Math.trunc(Number(n));
    if (!(n > 0)) return '';
    if (n >= 1000) {
      if (thousands) return gem(n % 1000);
      return gem(Math.floor(n / 1000)) + gem(n % 1000);
    }
    var rest = n % 100;
    var s = HUND[Math.floor(n / 100)] +
      (rest === 15 ? 'טו' : rest === 16 ? 'טז' : TENS[Math.floor(rest / 10)] + ONES[rest % 10]);
    if (s.length === 1) return s + GERESH;
    return s.slice(0, -1) + GERSHAYIM + s.slice(-1);
  }

  function heDate(d) {
    var day = 0, month = '', year = 0, related = 0;
    try {
      var parts = new Intl.DateTimeFormat('en-u-ca-hebrew',
        { day: 'numeric', month: 'long', year: 'numeric' }).formatToParts(when(d));
      for (var i = 0; i < parts.length; i++) {
        var p = parts[i];
        if (p.type === 'day') day = Number(p.value);
        else if (p.type === 'month') month = String(p.value);
        else if (p.type === 'year') year = Number(p.value);
        else if (p.type === 'relatedYear') related = Number(p.value);
      }
    } catch (e) {
      return '';
    }
    if (!year) year = related;
    if (!(day > 0) || !(year > 0)) return '';
    var name = Object.prototype.hasOwnProperty.call(HMONTH, month) ? HMONTH[month] : month;
    return gem(day) + ' ' + name + ' ' + gem(year, true);
  }

  function dayName(d) {
    return 'יום ' + DAYS[when(d).getDay()];
  }

  function gDate(d) {
    d = when(d);
    return d.getDate() + '.' + (d.getMonth() + 1) + '.' + d.getFullYear();
  }

  function planTotal(p) {
    var t = 0;
    if (p && Array.isArray(p.segs)) {
      for (var i = 0; i < p.segs.length; i++) {
        var m = p.segs[i] ? number(p.segs[i].min) : 0;
        if (isFinite(m)) t += m;
      }
    }
    return t;
  }

  function nice(m) {
    return Math.round(m * 10) / 10;
  }

  // ===== Name-list import: parseTable, analyze, namesFrom =====

  // Header words, compared whole, trimmed and lowercased.
  var HEAD_WORDS = [
    'שם', 'שמות', 'שם פרטי', 'פרטי', 'שם משפחה', 'משפחה', 'שם התלמיד', 'שם מלא', 'תלמיד', 'תלמידים',
    'name', 'first', 'last', 'first name', 'last name', 'full name',
    'מספר', '#', 'כיתה', 'טלפון', 'נייד'
  ];
  var FIRST_WORDS = ['שם פרטי', 'פרטי', 'first', 'first name'];
  var LAST_WORDS = ['שם משפחה', 'משפחה', 'last', 'last name'];
  // "מס" with at most one mark after it, and ת ז with optional full stops (an identity number).
  var HEAD_MARKS = /^(?:מס['\u05f3"]?|ת\.?ז\.?)$/;
  var NAME_LETTERS = /[A-Za-z\u05d0-\u05ea]{2}/;
  var DIGITS_ONLY = /^[0-9]+$/;
  // Title rows looked past above a header row.
  var MAXTITLES = 5;

  function cellKey(c) {
    return text(c).trim().toLowerCase();
  }

  function isHead(c) {
    var k = cellKey(c);
    return HEAD_WORDS.indexOf(k) >= 0 || HEAD_MARKS.test(k);
  }

  function rowCells(r) {
    return Array.isArray(r) ? r : [];
  }

  // Splits one line at sep; a quote opens a quoted part only at the start of a cell.
  function splitLine(line, sep) {
    var cells = [];
    var cur = '';
    var quoted = false;
    for (var i = 0; i < line.length; i++) {
      var ch = line[i];
      if (quoted) {
        if (ch !== '"') cur += ch;
        else if (line[i + 1] === '"') { cur += '"'; i++; }
        else quoted = false;
      } else if (ch === '"' && cur === '') {
        quoted = true;
      } else if (ch === sep) {
        cells.push(cur.trim());
        cur = '';
      } else {
        cur += ch;
      }
    }
    cells.push(cur.trim());
    return cells;
  }

  function count(s, ch) {
    return s.split(ch).length - 1;
  }

  function pickSep(lines) {
    var sample = lines.slice(0, 20).join('\n');
    if (sample.indexOf('\t') >= 0) return '\t';
    var commas = count(sample, ',');
    var semis = count(sample, ';');
    if (!commas && !semis) return '';
    var withSep = 0;
    var nonEmpty = 0;
    for (var i = 0; i < lines.length; i++) {
      if (lines[i] !== '') nonEmpty++;
      if (/[,;]/.test(lines[i])) withSep++;
    }
    if (withSep < Math.min(3, nonEmpty)) return '';
    return semis > commas ? ';' : ',';
  }

  function parseTable(txt) {
    var s = text(txt);
    if (s.charCodeAt(0) === 0xfeff) s = s.slice(1);
    var lines = s.replace(/\r\n?/g, '\n').split('\n');
    var sep = pickSep(lines);
    var rows = [];
    for (var i = 0; i < lines.length; i++) {
      if (lines[i].trim() === '') continue;
      rows.push(sep ? splitLine(lines[i], sep) : [lines[i].trim()]);
    }
    return rows;
  }

  // The first cell of the row whose key is one of words, or -1.
  function headAt(row, words) {
    for (var i = 0; i < row.length; i++) {
      if (words.indexOf(cellKey(row[i])) >= 0) return i;
    }
    return -1;
  }

  // The column of the highest score (lowest index among equals), skipping `not`; -1 when
  // no column scores above `min`.
  function best(score, not, min) {
    var at = -1;
    for (var i = 0; i < score.length; i++) {
      if (i !== not && score[i] > min && (at < 0 || score[i] > score[at])) at = i;
    }
    return at;
  }

  // A title above the table: its filled cells all hold one text (one cell, or one merged
  // across and written into each).
  function isTitle(row) {
    var seen = null;
    for (var i = 0; i < row.length; i++) {
      var k = text(row[i]).trim();
      if (k === '') continue;
      if (seen !== null && k !== seen) return false;
      seen = k;
    }
    return seen !== null;
  }

  // The index of the header row: the first row, or the first after at most MAXTITLES title
  // rows; -1 when none names columns or nothing follows it.
  function headRow(kept) {
    for (var i = 0; i < kept.length - 1 && i <= MAXTITLES; i++) {
      if (kept[i].some(isHead)) return i;
      if (!isTitle(kept[i])) return -1;
    }
    return -1;
  }

  function analyze(rows) {
    var kept = [];
    var all = Array.isArray(rows) ? rows : [];
    for (var i = 0; i < all.length; i++) {
      var r = rowCells(all[i]);
      if (!r.some(function (c) { return text(c).trim() !== ''; })) continue;
      kept.push(r);
    }
    var at = headRow(kept);
    var head = at >= 0;
    // Title rows above the header are no pupils.
    if (at > 0) kept = kept.slice(at);
    var cols = 0;
    for (var m = 0; m < kept.length; m++) if (kept[m].length > cols) cols = kept[m].length;
    var score = [];
    for (var c = 0; c < cols; c++) score.push(0);
    // Row by row over the cells present: a ragged table costs its cells, not rows × cols.
    for (var j = head ? 1 : 0; j < kept.length; j++) {
      var row = kept[j];
      for (var k = 0; k < row.length; k++) {
        var t = text(row[k]);
        if (NAME_LETTERS.test(t) && t.indexOf('@') < 0) score[k]++;
      }
    }
    var col = Math.max(0, best(score, -1, -1));
    var col2 = -1;
    var first = head ? headAt(kept[0], FIRST_WORDS) : -1;
    var last = head ? headAt(kept[0], LAST_WORDS) : -1;
    if (first >= 0 && last >= 0) {
      col = first;
      col2 = last;
    } else if (cols > 1) {
      var run = best(score, col, 0);
      var need = 0.8 * (kept.length - (head ? 1 : 0));
      if (run >= 0 && Math.abs(run - col) === 1 && score[col] >= need && score[run] >= need) col2 = run;
    }
    return { rows: kept, cols: cols, head: head, col: col, col2: col2, title: head ? kept[0] : null,
      titles: Math.max(0, at) };
  }

  function index(v, def) {
    var n = number(v);
    return isFinite(n) && n >= 0 ? Math.floor(n) : def;
  }

  // The names of the rows, at most `max` of them; `found` counts them all.
  function collectNames(rows, opt, max) {
    opt = obj(opt);
    var all = Array.isArray(rows) ? rows : [];
    var col = index(opt.col, 0);
    var col2 = index(opt.col2, -1);
    var seen = new Set();
    var out = [];
    var found = 0;
    for (var i = opt.head ? 1 : 0; i < all.length && found < max; i++) {
      var r = rowCells(all[i]);
      var name = clean(r[col]);
      if (col2 >= 0) {
        var two = clean(r[col2]);
        name = clean(opt.lastFirst ? two + ' ' + name : name + ' ' + two);
      }
      if (name === '' || DIGITS_ONLY.test(name)) continue;
      var key = name.toLowerCase();
      if (opt.unique !== false) {
        if (seen.has(key)) continue;
        seen.add(key);
      }
      if (out.length < MAXN) out.push(name);
      found++;
    }
    return { names: out, found: found };
  }

  function namesFrom(rows, opt) {
    return collectNames(rows, opt, MAXN).names;
  }

  // A table as the import takes it: its analysis, its first MAXN names and how many it holds.
  function tableNames(rows) {
    var a = analyze(rows);
    var r = collectNames(a.rows, { head: a.head, col: a.col, col2: a.col2 }, Infinity);
    return { analysis: a, names: r.names, found: r.found };
  }

  // The sheet that gives the most names (the first of equals); sheets as tableNames gives them.
  function bestSheet(sheets) {
    var at = 0;
    for (var i = 1; i < sheets.length; i++) if (sheets[i].found > sheets[at].found) at = i;
    return at;
  }

  // ===== Lesson-plan print page: kitParts =====

  var KITCSS =
    '*{box-sizing:border-box}' +
    'body{margin:0;font:11pt/1.4 "Segoe UI",Arial,sans-serif;color:#14203d;direction:rtl;' +
    '-webkit-print-color-adjust:exact;print-color-adjust:exact}' +
    // The rows flow onto as many sheets as they need: the table's head, which holds the
    // sheet's heading, repeats at the top of each, and no row is split between two.
    '.pg{background:#fff}' +
    '.hd{display:flex;align-items:flex-end;justify-content:space-between;gap:8mm;' +
    'padding-bottom:2.5mm;margin-bottom:5mm;border-bottom:.8mm solid #c8922e}' +
    'thead th.top{background:none;padding:0;font-weight:normal}' +
    'tr{break-inside:avoid}' +
    '.hd b{font-weight:bold;font-size:21pt;line-height:1.1;font-family:David,"Frank Ruhl Libre",serif;color:#0b1d49}' +
    '.hd span{font-size:10pt;color:#5b6884;text-align:left}' +
    '.ft{display:flex;justify-content:center;align-items:center;gap:2mm;break-inside:avoid;' +
    // Darker than a faint grey so that the small credit still reads at 4.5:1 on white.
    'padding-top:3mm;font-size:7.5pt;color:#6b7489}' +
    '.ft img{width:4.5mm;height:4.5mm}' +
    'table{width:100%;border-collapse:collapse;font-size:10.5pt}' +
    'th{background:#0b1d49;color:#fff;padding:2mm 3mm;text-align:right;font-weight:bold}' +
    'td{padding:1.8mm 3mm;border-bottom:.25mm solid #e1e6f0;vertical-align:top}' +
    'tbody tr:nth-child(even) td{background:#f7f9fd}' +
    // A range such as 12.5–17.5 is wider than its column and must not break at the dash.
    'td.c{text-align:center;width:12mm;color:#5b6884;white-space:nowrap}';

  // A span of minutes set left to right, so 0–5 reads 0–5 inside the right-to-left sheet.
  function range(from, to) {
    return '<bdi dir="ltr">' + nice(from) + '\u2013' + nice(to) + '</bdi>';
  }

  function kitParts(job) {
    var p = plan(obj(job).plan);
    var t = 0;
    var rows = '';
    for (var i = 0; i < p.segs.length; i++) {
      var s = p.segs[i];
      var from = t;
      t += s.min;
      rows += '<tr><td class="c">' + (i + 1) + '</td><td>' + esc(s.name) + '</td><td class="c">' +
        nice(s.min) + '</td><td class="c">' + range(from, t) + '</td></tr>';
    }
    if (!rows) {
      rows = '<tr><td colspan="4" style="text-align:center;color:#5b6884">אין חלקים</td></tr>';
    }
    var head = '<div class="hd"><b>' + esc(p.name) + '</b><span>' +
      esc('מהלך השיעור · ' + nice(t) + ' דקות') + '<br>' + ymd().split('-').reverse().join('.') +
      '</span></div>';
    var table = '<table><thead><tr><th class="top" colspan="4">' + head + '</th></tr>' +
      '<tr><th>#</th><th>החלק</th><th>דקות</th><th>מדקה עד דקה</th></tr></thead>' +
      '<tbody>' + rows + '</tbody></table>';
    var foot = '<div class="ft"><img src="__LOGO__" alt="">' + esc(CREDIT) + '</div>';
    return {
      title: p.name + ' - מהלך השיעור',
      css: '@page{size:A4 portrait;margin:12mm 13mm}' + KITCSS,
      body: '<div class="pg">' + table + foot + '</div>'
    };
  }

  // ===== Random groups: a fair shuffle and groups as even as possible =====

  // Groups the dialog may ask for, and pupils per group, both from 2 to 12.
  var GROUPS_MIN = 2;
  var GROUPS_MAX = 12;
  var RAND_SPAN = 4294967296;

  // 32 random bits from the system's cryptographic source, taken from it in batches.
  var randPool = new Uint32Array(256);
  var randLeft = 0;
  function rand32() {
    if (!randLeft) {
      globalThis.crypto.getRandomValues(randPool);
      randLeft = randPool.length;
    }
    return randPool[--randLeft];
  }

  // A whole number from 0 to n - 1, each equally likely: values from the top end of the 32-bit
  // range that would favour the low numbers (the remainder of 2^32 / n) are drawn again.
  function randBelow(n, next) {
    var draw = next || rand32;
    var limit = RAND_SPAN - RAND_SPAN % n;
    for (;;) {
      var v = draw();
      if (v < limit) return v % n;
    }
  }

  // A new array with the items in a uniformly random order (Fisher and Yates).
  function shuffle(items, next) {
    var a = Array.isArray(items) ? items.slice() : [];
    for (var i = a.length - 1; i > 0; i--) {
      var j = randBelow(i + 1, next);
      var t = a[i];
      a[i] = a[j];
      a[j] = t;
    }
    return a;
  }

  // How many groups `count` pupils make: `n` groups ("count"), or groups of at most `n` pupils
  // ("size"); never more groups than pupils, and at least one when there is anyone.
  function groupCount(count, n, by) {
    if (!(count > 0)) return 0;
    var g = by === 'size' ? Math.ceil(count / n) : n;
    return Math.max(1, Math.min(count, g));
  }

  // The items shuffled and dealt into groups whose sizes differ by at most one, the larger
  // groups first.
  function groups(items, n, by, next) {
    var a = shuffle(items, next);
    var g = groupCount(a.length, n, by);
    var out = [];
    var small = Math.floor(a.length / g);
    var big = a.length % g;
    for (var k = 0, at = 0; k < g; k++) {
      var size = small + (k < big ? 1 : 0);
      out.push(a.slice(at, at + size));
      at += size;
    }
    return out;
  }

  return {
    // data document
    esc: esc,
    str: str,
    num: num,
    uid: uid,
    byId: byId,
    clean: clean,
    person: person,
    list: list,
    seg: seg,
    plan: plan,
    settings: settings,
    normalize: normalize,
    blank: blank,
    demoList: demoList,
    demoPlan: demoPlan,
    PRESETS: PRESETS,
    CREDIT: CREDIT,
    // the limits of the document: pupils per list, lists, plans and segments per plan
    MAXN: MAXN,
    MAXLISTS: MAXLISTS,
    MAXPLANS: MAXPLANS,
    MAXSEGS: MAXSEGS,
    unpack: unpack,
    docPatch: docPatch,
    applyPatch: applyPatch,
    // time and dates
    pad: pad,
    ymd: ymd,
    fmt: fmt,
    fmtMs: fmtMs,
    secsUntil: secsUntil,
    gem: gem,
    heDate: heDate,
    dayName: dayName,
    gDate: gDate,
    planTotal: planTotal,
    nice: nice,
    // name-list import
    parseTable: parseTable,
    analyze: analyze,
    namesFrom: namesFrom,
    tableNames: tableNames,
    bestSheet: bestSheet,
    // random groups
    GROUPS_MIN: GROUPS_MIN,
    GROUPS_MAX: GROUPS_MAX,
    randBelow: randBelow,
    shuffle: shuffle,
    groupCount: groupCount,
    groups: groups,
    // print page: kitParts
    kitParts: kitParts
  };
})();
if (typeof module === 'object' && module && module.exports) module.exports = Core;
