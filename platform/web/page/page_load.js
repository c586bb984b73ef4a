// Loading the program and what the status line says about it: the WebAssembly fetched here so that
// a missing or damaged file says which it is, a missing tivrolan.js, a page opened from a file, a
// browser with WebAssembly turned off, a program that has not started in time, and the status cleared at its first frame.
//   Tivrolan.load.start(): at the page's start, the file:// message or the start's time limit.
//   Tivrolan.load.shown(): the program's first frame is on the screen.
//   Tivrolan.load.instantiateWasm, .scriptFailed, .onAbort: Module's hooks of those names.
'use strict';

(() => {
  const { run, stats, status, fail, offline } = Tivrolan;
  const START_LIMIT_MS = 10000;
  let startTimer = 0;  // says so when the program has not started in time

  // Compiled as it arrives where the server says what it is (the page preloads it).
  function instantiateWasm(imports, done) {
    const todo = 'Reload the page; if this stays, the page\'s files on the server are incomplete.';
    const damaged = (e) => new Error(`The program's tivrolan.wasm is damaged (${e.message}).`);
    if (location.protocol === 'file:') return {};  // said already
    fetch('tivrolan.wasm', { credentials: 'same-origin' })
      .then((r) => {
        if (!r.ok) throw new Error(`The program's tivrolan.wasm could not be loaded (HTTP ${r.status}).`);
        const whole = () => r.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports)).catch((e) => {
          throw damaged(e);
        });
        if (!WebAssembly.instantiateStreaming || r.headers.get('Content-Type') !== 'application/wasm') return whole();
        return WebAssembly.instantiateStreaming(r, imports).catch((e) => { throw damaged(e); });
      }, () => { throw new Error('The program\'s tivrolan.wasm could not be loaded (no network).'); })
      .then((result) => done(result.instance, result.module))
      .catch((e) => fail(e.message, todo));
    return {};
  }

  // tivrolan.js did not load (index.html names it after the page's scripts).
  function scriptFailed() {
    fail('The program\'s tivrolan.js could not be loaded.',
         'Check the connection and reload the page; if this stays, the page\'s files on the server are incomplete.');
  }

  function shown() {
    stats.firstFrame = performance.now();
    clearTimeout(startTimer);
    if (!run.failed) status.textContent = '';
    setTimeout(offline.keep, 0);
  }

  function start() {
    if (location.protocol === 'file:') {
      // Where the page lies says how to serve it: the installed folder, or a build in a source tree.
      const folder = decodeURIComponent(location.pathname).replace(/\/[^/]*$/, '') || '/';
      const checkout = /\/build-web\/web$/.test(folder);
      fail('This page cannot run from a file: browsers do not let a page opened with file:// load its WebAssembly.',
           'Serve its folder over HTTP instead, with any static web server, for example ' +
           `python3 -m http.server -d ${folder} 8080 --bind 127.0.0.1` +
           (checkout ? ' (or scripts/serve.sh in the source tree, which builds the page too)' : '') +
           ', and open http://127.0.0.1:8080/.');
    } else if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      // A hardened mode of the browser (or a setting) turned WebAssembly off: reloading cannot help.
      fail('WebAssembly is turned off in this browser, and the program needs it.',
           'Turn it on in the browser\'s settings (a strict or hardened security mode turns it off), use ' +
           'another browser, or run Tivrolan in a terminal instead.');
    } else {
      startTimer = setTimeout(() => {
        if (!stats.firstFrame) {
          fail(`The program has not started within ${START_LIMIT_MS / 1000} seconds.`,
               'Reload the page; the browser\'s console may say why.');
        }
      }, START_LIMIT_MS);
    }
  }

  Tivrolan.load = {
    start,
    shown,
    instantiateWasm,
    scriptFailed,
    onAbort: (what) => fail(`The program stopped: ${what}.`, 'Reload the page to start it again.'),
  };
})();
