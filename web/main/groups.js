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
  // The keyboard goes on where the groups are.
  $('grAgain').focus();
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

// Chooses the columns and the text size for the cards to fill the space they have: first an
// estimate from the longest group and the longest name, then smaller until nothing overflows.
function grFit() {
  var box = $('grList');
  var w = box.clientWidth;
  var h = box.clientHeight;
  if (!w || !h || !G.g) return false;
  var count = G.g.length;
  var tallest = 0;
  var widest = 4;
  G.g.forEach(function (group) {
    tallest = Math.max(tallest, group.length);
    group.forEach(function (id) { widest = Math.max(widest, qName(id).length); });
  });
  var best = { cols: 1, font: 0 };
  for (var cols = 1; cols <= count; cols++) {
    var rows = Math.ceil(count / cols);
    // Lines of 1.2 em: the names, the heading (1.3 em high) and the card's padding.
    var byHeight = (h / rows - 12) / ((tallest + 2.2) * 1.2);
    var byWidth = (w / cols - 12) / (widest * 0.6 + 1.6);
    var font = Math.min(byHeight, byWidth, GR_FONT_MAX);
    if (font > best.font) best = { cols: cols, font: font };
  }
  var size = Math.max(GR_FONT_MIN, Math.floor(best.font));
  setStyle(box, '--gc', String(best.cols));
  setStyle(box, '--gf', size + 'px');
  while (size > GR_FONT_MIN && grOverflows(box)) {
    size = Math.max(GR_FONT_MIN, Math.floor(size * 0.92));
    setStyle(box, '--gf', size + 'px');
  }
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
