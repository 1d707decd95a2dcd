// ===== Settings dialog =====
function syncSet() {}

$('setBtn').addEventListener('click', function () {
  syncSet();
  Base.open('setDlg');
});
