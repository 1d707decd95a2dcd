// ===== Lesson plan: editor and runner =====
// Not built yet: the run record and the operations that the frame, the keyboard and the
// full-screen bar call, doing nothing.
var P = { run: false, i: 0, end: 0, left: 0, paused: false };

function pGo() {}
function pSkip() {}
function pStop(finished) {
  void finished;
}
function pTick() {}
function drawPlan() {}
function drawPlanSide() {}
