// ===== Full screen, corner widgets and keyboard =====
// Not built yet: the operations that the frame and the tools call, doing nothing.
function goFull(on) {
  void on;
}
function isFull() {
  return false;
}
function idle() {}
function drawFbar() {}
function drawCorner() {}
function typing(e) {
  void e;
  return false;
}
