// ===== Name-list import dialog =====

var IMP = null;
// The sheets of the workbook shown, each {name, got: Core.tableNames of its rows}, or null.
var ISHEETS = null;
// Bumped by every paste, file and opening: a read that finishes after a newer one is dropped.
var iGen = 0;

function iNext() {
  iGen++;
  // A read still under way no longer counts, and neither does its veil.
  Base.busy('');
  return iGen;
}

// The result line of a table's names (Core.tableNames), telling a cut at the list's limit.
function iInfo(got) {
  var n = got.names.length;
  if (!n) return 'לא נמצאו שמות.';
  var head = got.found > n ? namesCut(got.found) : 'נמצאו ' + plural(n, 'שם אחד', 'שמות');
  return head + ': ' + got.names.slice(0, 8).join(', ') + (n > 8 ? '...' : '');
}

// Keeps a table's names for imGo and shows them; `base` fills an empty name field.
function iPut(got, base) {
  IMP = got.names.length ? got.names : null;
  $('imInfo').textContent = iInfo(got);
  if (base && !$('imName').value) $('imName').value = base;
  $('imGo').disabled = !IMP;
}

// The choice of sheets, shown for a workbook of more than one.
function iSheetChoice(sheets, at) {
  ISHEETS = sheets;
  var sel = $('imSheet');
  sel.textContent = '';
  (sheets || []).forEach(function (s, i) {
    var o = new Option((s.name || 'גיליון ' + (i + 1)) + ' (' + plural(s.got.found, 'שם אחד', 'שמות') + ')', String(i));
    o.selected = i === at;
    sel.appendChild(o);
  });
  $('imSheetBox').hidden = !sheets || sheets.length < 2;
}

function iShow(rows, base) {
  iSheetChoice(null, 0);
  iPut(C.tableNames(rows), base);
}

// A workbook: the sheet that gives the most names is shown first.
function iBook(sheets, base) {
  var list = sheets.map(function (s) { return { name: s.name, got: C.tableNames(s.rows) }; });
  var at = C.bestSheet(list.map(function (s) { return s.got; }));
  iSheetChoice(list, at);
  iPut(list[at].got, base);
}

// A file that could not be read leaves nothing to create.
function iFailed(message) {
  IMP = null;
  iSheetChoice(null, 0);
  $('imInfo').textContent = '';
  $('imGo').disabled = true;
  Base.toast(message, null, true);
}

function iFile(file) {
  if (bkFromImport(file)) return;
  var g = iNext();
  var base = file.name.replace(/\.[^.]*$/, '');
  if (/\.(xlsx|ods)$/i.test(file.name)) Base.busy('קוראים את קובץ האקסל...');
  file.arrayBuffer().then(function (buf) {
    return Xlsx.readFile(buf, file.name);
  }).then(function (got) {
    if (g !== iGen) return;
    if (got.sheets) iBook(got.sheets, base);
    else iShow(C.parseTable(got.text), base);
  }, function (e) {
    if (g === iGen) iFailed(Xlsx.message(e));
  }).then(function () {
    if (g === iGen) Base.busy('');
  });
}

// Closing the dialog, whichever way, drops a read still under way and takes its veil away.
new MutationObserver(function () {
  if ($('impDlg').hidden) iNext();
}).observe($('impDlg'), { attributes: true, attributeFilter: ['hidden'] });

$('lImp').addEventListener('click', function () {
  if (!lRoom()) return;
  iNext();
  IMP = null;
  iSheetChoice(null, 0);
  $('imPaste').value = '';
  $('imInfo').textContent = '';
  $('imName').value = '';
  $('imGo').disabled = true;
  Base.open('impDlg');
});

$('imPick').addEventListener('click', function () {
  // Emptied first, so that choosing the same file again is a change.
  $('imFile').value = '';
  $('imFile').click();
});

$('imFile').addEventListener('change', function () {
  var f = this.files && this.files[0];
  if (f) iFile(f);
});

$('imSheet').addEventListener('change', function () {
  var s = ISHEETS && ISHEETS[this.selectedIndex];
  if (s) iPut(s.got, '');
});

$('imPaste').addEventListener('input', function () {
  iNext();
  iShow(C.parseTable(this.value), '');
});

$('imGo').addEventListener('click', function () {
  if (!IMP || !IMP.length) return;
  var names = IMP;
  var l = C.list({
    name: C.clean($('imName').value) || 'רשימה מאקסל',
    items: names.map(function (n) { return { name: n }; })
  });
  if (!lAdd(l)) return;
  IMP = null;
  save(true);
  Base.close('impDlg');
  drawQueueSide();
  render();
  Base.toast('✓ נוצרה רשימה עם ' + plural(l.items.length, 'שם אחד', 'שמות') + '.');
});
