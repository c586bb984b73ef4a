// The page's own buttons: full screen (the screen and its row of keys alone, centred, with a button
// under them to leave; Esc is the browser's way out there), a screenshot of the PC's screen, and
// mute. Into full screen and out of it, the keys go on reaching the PC: the focus is put back on
// the screen's field.
//   Tivrolan.buttons.listen(): the buttons work, the mute button shows what was kept.
'use strict';

(() => {
  const { $, canvas, screen, speaker } = Tivrolan;

  function toggleFullscreen() {
    const change = document.fullscreenElement ? document.exitFullscreen() : $('machine').requestFullscreen();
    change.then(focusScreen, () => {});
  }

  // The focus back on the screen (the button that was pressed is out of sight, or gone from full
  // screen, and would leave the keys to nothing).
  function focusScreen() {
    if (!matchMedia('(pointer: coarse)').matches) $('keyboard').focus({ preventScroll: true });
  }

  // A PNG of the PC's screen, 720 x 400 as the VGA shows it.
  function screenshot() {
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      const at = new Date();
      const pad = (n) => String(n).padStart(2, '0');
      link.download = `tivrolan-${at.getFullYear()}${pad(at.getMonth() + 1)}${pad(at.getDate())}-` +
                      `${pad(at.getHours())}${pad(at.getMinutes())}${pad(at.getSeconds())}.png`;
      link.href = URL.createObjectURL(blob);
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  function setMuted(on) {
    speaker.setMuted(on);
    const button = $('mute');
    // One name, pressed or not ("Mute, pressed" while the sound is off), as a toggle button says it.
    button.setAttribute('aria-pressed', String(on));
  }

  function listen() {
    document.addEventListener('fullscreenchange', () => {
      $('fullscreen').textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
      screen.fit();
    });
    $('fullscreen').addEventListener('click', toggleFullscreen);
    $('leave').addEventListener('click', toggleFullscreen);
    $('screenshot').addEventListener('click', screenshot);
    $('mute').addEventListener('click', () => setMuted(!speaker.muted()));
    setMuted(speaker.muted());
  }

  Tivrolan.buttons = { listen };
})();
