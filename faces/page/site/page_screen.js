// The PC's screen on the page: its canvas sized to the room the view leaves it (page_fit.js), the
// row the cursor is on kept in view where the screen is taller than the view, and the boxes of
// the program's picture that changed drawn on it.
//   Tivrolan.screen.start(): sized now and whenever the window or the visual viewport is resized.
//   Tivrolan.screen.fit(): sized again (the page's full screen changed).
//   Tivrolan.screen.follow(): the cursor's row scrolled into view, if it is not (it moved).
//   Tivrolan.screen.draw(at, boxes, count): the picture at `at` (720 x 400 RGBA in the program's
//     memory) drawn in the `count` boxes (x, y, width, height as 32-bit words) at `boxes`.
'use strict';

(() => {
  const { WIDTH, HEIGHT, canvas, stats } = Tivrolan;
  const context = canvas.getContext('2d', { alpha: false });
  let fillWidth = false;  // the screen takes the width and may be taller than the view
  let followed = -1;  // the cursor's row last scrolled to

  function fit() {
    const size = TivrolanFit.apply(Boolean(document.fullscreenElement));
    stats.scale = size.scale;
    fillWidth = size.fillWidth;
    shrink(size.scale < 1 ? size.scale : 0, window.devicePixelRatio || 1);
    keysAtViewTop();
    followed = -1;
    follow();
  }

  // Where the screen is taller than the view (a phone sideways with its keyboard up), the page
  // scrolls so that the row the cursor is on, where the user types, shows with a row around it.
  function follow() {
    const cursor = stats.blink && stats.blink.cursor;
    if (!fillWidth || !cursor || cursor.row === followed) return;
    followed = cursor.row;
    const view = window.visualViewport;
    const top = view ? view.offsetTop : 0;
    const height = view ? view.height : innerHeight;
    const rect = canvas.getBoundingClientRect();
    const row = rect.height / (HEIGHT / 16);
    const rowTop = rect.top + cursor.row * row;
    if (rowTop - row < top) window.scrollBy(0, rowTop - row - top);
    else if (rowTop + 2 * row > top + height) window.scrollBy(0, rowTop + 2 * row - top - height);
  }

  // The keys beside the screen stick to the top of the part of the window that shows, which on a
  // phone whose keyboard leaves the page's layout as it was (Safari) lies below the window's top.
  function keysAtViewTop() {
    const view = window.visualViewport;
    if (!view) return;
    const top = document.documentElement.classList.contains('beside') ? Math.max(0, view.offsetTop) : 0;
    document.documentElement.style.setProperty('--view-top', `${top}px`);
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
    if (window.visualViewport) {
      window.visualViewport.addEventListener('resize', fit);
      window.visualViewport.addEventListener('scroll', keysAtViewTop);
    }
  }

  function draw(at, boxes, count) {
    // A view of the program's picture (no copy); only the boxes that changed go to the canvas.
    const picture = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, at, WIDTH * HEIGHT * 4), WIDTH, HEIGHT);
    const box = Module.HEAP32.subarray(boxes >> 2, (boxes >> 2) + count * 4);
    for (let i = 0; i < count * 4; i += 4) context.putImageData(picture, 0, 0, box[i], box[i + 1], box[i + 2], box[i + 3]);
    if (shrunk) redrawShrunk();
    ++stats.frames;
  }

  Tivrolan.screen = { start, fit, follow, draw };
})();
