// ===== Backups, restoring, and the list and plan exports =====
// A restore replaces the whole document, but only after the document of this moment has been
// written as a backup file; it then goes out through the ordinary save, so every window takes it.

var BK_NOT = 'הקובץ הזה אינו גיבוי של טיקורה. שום דבר לא השתנה.';
var BK_UNREADABLE = 'לא הצלחנו לקרוא את הגיבוי הזה';
var BK_FILE = /\.(tikora|json)$/i;
// The host takes no body beyond 40 MiB, so no restore of a larger file could be saved.
var BK_MAX_BYTES = 40 * 1024 * 1024;
// `gen`: bumped at every opening, so backups read for an earlier one are dropped; `pick`: the
// chosen backup ({ raw, what }); `runs`: a backup or restore is on its way.
var BK = { gen: 0, pick: null, runs: false };
var xRuns = false;

// Today as DD.MM.YYYY, as the file names carry it.
function bkToday() {
  return C.ymd().split('-').reverse().join('.');
}

// A path inside a right-to-left sentence, isolated so it reads in its own direction.
function bkPath(p) {
  return '\u2068' + (typeof p === 'string' ? p : '') + '\u2069';
}

// The backup as the data document it would restore, or null when it has not that shape.
function bkDoc(raw) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  if (!Array.isArray(raw.lists) && !Array.isArray(raw.plans)) return null;
  return C.normalize(raw);
}

function bkHolds(doc) {
  var pupils = doc.lists.reduce(function (n, l) { return n + l.items.length; }, 0);
  return plural(doc.lists.length, 'רשימה אחת', 'רשימות') + ' · ' + plural(pupils, 'תלמיד אחד', 'תלמידים') +
    ' · ' + plural(doc.plans.length, 'מהלך שיעור אחד', 'מהלכי שיעור');
}

// A stored day (YYYY-MM-DD) in Hebrew: the weekday, the Hebrew date and the Gregorian one.
function bkDayText(day) {
  var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!m) return day;
  var d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12);
  return C.dayName(d) + ' · ' + C.heDate(d) + ' · ' + C.gDate(d);
}

function bkFail(e) {
  Base.toast(e && e.message ? e.message : SAVE_FAILED, null, true);
}

// ----- Saving a backup file -----

function bkSave(name) {
  return Base.api('/api/backupfile', { name: name, data: D }).then(function (r) {
    if (!r || typeof r.path !== 'string' || r.path === '') throw new Error(SAVE_FAILED);
    return r.path;
  });
}

$('sBackup').addEventListener('click', function () {
  if (BK.runs) return;
  BK.runs = true;
  bkSave('גיבוי טיקורה ' + bkToday()).then(function (p) {
    Base.toast('✓ הגיבוי נשמר: ' + bkPath(p));
  }, bkFail).then(function () { BK.runs = false; });
});

$('sFolder').addEventListener('click', function () {
  Base.api('/api/folder', {}).catch(bkFail);
});

// ----- Restoring -----

// Puts the backup in place of the document. What runs keeps running, except a plan run whose
// plan is not in the backup, which stops without its sound.
function bkReplace(raw) {
  var ran = P.run && pPlan() ? pPlan().id : null;
  var list = D.cur;
  D = C.normalize(raw);
  if (ran !== null && C.byId(D.plans, ran)) D.plan = ran;
  else if (ran !== null) pStop(false);
  all();
  if (D.cur !== list) qReset();
  else qPrune();
  drawQueueSide();
}

function bkRestore(pick) {
  if (!SV.loaded) {
    Base.toast(LOAD_FAILED, null, true);
    return;
  }
  Base.ask('לשחזר את ' + pick.what + '?',
    'הרשימות, מהלכי השיעור וההגדרות שבתוכנה עכשיו יוחלפו במה שבגיבוי. קודם נשמר עותק של המצב הנוכחי בתיקיית הקבצים.',
    '↩️ שחזור', function () {
      if (BK.runs) return;
      BK.runs = true;
      bkSave('לפני שחזור ' + bkToday()).then(function (p) {
        bkReplace(pick.raw);
        Base.close('bkDlg');
        // Said once the restored document is stored.
        SV.told = '✓ שוחזר ' + pick.what + '. המצב הקודם נשמר בקובץ: ' + bkPath(p);
        save(true);
      }, bkFail).then(function () { BK.runs = false; });
    });
}

