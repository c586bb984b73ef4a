// The PC's screen on the page: its canvas sized to the room the window leaves it, and the boxes of
// the program's picture that changed drawn on it.
//   Tivrolan.screen.start(): sized now and whenever the window or the visual viewport is resized.
//   Tivrolan.screen.fit(): sized again (the page's full screen changed).
//   Tivrolan.screen.draw(at, boxes, count): the picture at `at` (720 x 400 RGBA in the program's
//     memory) drawn in the `count` boxes (x, y, width, height as 32-bit words) at `boxes`.
'use strict';

(() => {
  const { $, WIDTH, HEIGHT, canvas, stats } = Tivrolan;
  const context = canvas.getContext('2d', { alpha: false });
  const pcKeys = $('pckeys');
  const leave = $('leave');  // shown in full screen only

  // The screen as large as the room allows: whole multiples of its 720 x 400 device pixels where
  // one comes within a fifth of the room, else the room itself, unsmoothed; smaller than 720 x 400
  // device pixels, smoothed, so that every stroke still shows.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const view = window.visualViewport;
    const viewWidth = Math.min(document.documentElement.clientWidth, view ? view.width : innerWidth);
    const viewHeight = view ? view.height : innerHeight;
    const keys = (pcKeys.offsetHeight ? pcKeys.offsetHeight + 6 : 0) + (leave.offsetHeight ? leave.offsetHeight + 6 : 0);
    const below = document.fullscreenElement || matchMedia('(pointer: coarse)').matches ? 0 : 150;
    const roomWidth = Math.max(90, viewWidth - 20);
    const roomHeight = Math.max(50, viewHeight - 20 - keys - below);
    const scaleToFit = Math.min(roomWidth * dpr / WIDTH, roomHeight * dpr / HEIGHT);
    const whole = Math.floor(scaleToFit);
    const scale = whole >= 1 && whole / scaleToFit >= 0.8 ? whole : scaleToFit;
    canvas.parentNode.classList.toggle('whole', scale >= 1);
    canvas.style.width = `${WIDTH * scale / dpr}px`;
    canvas.style.height = `${HEIGHT * scale / dpr}px`;
    stats.scale = scale;
    shrink(scale < 1 ? scale : 0, dpr);
  }

  // Smaller than 720 x 400 device pixels the screen is shown through a canvas of the device pixels
  // it covers, over it, drawn from it smoothed: WebKit shrinks a canvas by the nearest pixel, and
  // strokes of the glyphs would drop out ("Apr l" for "April"). What blinks lies above both.
  let shrunk = null;
  function shrink(scale, dpr) {
    if (!scale) {
      if (shrunk) shrunk.canvas.remove();
      shrunk = null;
      return;
    }
    if (!shrunk) {
      const c = document.createElement('canvas');
      c.className = 'shrunk';
      c.setAttribute('aria-hidden', 'true');
      canvas.after(c);
      shrunk = c.getContext('2d', { alpha: false });
    }
    const c = shrunk.canvas;
    c.width = Math.max(1, Math.round(WIDTH * scale));
    c.height = Math.max(1, Math.round(HEIGHT * scale));
    c.style.width = `${WIDTH * scale / dpr}px`;
    c.style.height = `${HEIGHT * scale / dpr}px`;
    redrawShrunk();
  }

  function redrawShrunk() {
    shrunk.imageSmoothingEnabled = true;
    shrunk.imageSmoothingQuality = 'high';
    shrunk.drawImage(canvas, 0, 0, shrunk.canvas.width, shrunk.canvas.height);
  }

  function start() {
    fit();
    window.addEventListener('resize', fit);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
  }

  function draw(at, boxes, count) {
    // A view of the program's picture (no copy); only the boxes that changed go to the canvas.
    const picture = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, at, WIDTH * HEIGHT * 4), WIDTH, HEIGHT);
    const box = Module.HEAP32.subarray(boxes >> 2, (boxes >> 2) + count * 4);
    for (let i = 0; i < count * 4; i += 4) context.putImageData(picture, 0, 0, box[i], box[i + 1], box[i + 2], box[i + 3]);
    if (shrunk) redrawShrunk();
    ++stats.frames;
  }

  Tivrolan.screen = { start, fit, draw };
})();
