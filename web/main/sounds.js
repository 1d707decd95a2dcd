// ===== Sounds =====
function ac() {}
function tone() {}
function bell() {}
function ding() {}
