// ===== Random groups of the current list, on the queue's stage =====
// G.g holds the groups shown (pupils' ids, group by group), or null while none are; G.n and
// G.by are the dialog's last choice. Names are looked up in the current list at each drawing,
// like the queue's.

var G = { g: null, n: 4, by: 'count' };
var GR_BY = { count: 'מספר קבוצות', size: 'תלמידים בקבוצה' };
var GR_NO_NAMES = 'עוד אין שמות ברשימה. לוחצים ➕ ליצירת רשימה, או 📥 להבאה מאקסל.';
var GR_BAD_N = 'בוחרים מספר בין ' + C.GROUPS_MIN + ' ל-' + C.GROUPS_MAX + '.';
// The smallest and largest text of the cards, in pixels.
var GR_FONT_MIN = 8;
var GR_FONT_MAX = 64;
var GR_COLS_MAX = 12;
// What the cards were last built from, and whether the stage changed size since they were fitted.
var grKey = '';
var grFitDue = false;

function grReset() {
  G.g = null;
}

// After an edit of the current list: those who left it leave their groups; an emptied group goes.
function grPrune() {
  if (!G.g) return;
  var l = lCur();
  var ids = new Set(l ? l.items.map(function (p) { return p.id; }) : []);
  var seen = new Set();
  var g = G.g.map(function (group) {
    return group.filter(function (id) {
      if (!ids.has(id) || seen.has(id)) return false;
      seen.add(id);
      return true;
    });
  }).filter(function (group) { return group.length > 0; });
  G.g = g.length ? g : null;
}

function grPupils() {
  var l = lCur();
  return l ? l.items.map(function (p) { return p.id; }) : [];
}

// The number asked for in the dialog, or null when it is not a whole number within bounds.
function grAsked() {
  var v = Number($('grN').value);
  return Number.isInteger(v) && v >= C.GROUPS_MIN && v <= C.GROUPS_MAX ? v : null;
}

function grByChosen() {
  var r = document.querySelector('input[name="grBy"]:checked');
  return r && GR_BY[r.value] ? r.value : 'count';
}

// The dialog's line on what the choice makes of this list.
function grDrawPreview() {
  var by = grByChosen();
  var n = grAsked();
  $('grNL').textContent = GR_BY[by];
  $('grN').classList.toggle('bad', n === null);
  var count = grPupils().length;
  if (n === null) {
    $('grSee').textContent = GR_BAD_N;
    return;
  }
  var g = C.groupCount(count, n, by);
  var small = Math.floor(count / g);
  var sizes = count % g ? small + '–' + (small + 1) : String(small);
  $('grSee').textContent = plural(count, 'תלמיד אחד', 'תלמידים') + ' ← ' + plural(g, 'קבוצה אחת', 'קבוצות') +
    ', ' + sizes + ' בכל קבוצה.';
}

function grOpen() {
  if (!grPupils().length) {
    Base.toast(GR_NO_NAMES, null, true);
    return;
  }
  $('grN').value = String(G.n);
  setR('grBy', G.by);
  grDrawPreview();
  Base.open('grDlg');
}

function grDeal() {
  G.g = C.groups(grPupils(), G.n, G.by);
  if (!G.g.length) G.g = null;
  render();
}

function grGo() {
  var n = grAsked();
  if (n === null) {
    Base.toast(GR_BAD_N, null, true);
    $('grN').focus();
    return;
  }
  if (!grPupils().length) {
    Base.close('grDlg');
    Base.toast(GR_NO_NAMES, null, true);
    return;
  }
  G.n = n;
  G.by = grByChosen();
  Base.close('grDlg');
  grDeal();
  // The keyboard goes on where the groups are, once the draw asked for has shown them.
  queueMicrotask(function () { $('grAgain').focus(); });
}

function grHide() {
  var back = $('qvGroups').contains(document.activeElement);
  G.g = null;
  render();
  if (back) $('qGroups').focus();
}

