/* Lumaview page script, shared by every page.
 *
 * The program talks to a page by running the global functions below in it;
 * each of them leaves alone the parts a page does not have. A page talks to
 * the program through kiv(path), which the program catches as a navigation
 * to "kiv://" + path. Arguments are separated by '/', so an argument never
 * contains one; numbers are plain decimals. */

'use strict';

var KIV_SCHEME = 'kiv://';
/* A request frame only has to start its navigation; it goes away after this. */
var KIV_REQUEST_LIFETIME_MS = 2000;
/* How long the wearer looks at a control before the cursor presses it. */
var KIV_DWELL_MS = 1500;

/* Every request gets a frame of its own: a navigation replaces the previous
 * one in the same frame, so quick runs (a leave followed by an enter, the
 * steps of a drag) would lose all but the last. The page itself never
 * navigates. */
function kiv(path) {
  var frame = document.createElement('iframe');
  frame.className = 'kiv-request';
  frame.setAttribute('aria-hidden', 'true');
  frame.setAttribute('tabindex', '-1');
  frame.src = KIV_SCHEME + path;
  (document.body || document.documentElement).appendChild(frame);
  setTimeout(function () {
    if (frame.parentNode) {
      frame.parentNode.removeChild(frame);
    }
  }, KIV_REQUEST_LIFETIME_MS);
}

function kivClamp01(value) {
  var number = Number(value);
  if (!isFinite(number)) {
    return 0;
  }
  return Math.min(1, Math.max(0, number));
}

/* A fraction as a short plain decimal: 0, 0.5, 0.1234, 1 (never an exponent). */
function kivFraction(value) {
  return String(Math.round(kivClamp01(value) * 10000) / 10000);
}

/* Looking at a control starts the cursor's dwell; looking away cancels it. */
function kivStareTarget(element) {
  element.addEventListener('mouseenter', function () {
    kiv('stareEnter/' + KIV_DWELL_MS);
  });
  element.addEventListener('mouseleave', function () {
    kiv('stareExit');
  });
}

function kivElement(id) {
  return document.getElementById(id);
}

function kivSetText(id, text) {
  var element = kivElement(id);
  if (element) {
    element.textContent = String(text);
  }
}

/* "MM:SS" (minutes may exceed 59) to seconds; anything else reads as 0. */
function kivParseTime(text) {
  var match = /^\s*(\d+):(\d{1,2})\s*$/.exec(String(text));
  return match ? Number(match[1]) * 60 + Number(match[2]) : 0;
}

function kivFormatTime(seconds) {
  var whole = Math.max(0, Math.floor(seconds));
  var minutes = Math.floor(whole / 60);
  var rest = whole % 60;
  return (minutes < 10 ? '0' : '') + minutes + ':' + (rest < 10 ? '0' : '') + rest;
}

var kivPanel = {
  playing: false,
  progress: 0,
  currentTime: '00:00',
  totalSeconds: 0,
  volume: 0.75,
  volumeBeforeMute: 0.75,
  seekDrag: null,
  volumeDrag: null
};

function kivDrawSlider(name, fraction) {
  var value = kivClamp01(fraction);
  var percent = (value * 100).toFixed(3) + '%';
  var fill = kivElement(name + '-fill');
  var thumb = kivElement(name + '-thumb');
  var slider = kivElement(name);
  if (fill) {
    fill.style.width = percent;
  }
  if (thumb) {
    thumb.style.left = percent;
  }
  if (slider) {
    slider.setAttribute('aria-valuenow', kivFraction(value));
  }
}

function kivDrawVolume() {
  kivDrawSlider('volume', kivPanel.volume);
  var mute = kivElement('mute');
  if (mute) {
    mute.classList.toggle('is-muted', kivPanel.volume <= 0);
    mute.classList.toggle('is-low', kivPanel.volume > 0 && kivPanel.volume < 0.5);
    mute.setAttribute('aria-label', kivPanel.volume <= 0 ? 'Unmute' : 'Mute');
    mute.title = mute.getAttribute('aria-label');
  }
}

/* ---- Functions the program calls ---------------------------------------- */

/* true: the player is playing, so the button offers pause; false: play. */
function showPause(playing) {
  kivPanel.playing = Boolean(playing) && playing !== 'false';
  var button = kivElement('play-pause');
  if (button) {
    var label = kivPanel.playing ? 'Pause' : 'Play';
    button.classList.toggle('is-playing', kivPanel.playing);
    button.setAttribute('aria-label', label);
    button.title = label;
  }
}

function setCurrentTime(text) {
  kivPanel.currentTime = String(text);
  if (!kivPanel.seekDrag) {
    kivSetText('current-time', kivPanel.currentTime);
  }
}

/* Moves the position bar, except while the wearer is dragging it. */
function setProgress(fraction) {
  kivPanel.progress = kivClamp01(fraction);
  if (!kivPanel.seekDrag) {
    kivDrawSlider('seek', kivPanel.progress);
  }
}

function setTotalTime(text) {
  kivPanel.totalSeconds = kivParseTime(text);
  kivSetText('total-time', text);
}

function setVolume(volume) {
  kivPanel.volume = kivClamp01(volume);
  if (kivPanel.volume > 0) {
    kivPanel.volumeBeforeMute = kivPanel.volume;
  }
  kivDrawVolume();
}

/* Playback has finished. */
function reset() {
  setCurrentTime('00:00');
  setProgress(0);
  showPause(false);
}

function setVersionString(version) {
  kivSetText('version', version);
}

/* ---- Control panel ------------------------------------------------------ */

/* When the aim leaves the panel the program parks the pointer at the page's
 * top-left corner, and a release may arrive outside the page: such points
 * must not move a slider. */
