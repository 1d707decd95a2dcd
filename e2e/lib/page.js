'use strict';
// Reading the shell's state out of the page, as the user sees it.

// Whether the element with that id is shown (not hidden by its attribute).
function shown(page, id) {
  return page.evaluate((i) => !document.getElementById(i).hidden, id);
}

// The toast: shown, its text and button labels, the red form and its ground colour.
function toastState(page) {
  return page.evaluate(() => {
    const t = document.getElementById('toast');
    return {
      shown: !t.hidden,
      text: document.getElementById('toastText').textContent,
      buttons: [...document.querySelectorAll('#toastBtns button')].map((b) => b.textContent),
      bad: t.classList.contains('bad'),
      ground: getComputedStyle(t).backgroundColor,
    };
  });
}

module.exports = { shown, toastState };
