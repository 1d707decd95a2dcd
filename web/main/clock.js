// ===== Clock and stopwatch =====
var W = { acc: 0, start: 0, run: false, laps: [] };

function drawClock() {}
function drawWatch() {}
function drawLaps() {}
