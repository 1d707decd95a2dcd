// ===== Speaking queue =====
// Not built yet: the record and the operations that the frame and the full-screen bar call.
var Q = { q: [], now: null, since: 0, warned: false, counts: {}, day: '' };

function qNext(rand) {
  void rand;
}
function drawQueue() {}
function drawQueueSide() {
  drawLists();
}
