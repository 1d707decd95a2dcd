// ===== Name lists: the list row of the queue panel and the name dialog =====

var L_FULL = 'אפשר לשמור עד 60 רשימות. מוחקים רשימה ואז מוסיפים חדשה.';
var NDmode = 'new';

// The current list: the one `cur` names, else the first, else null.
function lCur() {
  return C.byId(D.lists, D.cur) || D.lists[0] || null;
}

// Refuses, with the reason, when no list can be added.
function lRoom() {
  if (D.lists.length < C.MAXLISTS) return true;
  Base.toast(L_FULL, null, true);
  return false;
}

// Appends a new list and makes it current; false (with the reason shown) at the limit.
function lAdd(l) {
  if (!lRoom()) return false;
  D.lists.push(l);
  D.cur = l.id;
  qReset();
  return true;
}

function drawLists() {
  var sel = $('lSel');
  var cur = lCur();
  sel.textContent = '';
  if (!D.lists.length) sel.appendChild(new Option('אין רשימות', ''));
  D.lists.forEach(function (l) {
    var o = new Option(l.name + ' (' + l.items.length + ')', l.id);
    o.selected = l === cur;
    sel.appendChild(o);
  });
  sel.disabled = !cur;
  $('lRen').disabled = !cur;
  $('lDel').disabled = !cur;
}

// The start of a line telling that `found` names were more than a list keeps.
function namesCut(found) {
  return 'נמצאו ' + found + ' שמות, ונשמרים רק ' + C.MAXN + ' הראשונים';
}

// The names of the name dialog's text, one a line, all of them (the list keeps MAXN).
function lNames() {
  return $('ndText').value.split('\n').map(C.clean).filter(function (n) { return n !== ''; });
}

function lCutNote() {
  var found = lNames().length;
  $('ndInfo').textContent = found > C.MAXN ? namesCut(found) + '.' : '';
}

function lOpen(mode) {
  var l = lCur();
  if (mode === 'edit' && !l) return;
  if (mode === 'new' && !lRoom()) return;
  NDmode = mode;
  $('ndT').textContent = mode === 'new' ? 'רשימה חדשה' : 'עריכת הרשימה';
  $('ndName').value = mode === 'new' ? '' : l.name;
  $('ndText').value = mode === 'new' ? '' : l.items.map(function (p) { return p.name; }).join('\n');
  $('ndDemo').hidden = mode !== 'new';
  lCutNote();
  Base.open('nameDlg');
}

// The new pupils of an edited list: each old pupil is taken again, once, by the first line
// that still holds its name; every other line is a new pupil with an id of its own.
function lRepeople(old, names) {
  var byName = new Map();
  old.forEach(function (p) {
    if (!byName.has(p.name)) byName.set(p.name, []);
    byName.get(p.name).push(p);
  });
  return names.map(function (n) {
    var same = byName.get(n);
    return same && same.length ? same.shift() : C.person({ name: n });
  });
}

function lDone() {
  save(true);
  Base.close('nameDlg');
  drawQueueSide();
  render();
}

$('ndSave').addEventListener('click', function () {
  var name = C.clean($('ndName').value);
  var names = lNames().slice(0, C.MAXN);
  if (!name) {
    $('ndName').focus();
    Base.toast('כותבים שם לרשימה.', null, true);
    return;
  }
  if (NDmode === 'new') {
    if (!lAdd(C.list({ name: name, items: names.map(function (n) { return { name: n }; }) }))) return;
  } else {
    var l = lCur();
    if (!l) return;
    l.name = name;
    l.items = lRepeople(l.items, names);
    qPrune();
  }
  lDone();
});

$('ndDemo').addEventListener('click', function () {
  if (lAdd(C.demoList())) lDone();
});

$('lSel').addEventListener('change', function () {
  var l = D.lists[this.selectedIndex];
  if (!l) return;
  // A list sharing an earlier list's id could never be chosen by it: it gets its own.
  if (C.byId(D.lists, l.id) !== l) l.id = C.uid();
  D.cur = l.id;
  qReset();
  save();
  drawQueueSide();
  render();
});

$('ndText').addEventListener('input', lCutNote);

$('lNew').addEventListener('click', function () { lOpen('new'); });
$('lRen').addEventListener('click', function () { lOpen('edit'); });
$('lDel').addEventListener('click', function () {
  var l = lCur();
  if (!l) return;
  Base.ask('למחוק את הרשימה "' + l.name + '"?', 'השמות שבה יימחקו מהתוכנה.', '🗑 מחיקה', function () {
    // The list asked about, found by itself: another list may carry the same id.
    var k = D.lists.indexOf(l);
    if (k < 0) return;
    D.lists.splice(k, 1);
    D.cur = D.lists.length ? D.lists[0].id : '';
    qReset();
    save(true);
    drawQueueSide();
    render();
  });
});
