// What blinks on the PC's screen: a canvas above the screen's, drawn by blink_worker.js.
//
// The screen's canvas holds the steady picture (blinking text shown, no cursor). What blinks is
// drawn on a transparent canvas above it by blink_worker.js, on a thread of its own: a turn of the
// blink wakes that thread alone, and its frame goes to the display without this thread or the
// page's compositor doing anything. The canvas spans only the rows that hold something that
// blinks, so that the display takes no more than those rows again at a turn; a new band of rows
// gets a canvas of its own. A browser that cannot hand a canvas to a worker runs the same drawing
// here. Hidden, the page's blink waits.
//   Tivrolan.blink.start(): the worker (or the drawing here) started, told when the page is hidden.
//   Tivrolan.blink.update(words, count, origin, frameMs): what blinks now, as the program says it.
//   Tivrolan.blink.stop(): nothing blinks any more (the program has ended).
//   Tivrolan.blink.wakes(): a promise of how often the blink's timer has woken it (for the tests).
'use strict';

(() => {
  const { WIDTH, HEIGHT, canvas, stats, notice } = Tivrolan;
  let blinkWorker = null;  // the worker, or null when the blink runs here
  let blinkHereDraw = null;  // the blink when it runs here, once its script is loaded
  let blinkReport = null;  // settles a wait for the blink's report
  const blinkQueue = [];  // messages from before the blink here was loaded
  let blinkBand = null;  // { first, rows, canvas }: the rows above which the blink's canvas lies
  const WORKER_CHECK_MS = 2000;
  let workerCheck = 0;  // looks for the worker's file, until the worker says it runs

  function blinkFailed() {
    notice('The page\'s blink_worker.js could not be loaded: the cursor and blinking text stand still. Reload ' +
           'the page; if this stays, the page\'s files on the server are incomplete.');
  }

  function blinkAnswer(answer) {
    const r = blinkReport;
    blinkReport = null;
    if (r) r(answer);
  }

  // Sends the blink a message, with the canvas it is to draw on from now on, if any.
  function sendBlink(message, surfaceCanvas) {
    if (blinkWorker) {
      if (!surfaceCanvas) {
        blinkWorker.postMessage(message);
        return;
      }
      const surface = surfaceCanvas.transferControlToOffscreen();
      blinkWorker.postMessage({ ...message, surface }, [surface]);
    } else {
      const m = surfaceCanvas ? { ...message, surface: surfaceCanvas } : message;
      if (blinkHereDraw) blinkHereDraw.update(m);
      else blinkQueue.push(m);
    }
  }

  // The same drawing on this thread, from the same file loaded as a script.
  function blinkHere() {
    stats.blinkOn = 'page';
    const script = document.createElement('script');
    script.src = Tivrolan.versioned('blink_worker.js');
    script.onload = () => {
      blinkHereDraw = self.makeBlink(blinkAnswer);
      for (const m of blinkQueue.splice(0)) blinkHereDraw.update(m);
    };
    script.onerror = blinkFailed;
    document.head.appendChild(script);
  }

  function start() {
    try {
      // A page from file:// may not start a worker (it says so, and the program cannot run there).
      if (typeof Worker === 'function' && HTMLCanvasElement.prototype.transferControlToOffscreen) {
        blinkWorker = new Worker(Tivrolan.versioned('blink_worker.js'));
      }
    } catch (e) {
      blinkWorker = null;
    }
    if (!blinkWorker) {
      blinkHere();
    } else {
      stats.blinkOn = 'worker';
      blinkWorker.addEventListener('error', (e) => {
        e.preventDefault();
        blinkFailed();
      });
      blinkWorker.addEventListener('message', (e) => {
        if (e.data.ready) clearTimeout(workerCheck);
        else blinkAnswer(e.data);
      });
      // WebKit reports no error for a worker whose file is missing: one that has not said it runs
      // after a while has its file asked for, and a missing one is reported.
      workerCheck = setTimeout(() => {
        fetch(Tivrolan.versioned('blink_worker.js'), { method: 'HEAD', cache: 'no-store' }).then((r) => r.ok || blinkFailed(), blinkFailed);
      }, WORKER_CHECK_MS);
      blinkWorker.postMessage({ visible: !document.hidden });
    }
    document.addEventListener('visibilitychange', () => sendBlink({ visible: !document.hidden }));
  }

  // The rows from the first to the last that hold something that blinks, or null.
  function bandOf(layout) {
    const rowsOf = layout.runs.map((r) => r.row);
    if (layout.cursor) rowsOf.push(layout.cursor.row);
    if (!rowsOf.length) return null;
    const first = Math.min(...rowsOf);
    return { first, rows: Math.max(...rowsOf) - first + 1 };
  }

  // A canvas for the blink over `band`, scaled as the screen is, in place of the one before.
  function bandCanvas(band) {
    const c = document.createElement('canvas');
    c.className = 'blink';
    c.setAttribute('aria-hidden', 'true');
    c.width = WIDTH;
    c.height = band.rows * 16;
    c.style.top = `${band.first * 16 / HEIGHT * 100}%`;
    c.style.height = `${band.rows * 16 / HEIGHT * 100}%`;
    if (blinkBand) blinkBand.canvas.replaceWith(c);
    else canvas.after(c);
    return c;
  }

  function readBlink(words, count, origin, frameMs) {
    const w = Module.HEAP32.subarray(words >> 2, (words >> 2) + count);
    const cursor = w[0] ? { row: w[1], col: w[2], first: w[3], last: w[4], color: w[5] } : null;
    const runs = [];
    for (let i = 6; i + 3 < count; i += 4) runs.push({ row: w[i], col: w[i + 1], length: w[i + 2], color: w[i + 3] });
    return { cursor, runs, origin, frameMs };
  }

  // The blink draws what changed from the next frame on, in step with the VGA.
  function update(words, count, origin, frameMs) {
    const layout = readBlink(words, count, origin, frameMs);
    stats.blink = layout;
    const band = bandOf(layout);
    let fresh = null;
    if (!band) {
      if (blinkBand) blinkBand.canvas.remove();
      blinkBand = null;
    } else if (!blinkBand || band.first !== blinkBand.first || band.rows !== blinkBand.rows) {
      fresh = bandCanvas(band);
      blinkBand = { ...band, canvas: fresh };
    }
    sendBlink({ layout: band ? { ...layout, origin: performance.timeOrigin + origin, first: band.first } : null }, fresh);
  }

  Tivrolan.blink = {
    start,
    update,
    stop: () => sendBlink({ layout: null }),
    wakes: () => new Promise((r) => {
      blinkReport = r;
      sendBlink({ report: true });
    }),
  };
})();
