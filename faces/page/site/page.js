// The page around the emulated PC, put together from the page's other scripts (page_*.js, loaded
// before this one): `Module`, which the program (tivrolan.js / tivrolan.wasm) finds, with what the
// program calls (`Module.page`), what the tests and the benchmark read, and the page's start.
//
// The program runs on this thread. Whenever it waits it calls `page.wait`, which settles at its
// deadline or at the next key, so the browser has its turn and nothing runs in between: no frame
// loop, no polling timer.
'use strict';

var Module = (() => {
  const { run, stats, status, load, screen, keys, speaker, blink, reader, buttons } = Tivrolan;

  const page = {
    wait(ms) {
      keys.started();
      return Tivrolan.wait(ms);
    },

    present(at, boxes, count) {
      keys.started();
      screen.draw(at, boxes, count);
      if (!stats.firstFrame) load.shown();
    },

    // What blinks changed: the blink draws it from the next frame on, in step with the VGA. The
    // cursor may have gone to another row, which must be in view.
    blink(words, count, origin, frameMs) {
      blink.update(words, count, origin, frameMs);
      screen.follow();
    },

    // The rows as text, and what is news on them (a line for each piece), for screen readers.
    text: reader.text,

    audioWake: speaker.wake,

    bell: speaker.bell,

    ended(code) {
      run.ended = true;
      stats.ended = code;
      blink.stop();
      speaker.stop();
      status.textContent = 'The program has ended' + (code ? ' (exit code ' + code + ')' : '') +
                           '. Press any key or reload the page to start it again.';
    },
  };

  blink.start();
  screen.start();
  buttons.listen();
  keys.listen();
  load.start();

  return {
    page,
    stats,
    instantiateWasm: load.instantiateWasm,
    // How often the blink's timer has woken it so far (for the tests).
    blinkWakes: blink.wakes,
    onAbort: load.onAbort,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
