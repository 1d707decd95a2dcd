// ===== Name-list import dialog =====

var IMP = null;
// Bumped by every paste, file and opening: a read that finishes after a newer one is dropped.
var iGen = 0;

function iNext() {
  iGen++;
  // A read still under way no longer counts, and neither does its veil.
  Base.busy('');
  return iGen;
}

// Shows what a table holds and keeps its names for imGo; `base` fills an empty name field.
function iShow(rows, base) {
  var a = C.analyze(rows);
  IMP = a.rows.length ? C.namesFrom(a.rows, { head: a.head, col: a.col, col2: a.col2 }) : null;
  var n = IMP ? IMP.length : 0;
  $('imInfo').textContent = n ?
    'נמצאו ' + plural(n, 'שם אחד', 'שמות') + ': ' + IMP.slice(0, 8).join(', ') + (n > 8 ? '...' : '') :
    'לא נמצאו שמות.';
  if (base && !$('imName').value) $('imName').value = base;
  $('imGo').disabled = !n;
}

function iFile(file) {
  if (bkFromImport(file)) return;
  var g = iNext();
  var base = file.name.replace(/\.[^.]*$/, '');
  var xlsx = /\.xlsx$/i.test(file.name);
  if (xlsx) Base.busy('קוראים את קובץ האקסל...');
  file.arrayBuffer().then(function (buf) {
    return xlsx ? Xlsx.read(buf) : C.parseTable(Xlsx.fileText(buf));
  }).then(function (rows) {
    if (g === iGen) iShow(rows, base);
  }, function (e) {
    if (g === iGen) Base.toast(Xlsx.message(e), null, true);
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