function grCards() {
  var box = $('grList');
  box.textContent = '';
  G.g.forEach(function (group, k) {
    var card = qEl('div', 'grp');
    card.setAttribute('role', 'listitem');
    card.appendChild(qEl('h3', '', 'קבוצה ' + (k + 1)));
    var names = qEl('ul', '');
    group.forEach(function (id) { names.appendChild(qEl('li', '', qName(id), true)); });
    card.appendChild(names);
    box.appendChild(card);
  });
}

// Something in the cards reaches past its box (a name too wide, a card too tall, the cards
// below the stage).
function grOverflows(box) {
  if (box.scrollHeight > box.clientHeight + 1 || box.scrollWidth > box.clientWidth + 1) return true;
  var cards = box.children;
  for (var i = 0; i < cards.length; i++) {
    var c = cards[i];
    if (c.scrollHeight > c.clientHeight + 1 || c.scrollWidth > c.clientWidth + 1) return true;
  }
  return false;
}

// Chooses the columns and the largest text size at which nothing overflows: for each number
// of columns a search between the smallest and largest size, measured on the page. Only when
// the groups or the stage's size change.
function grFit() {
  var box = $('grList');
  var h = box.clientHeight;
  if (!box.clientWidth || !h || !G.g) return false;
  var count = G.g.length;
  var tallest = G.g.reduce(function (m, group) { return Math.max(m, group.length); }, 0);
  var best = { cols: 1, font: 0 };
  var at = function (cols, font) {
    setStyle(box, '--gc', String(cols));
    setStyle(box, '--gf', font + 'px');
    return !grOverflows(box);
  };
  for (var cols = 1; cols <= Math.min(count, GR_COLS_MAX); cols++) {
    // No larger than the lines of the tallest group allow in its row.
    var rows = Math.ceil(count / cols);
    var hi = Math.min(GR_FONT_MAX, Math.floor(h / rows / ((tallest + 1.4) * 1.2)) + 1);
    if (hi <= best.font || !at(cols, GR_FONT_MIN)) continue;
    var lo = GR_FONT_MIN;
    while (hi - lo > 1) {
      var mid = (lo + hi) >> 1;
      if (at(cols, mid)) lo = mid;
      else hi = mid;
    }
    if (lo > best.font) best = { cols: cols, font: lo };
  }
  at(best.font ? best.cols : Math.min(count, GR_COLS_MAX), best.font || GR_FONT_MIN);
  return true;
}

// Part of the queue's stage: the groups in place of the queue while they are shown.
function grDraw() {
  var shown = !!G.g;
  setHidden('qvQueue', shown);
  setHidden('qvGroups', !shown);
  if (!shown) {
    grKey = '';
    return;
  }
  var l = lCur();
  var names = new Map(l ? l.items.map(function (p) { return [p.id, p.name]; }) : []);
  var key = JSON.stringify(G.g.map(function (group) { return group.map(function (id) { return names.get(id); }); }));
  if (key !== grKey) {
    grKey = key;
    grCards();
    grFitDue = true;
  }
  if (grFitDue) grFitDue = !grFit();
}

$('qGroups').addEventListener('click', grOpen);
$('grGo').addEventListener('click', grGo);
$('grAgain').addEventListener('click', grDeal);
$('grHide').addEventListener('click', grHide);
$('grN').addEventListener('input', grDrawPreview);
$('grN').addEventListener('keydown', function (e) {
  if (e.key === 'Enter') {
    e.preventDefault();
    grGo();
  }
});
document.querySelectorAll('input[name="grBy"]').forEach(function (r) { r.addEventListener('change', grDrawPreview); });
// The stage grows and shrinks with the window and full screen: the cards are fitted again.
if (typeof ResizeObserver === 'function') {
  new ResizeObserver(function () {
    grFitDue = true;
    if (G.g && MODE === 'queue') render();
  }).observe($('stage'));
}
