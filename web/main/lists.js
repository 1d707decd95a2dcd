// ===== Name lists: the list row of the queue panel and the name dialog =====
// Not built yet: the list row's drawing, which the queue panel's drawing calls, doing nothing.
function drawLists() {}
