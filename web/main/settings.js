// ===== Settings dialog: every change applies and is saved at once =====

function setR(name, value) {
  var inputs = document.querySelectorAll('input[type=radio][name="' + name + '"]');
  for (var i = 0; i < inputs.length; i++) {
    if (inputs[i].value === value) {
      inputs[i].checked = true;
      return;
    }
  }
}

function sSpeakText(sec) {
  return sec === 0 ? 'בלי' : C.fmt(sec);
}

function syncSet() {
  var s = S();
  $('sSound').checked = s.sound;
  setR('sBell', s.bell);
  $('sVol').value = s.vol;
  $('sVolV').textContent = String(s.vol);
  $('sW5').checked = s.warn5;
  $('sW1').checked = s.warn1;
  setR('sDig', s.digits);
  $('sCClock').checked = s.sideClock;
  $('sCLight').checked = s.sideLight;
  // A stored value beyond the slider's end shows as it is, with the slider at its end.
  $('sSpeak').value = s.speakSec;
  $('sSpeakV').textContent = sSpeakText(s.speakSec);
  $('cSecs').checked = s.secs;
}

// A checkbox that sets one field; `draw`: the stage shows the change.
function sCheck(id, field, draw) {
  $(id).addEventListener('change', function () {
    S()[field] = this.checked;
    save();
    if (draw) render();
  });
}

sCheck('sSound', 'sound', false);
sCheck('sW5', 'warn5', false);
sCheck('sW1', 'warn1', false);
sCheck('sCClock', 'sideClock', true);
sCheck('sCLight', 'sideLight', true);

$('setDlg').addEventListener('change', function (e) {
  var r = e.target;
  if (!(r instanceof HTMLInputElement) || r.type !== 'radio' || !r.checked) return;
  if (r.name === 'sBell') {
    S().bell = r.value;
    save();
    bell(r.value, 1);
  } else if (r.name === 'sDig') {
    S().digits = r.value;
    save();
    render();
  }
});
$('sTest').addEventListener('click', function () { bell(); });
$('sVol').addEventListener('input', function () {
  S().vol = Number(this.value);
  $('sVolV').textContent = this.value;
  save();
});
$('sVol').addEventListener('change', function () { bell(); });
$('sSpeak').addEventListener('input', function () {
  S().speakSec = Number(this.value);
  $('sSpeakV').textContent = sSpeakText(S().speakSec);
  save();
  render();
});
$('setBtn').addEventListener('click', function () {
  syncSet();
  Base.open('setDlg');
});