function kivPointerOnPage(event) {
  if (event.clientX <= 0 && event.clientY <= 0) {
    return false;
  }
  return event.clientX >= 0 && event.clientY >= 0 &&
         event.clientX <= window.innerWidth && event.clientY <= window.innerHeight;
}

function kivFractionAt(name, event) {
  var rail = kivElement(name + '-rail') || kivElement(name);
  var box = rail.getBoundingClientRect();
  if (box.width <= 0) {
    return 0;
  }
  return kivClamp01((event.clientX - box.left) / box.width);
}

function kivShowSeekPreview(fraction) {
  kivDrawSlider('seek', fraction);
  if (kivPanel.totalSeconds > 0) {
    kivSetText('current-time', kivFormatTime(fraction * kivPanel.totalSeconds));
  }
}

function kivSeekStart(event) {
  if (kivPanel.seekDrag) {
    kivSeekEnd(event);
  }
  var fraction = kivFractionAt('seek', event);
  kivPanel.seekDrag = { fraction: fraction, sent: kivFraction(fraction) };
  kivElement('seek').classList.add('is-dragging');
  kiv('onSlideStart/' + kivPanel.seekDrag.sent);
  kivShowSeekPreview(fraction);
}

function kivSeekMove(event) {
  var drag = kivPanel.seekDrag;
  if (!drag || !kivPointerOnPage(event)) {
    return;
  }
  drag.fraction = kivFractionAt('seek', event);
  var text = kivFraction(drag.fraction);
  if (text !== drag.sent) {
    drag.sent = text;
    kiv('onSlide/' + text);
  }
  kivShowSeekPreview(drag.fraction);
}

function kivSeekEnd(event) {
  var drag = kivPanel.seekDrag;
  if (!drag) {
    return;
  }
  if (kivPointerOnPage(event)) {
    drag.fraction = kivFractionAt('seek', event);
  }
  kivPanel.seekDrag = null;
  kivElement('seek').classList.remove('is-dragging');
  kivPanel.progress = drag.fraction;
  kivDrawSlider('seek', drag.fraction);
  kiv('seek/' + kivFraction(drag.fraction));
}

/* While the volume slider is held, volumeDrag is the last value sent. */
function kivSendVolume(volume) {
  var text = String(Math.round(kivClamp01(volume) * 100) / 100);
  setVolume(Number(text));
  if (text !== kivPanel.volumeDrag) {
    kivPanel.volumeDrag = text;
    kiv('volume/' + text);
  }
}

function kivVolumeStart(event) {
  kivPanel.volumeDrag = '';
  kivElement('volume').classList.add('is-dragging');
  kivSendVolume(kivFractionAt('volume', event));
}

function kivVolumeMove(event) {
  if (kivPanel.volumeDrag === null || !kivPointerOnPage(event)) {
    return;
  }
  kivSendVolume(kivFractionAt('volume', event));
}

function kivVolumeEnd(event) {
  if (kivPanel.volumeDrag === null) {
    return;
  }
  if (kivPointerOnPage(event)) {
    kivSendVolume(kivFractionAt('volume', event));
  }
  kivPanel.volumeDrag = null;
  kivElement('volume').classList.remove('is-dragging');
}

function kivToggleMute() {
  var target = kivPanel.volume > 0 ? 0 : (kivPanel.volumeBeforeMute || 0.75);
  var text = String(Math.round(target * 100) / 100);
  setVolume(Number(text));
  kiv('volume/' + text);
}

function kivOnClick(id, action) {
  var element = kivElement(id);
  if (element) {
    element.addEventListener('click', action);
  }
}

function kivOnPress(id, action) {
  var element = kivElement(id);
  if (element) {
    element.addEventListener('mousedown', function (event) {
      if (event.button === 0) {
        event.preventDefault();
        action(event);
      }
    });
  }
}

function kivSendPanelBox() {
  var panel = kivElement('panel');
  if (!panel) {
    return;
  }
  var box = panel.getBoundingClientRect();
  kiv('onLoad/' + Math.round(box.left) + '/' + Math.round(box.top) + '/' +
      Math.round(box.width) + '/' + Math.round(box.height));
}

function kivInitPanel() {
  var controls = document.querySelectorAll('.control');
  for (var i = 0; i < controls.length; i++) {
    kivStareTarget(controls[i]);
  }

  kivOnClick('play-pause', function () {
    var button = kivElement('play-pause');
    kiv(button.classList.contains('is-playing') ? 'pause' : 'resume');
  });
  // The program's "next" steps ten seconds back and its "previous" ten seconds on.
  kivOnClick('skip-back', function () { kiv('next'); });
  kivOnClick('skip-ahead', function () { kiv('previous'); });
  kivOnClick('mute', kivToggleMute);

  kivOnPress('seek', kivSeekStart);
  kivOnPress('volume', kivVolumeStart);
  document.addEventListener('mousemove', function (event) {
    kivSeekMove(event);
    kivVolumeMove(event);
  });
  document.addEventListener('mouseup', function (event) {
    if (event.button === 0) {
      kivSeekEnd(event);
      kivVolumeEnd(event);
    }
  });

  kivDrawSlider('seek', kivPanel.progress);
  kivDrawVolume();

  // The program answers "onLoad" with the play state, and sends its own initial
  // state (paused) when it sees the load end. Asking a moment after the load makes
  // the answer arrive last, so a panel loaded while a video plays shows "pause".
  var askState = function () { setTimeout(kivSendPanelBox, 250); };
  if (document.readyState === 'complete') {
    askState();
  } else {
    window.addEventListener('load', askState);
  }
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', kivInitPanel);
} else {
  kivInitPanel();
}
