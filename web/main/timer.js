// ===== Countdown timer =====
var T = { total: 600, left: 600, end: 0, run: false, done: false, w5: false, w1: false };

function tTick() {}
function tAll() {}
function drawTimer() {}
