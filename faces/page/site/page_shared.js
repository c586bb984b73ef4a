// What the page's scripts share: the screen's size, the modifier bits and key routes the program
// speaks in, the page's element lookup, the screen's canvas and the status line, whether the
// program has ended or failed, the failure message and the notices, the program's wait, the figures the tests
// and the benchmark read (`Module.stats`), and the build's name that the page's files are asked
// for with (`versioned`).
//
// The page's scripts are plain scripts that index.html loads in order, this one first and page.js
// last: each adds its part to `Tivrolan` and takes what it needs from the parts loaded before it.
'use strict';

var Tivrolan = (() => {
  const $ = (id) => document.getElementById(id);
  const status = $('status');
  // Once the program has ended or failed, the keys no longer reach it and the status line keeps
  // what it says.
  const run = { ended: false, failed: false };
  const stats = { frames: 0, firstFrame: 0, keys: 0, earlyKeys: 0, audioChunks: 0, audioPeak: 0, audioState: 'off',
                  audioOutput: null, audioContextMade: null, ended: null, failure: null, news: [], scale: 0,
                  offline: false, blink: null, blinkOn: null };
  let resume = null;  // settles the program's current wait
  let timer = 0;
  let passing = false;  // the failure said is one that may yet pass (a network that stopped)
  let noticeText = '';  // what is amiss but leaves the program running (`notice`)

  // The build this page belongs to (index.html is written with it): each of its files is asked for
  // under that name, so that no cache can give this page a file of another build.
  const buildTag = document.querySelector('meta[name="tivrolan-build"]');
  const build = buildTag && /^[0-9a-f]+$/.test(buildTag.content) ? buildTag.content : '';
  const versioned = (name) => (build ? `${name}?v=${build}` : name);

  // Says on the status line what went wrong and what to do, once. A failure that may pass
  // (`mayPass`) gives way to a later one, and `recover` takes it back.
  function fail(what, todo, mayPass = false) {
    if ((run.failed && !passing) || run.ended) return;
    run.failed = true;
    passing = mayPass;
    stats.failure = what;
    status.className = 'failure';
    status.textContent = `${what} ${todo}`;
  }

  // Says on the status line what is amiss while the program runs on regardless; it stays there
  // (past the loading count and the program's start) until a failure or the program's end.
  function notice(text) {
    if (run.failed || run.ended) return;
    noticeText = text;
    status.textContent = text;
  }

  // What went wrong has passed after all (the network came back): the status line is the caller's
  // again, and the keys reach the program.
  function recover() {
    if (!run.failed || !passing) return false;
    run.failed = false;
    passing = false;
    stats.failure = null;
    status.className = '';
    status.textContent = noticeText;
    return true;
  }

  function wake() {
    if (timer) {
      clearTimeout(timer);
      timer = 0;
    }
    const r = resume;
    resume = null;
    if (r) r();
  }

  // The program's wait: settles at its deadline (none when `ms` < 0) or at `wake`, the next key.
  function wait(ms) {
    return new Promise((r) => {
      resume = r;
      if (ms >= 0) timer = setTimeout(wake, ms);
    });
  }

  return {
    WIDTH: 720,
    HEIGHT: 400,
    // Modifier bits as the program reads them (faces/page/browser_keys.h).
    MOD: { shift: 1, ctrl: 2, alt: 4, altGraph: 8, meta: 16, capsLock: 32, numLock: 64, scrollLock: 128, selection: 256,
           onScreen: 512 },
    // What the program answers for a keydown.
    ROUTE_PC: 1,
    ROUTE_LEAVE: 2,
    $,
    canvas: $('screen'),
    status,
    run,
    stats,
    build,
    versioned,
    fail,
    notice,
    noticed: () => noticeText,
    recover,
    wait,
    wake,
  };
})();
