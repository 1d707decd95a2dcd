// ===== Noise traffic light =====
// Not built yet: the record and the operations that the frame, the corner widget and the
// full-screen bar call, doing nothing.
var N = { on: false, state: 'off', lvl: 0 };

function nStart() {}
function nStop() {}
function nRead() {}
function drawNoise() {}
function drawNoiseSide() {}
function nSync() {}
