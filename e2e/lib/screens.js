'use strict';
// The screens classrooms have: projectors at 1024×768, 1280×720 and 1366×768 and boards at
// 1920×1080, each as the page sees it in a window (the browser's frame takes 30 px) and in full
// screen.
const SCREENS = [
  { name: '1024x768', win: { width: 1024, height: 738 }, full: { width: 1024, height: 768 } },
  { name: '1280x720', win: { width: 1280, height: 690 }, full: { width: 1280, height: 720 } },
  { name: '1366x768', win: { width: 1366, height: 738 }, full: { width: 1366, height: 768 } },
  { name: '1920x1080', win: { width: 1920, height: 1050 }, full: { width: 1920, height: 1080 } },
];

module.exports = { SCREENS };