// Shows the chosen backup under the rows, with the button that restores it.
function bkChoose(pick) {
  BK.pick = pick;
  var show = $('bkShow');
  show.textContent = '';
  if (pick) {
    var b = document.createElement('b');
    b.textContent = pick.title;
    var s = document.createElement('span');
    s.textContent = bkHolds(pick.doc);
    show.append(b, s);
  }
  show.hidden = !pick;
  $('bkGo').hidden = !pick;
  document.querySelectorAll('#bkRows button').forEach(function (r) {
    r.setAttribute('aria-pressed', pick && r.getAttribute('data-day') === pick.day ? 'true' : 'false');
  });
}

function bkRow(day) {
  var b = document.createElement('button');
  b.type = 'button';
  b.className = 'bkrow';
  b.disabled = true;
  b.setAttribute('data-day', day);
  b.setAttribute('aria-pressed', 'false');
  var t = document.createElement('b');
  t.textContent = bkDayText(day);
  var s = document.createElement('small');
  s.textContent = 'קוראים...';
  b.append(t, s);
  return b;
}

// Reads one daily backup into its row: what it holds, or that it cannot be read.
function bkReadRow(row, day, g) {
  return Base.api('/api/backupread', { day: day }).then(bkDoc, function () { return null; }).then(function (doc) {
    if (g !== BK.gen) return;
    row.lastChild.textContent = doc ? bkHolds(doc) : BK_UNREADABLE;
    row.classList.toggle('bad', !doc);
    row.disabled = !doc;
    row.bkDoc = doc;
  });
}

function bkOpenDaily() {
  var g = ++BK.gen;
  var rows = $('bkRows');
  rows.textContent = '';
  rows.hidden = false;
  $('bkNone').hidden = true;
  $('bkT').textContent = '↩️ שחזור מגיבוי יומי';
  bkChoose(null);
  Base.open('bkDlg');
  Base.api('/api/backups').then(function (list) {
    if (g !== BK.gen) return null;
    var days = (Array.isArray(list) ? list : []).map(function (b) { return b && b.day; }).filter(function (d) {
      return typeof d === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(d);
    }).sort().reverse();
    $('bkNone').hidden = days.length > 0;
    days.forEach(function (day) { rows.appendChild(bkRow(day)); });
    return Promise.all(Array.prototype.map.call(rows.children, function (r) {
      return bkReadRow(r, r.getAttribute('data-day'), g);
    }));
  }).then(function () {
    if (g !== BK.gen || $('bkDlg').hidden || $('bkDlg').contains(document.activeElement)) return;
    var first = $('bkRows').querySelector('button:not([disabled])');
    (first || $('bkDlg').querySelector('.foot [data-close]')).focus();
  }, bkFail);
}

$('bkRows').addEventListener('click', function (e) {
  var r = e.target instanceof Element ? e.target.closest('button[data-day]') : null;
  if (!r || !r.bkDoc) return;
  var day = r.getAttribute('data-day');
  var when = bkDayText(day);
  bkChoose({ raw: null, doc: r.bkDoc, day: day, title: 'הגיבוי של ' + when, what: 'הגיבוי של ' + when });
});

$('bkGo').addEventListener('click', function () {
  var pick = BK.pick;
  if (!pick) return;
  if (pick.raw !== null) {
    bkRestore(pick);
    return;
  }
  // A daily backup is read again at the moment of restoring, as it is stored now.
  Base.api('/api/backupread', { day: pick.day }).then(function (raw) {
    if (!bkDoc(raw)) throw new Error(BK_UNREADABLE);
    bkRestore({ raw: raw, what: pick.what });
  }).catch(bkFail);
});

