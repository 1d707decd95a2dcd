// ===== Name-list import dialog =====
// Not built yet.
