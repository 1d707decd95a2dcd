// ===== The stage's big digits, sized to fit =====
// Each big number takes the largest size at which its text fits the stage with a margin. The
// text is measured in a hidden copy of the same font, and only when its shape (its length and
// separators: figures are tabular, all one width) or the stage's size changes, never per tick.
var FIT_REF = 100;
var fitBox = { w: 0, h: 0 };
var fitKeys = new WeakMap();
// The text and stage size each number was last fitted at, so an unchanged one costs a compare.
var fitSeen = new WeakMap();
// The numbers of each mode's view (the views keep theirs for the page's life).
var fitDigs = {};
var fitProbe = null;

// The text as the measure sees it: every figure as 0, the widest-looking one.
function fitShape(e) {
  return e.textContent.replace(/[0-9]/g, '0');
}

function fitProbeFor(e) {
  if (!fitProbe) {
    fitProbe = document.createElement('div');
    fitProbe.className = 'fitprobe';
    fitProbe.setAttribute('aria-hidden', 'true');
    $('stage').appendChild(fitProbe);
  }
  var copy = e.cloneNode(true);
  copy.removeAttribute('id');
  copy.removeAttribute('style');
  copy.style.fontSize = FIT_REF + 'px';
  var walk = document.createTreeWalker(copy, NodeFilter.SHOW_TEXT);
  for (var n = walk.nextNode(); n; n = walk.nextNode()) n.data = n.data.replace(/[0-9]/g, '0');
  fitProbe.replaceChildren(copy);
  return copy;
}

// The share of the stage's width and height a number may take, from its stylesheet.
function fitShares(e) {
  var cs = getComputedStyle(e);
  return { w: parseFloat(cs.getPropertyValue('--fitw')) || 0.86, h: parseFloat(cs.getPropertyValue('--fith')) || 0.42 };
}

function fitDigits(e) {
  if (!fitBox.w || !fitBox.h) return;
  var seen = e.textContent + '|' + fitBox.w + 'x' + fitBox.h;
  if (fitSeen.get(e) === seen) return;
  fitSeen.set(e, seen);
  var key = fitShape(e) + '|' + fitBox.w + 'x' + fitBox.h;
  if (fitKeys.get(e) === key) return;
  fitKeys.set(e, key);
  var r = fitProbeFor(e).getBoundingClientRect();
  var share = fitShares(e);
  var size = share.h * fitBox.h;
  if (r.width > 0) size = Math.min(size, share.w * fitBox.w * FIT_REF / r.width);
  setStyle(e, 'font-size', Math.max(8, Math.floor(size)) + 'px');
}

// The numbers of the view on show.
function fitStage() {
  if (!fitDigs[MODE]) {
    var v = document.querySelector('.view[data-v="' + MODE + '"]');
    fitDigs[MODE] = v ? Array.prototype.slice.call(v.querySelectorAll('.dig')) : [];
  }
  fitDigs[MODE].forEach(fitDigits);
}

new ResizeObserver(function (entries) {
  var box = entries[entries.length - 1].contentRect;
  fitBox = { w: Math.round(box.width), h: Math.round(box.height) };
  render();
}).observe($('stage'));