// A file chosen by the user: read, checked, and shown in the dialog for restoring.
function bkFile(file) {
  var g = ++BK.gen;
  var read = file.size > BK_MAX_BYTES ? Promise.resolve(null) : file.text().then(function (t) {
    try { return JSON.parse(t.replace(/^\uFEFF/, '')); } catch (e) { return null; }
  });
  read.then(function (raw) {
    if (g !== BK.gen) return;
    var doc = bkDoc(raw);
    if (!doc) {
      Base.toast(BK_NOT, null, true);
      return;
    }
    var what = 'הגיבוי מהקובץ "' + C.clean(file.name) + '"';
    $('bkRows').textContent = '';
    $('bkRows').hidden = true;
    $('bkNone').hidden = true;
    $('bkT').textContent = '↩️ שחזור מקובץ';
    bkChoose({ raw: raw, doc: doc, day: null, title: what, what: what });
    Base.open('bkDlg');
  }, bkFail);
}

// From the import dialog: a backup file chosen there is offered as a restore, never read as
// names. False for every other file.
function bkFromImport(file) {
  if (!BK_FILE.test(file.name)) return false;
  Base.close('impDlg');
  bkFile(file);
  return true;
}
// The import dialog's chooser lists backup files too.
$('imFile').accept += ',.tikora,.json';

$('sRestore').addEventListener('click', bkOpenDaily);
$('sRestoreFile').addEventListener('click', function () {
  // Emptied first, so that choosing the same file again is a change.
  $('sFileIn').value = '';
  $('sFileIn').click();
});
$('sFileIn').addEventListener('change', function () {
  var f = this.files && this.files[0];
  if (f) bkFile(f);
});

// ----- Exports: the list as CSV, the plan as a Word document -----

// One CSV field: quoted when it holds a separator, a quote or a line end; a text a spreadsheet
// would take for a formula is kept as text.
function xCsvField(v) {
  var s = String(v);
  if (/^[=+\-@\t\r]/.test(s)) s = "'" + s;
  return /[",\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
}

function xCsv(l) {
  var lines = [['שם', 'תורות היום']].concat(l.items.map(function (p) { return [p.name, qCount(p.id)]; }));
  return lines.map(function (r) { return r.map(xCsvField).join(','); }).join('\r\n') + '\r\n';
}

// Runs one export at a time and names the file it wrote, or says in red why there is none.
function xExport(path, body) {
  if (xRuns) return;
  xRuns = true;
  Base.api(path, body).then(function (r) {
    if (!r || typeof r.path !== 'string' || r.path === '') throw new Error(SAVE_FAILED);
    Base.toast('✓ הקובץ נשמר: ' + bkPath(r.path));
  }).catch(bkFail).then(function () { xRuns = false; });
}

$('lCsv').addEventListener('click', function () {
  var l = lCur();
  if (!l) {
    Base.toast('אין רשימה לשמור.', null, true);
    return;
  }
  xExport('/api/csv', { name: l.name, text: xCsv(l) });
});

function xCell(text, opt) {
  opt = opt || {};
  return { paras: [[{ text: String(text), b: !!opt.b, color: opt.color || '' }]], shade: opt.shade || '' };
}

// The plan as the print sheet lays it out: heading, the table of segments, the total.
function xPlanDoc(p) {
  var head = ['#', 'החלק', 'דקות', 'מדקה עד דקה'].map(function (h) {
    return xCell(h, { b: true, color: 'FFFFFF', shade: '0B1D49' });
  });
  var t = 0;
  var rows = p.segs.map(function (s, k) {
    var from = t;
    t += s.min;
    return [xCell(k + 1), xCell(s.name), xCell(C.nice(s.min)), xCell(C.nice(from) + '\u2013' + C.nice(t))];
  });
  return {
    title: p.name + ' - מהלך השיעור',
    credit: C.CREDIT,
    blocks: [
      { t: 'h1', runs: [{ text: p.name }] },
      { t: 'p', runs: [{ text: 'מהלך השיעור · ' + bkToday(), color: '5B6884' }] },
      { t: 'table', head: true, keep: true, widths: [8, 52, 15, 25], rows: [head].concat(rows) },
      { t: 'p', runs: [{ text: 'סה״כ ' + C.nice(t) + ' דקות', b: true }] }
    ]
  };
}

$('pDocx').addEventListener('click', function () {
  var p = pPrintable();
  if (p) xExport('/api/docx', { name: p.name, doc: xPlanDoc(p) });
});
