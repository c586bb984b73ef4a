// What blinks on the PC's screen, drawn on a transparent canvas that lies above the screen's rows
// that hold it: the cursor's scan lines in the first half of the cursor's blink, and the blinking
// cells' background over their text in the second half of the text's. The screen's own canvas
// holds the steady picture and is never drawn for a blink.
//
// Run as the page's worker (the page hands it the canvas, transferred), each turn of the blink
// wakes this thread alone and its frame goes to the display as it is: neither the page's thread nor
// its compositor does anything for it. Where a browser cannot hand a canvas to a worker, the page
// loads this file as a script of its own and runs the same drawing on its thread.
'use strict';

// The blink. `update(message)` takes what the page says:
//   { surface }: the canvas (720 pixels wide, a whole number of rows high) to draw on from now on,
//     which lies over the rows from the layout's `first` on;
//   { layout: { cursor, runs, origin, frameMs, first } | null }: what blinks, `origin` the moment of
//     the VGA's frame 0 on the clock of `performance.timeOrigin`, in milliseconds; null: nothing;
//   { visible: bool }: whether the page is seen (a hidden page's blink waits);
//   { report: true }: answered through `reply` with { wakes }, how often its timer has woken it.
function makeBlink(reply) {
  const CURSOR_HALF = 8;  // VGA frames of each half of the cursor's blink
  const TEXT_HALF = 16;  // and of the text's
  let context = null;
  let layout = null;
  let visible = true;
  let timer = 0;
  let drawn = null;  // { cursorOn, textHidden } on the canvas, null when it is clear
  let wakes = 0;

  const clock = () => performance.timeOrigin + performance.now();

  function clear() {
    if (context) {
      context.setTransform(1, 0, 0, 1, 0, 0);
      context.clearRect(0, 0, context.canvas.width, context.canvas.height);
    }
    drawn = null;
  }

  // A box of the screen's pixels in `rgb` (0xRRGGBB), or clear where `rgb` is null.
  function paint(x, y, width, height, rgb) {
    context.clearRect(x, y, width, height);
    if (rgb === null) return;
    context.fillStyle = `#${rgb.toString(16).padStart(6, '0')}`;
    context.fillRect(x, y, width, height);
  }

  // The frame of the VGA at `at`, with a little slack for a timer that fires early by its rounding.
  const frameAt = (at) => Math.floor((at - layout.origin) / layout.frameMs + 1e-6);

  function draw(frame) {
    const cursorOn = Boolean(layout.cursor) && Math.floor(frame / CURSOR_HALF) % 2 === 0;
    const textHidden = layout.runs.length > 0 && Math.floor(frame / TEXT_HALF) % 2 === 1;
    // Only what turned is drawn: the display takes only that part of the canvas again.
    const textTurned = !drawn || drawn.textHidden !== textHidden;
    const cursorTurned = !drawn || drawn.cursorOn !== cursorOn;
    if (!textTurned && !cursorTurned) return;
    for (const r of textTurned ? layout.runs : []) {
      paint(r.col * 9, r.row * 16, r.length * 9, 16, textHidden ? r.color : null);
    }
    const c = layout.cursor;
    if (c) {
      // The cursor's lines: its colour while it shows, else what the cell shows there without it
      // (a blinking cell's background, or nothing).
      const under = textHidden && layout.runs.find((r) => r.row === c.row && c.col >= r.col && c.col < r.col + r.length);
      const shows = cursorOn ? c.color : under ? under.color : null;
      paint(c.col * 9, c.row * 16 + c.first, 9, c.last - c.first + 1, shows);
    }
    drawn = { cursorOn, textHidden };
  }

  // Draws what stands now and sleeps until the next turn of what blinks.
  function turn(due) {
    clearTimeout(timer);
    timer = 0;
    if (!layout || !visible || !context) return;
    const frame = frameAt(Math.max(clock(), due || 0));
    draw(frame);
    const step = layout.cursor ? CURSOR_HALF : TEXT_HALF;
    const next = layout.origin + (Math.floor(frame / step) + 1) * step * layout.frameMs;
    timer = setTimeout(() => {
      ++wakes;
      turn(next);
    }, Math.max(0, Math.ceil(next - clock())));
  }

  return {
    update(message) {
      if (message.surface) context = message.surface.getContext('2d');
      if ('layout' in message) {
        layout = message.layout;
        clear();
        // The canvas's first row is the layout's first: the drawing is in the screen's pixels.
        if (layout && context) context.setTransform(1, 0, 0, 1, 0, -16 * layout.first);
      }
      if ('visible' in message) visible = message.visible;
      if (message.report) reply({ wakes });
      turn(0);
    },
  };
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  const blink = makeBlink((answer) => self.postMessage(answer));
  self.onmessage = (e) => blink.update(e.data);
} else {
  self.makeBlink = makeBlink;
}
