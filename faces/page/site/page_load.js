// Loading the program and what the status line says about it: tivrolan.js and tivrolan.wasm fetched
// here, both at once, counted as they arrive ("Loading the program: 120 of 292 KB") and run only if
// they are the files of this page's build; a missing or damaged file says which it is, a network
// that has stopped delivering says so (and the page goes on if it comes back), a page opened from a
// file says how to serve it, a browser with WebAssembly turned off says that, and the status is
// cleared at the program's first frame (a notice of what else is amiss stays).
//   Tivrolan.load.start(): at the page's start: the file:// message, or the program's files fetched.
//   Tivrolan.load.shown(): the program's first frame is on the screen.
//   Tivrolan.load.instantiateWasm, .onAbort: Module's hooks of those names.
'use strict';

(() => {
  const { run, stats, status, fail, recover, offline, build, versioned } = Tivrolan;
  // No byte of the program for this long: the network has stopped delivering. A slow network is
  // not that: it is waited for as long as bytes come.
  const STALL_MS = 10000;
  // Everything has arrived but the program has not drawn its first frame after this long.
  const START_LIMIT_MS = 10000;
  // The status line's count is written at most this often (a screen reader reads each).
  const PROGRESS_MS = 500;
  const RELOAD = 'Reload the page; if this stays, the page\'s files on the server are incomplete.';

  // The sizes and digests the build wrote into index.html; a page without them counts against
  // Content-Length.
  const tag = document.querySelector('meta[name="tivrolan-build"]');
  const data = (name) => (tag && tag.dataset[name]) || '';
  const described = (name, key) => {
    const size = Number(data(`${key}Bytes`)) || 0;
    return { name, size, digest: data(`${key}Sha256`), total: size, got: 0, chunks: [], done: false };
  };
  const files = { js: described('tivrolan.js', 'js'), wasm: described('tivrolan.wasm', 'wasm') };
  // When the page last fetched itself again, having been given another build's program.
  const RETRIED = 'tivrolan.retried';
  let stallTimer = 0;
  let startTimer = 0;
  let progressTimer = 0;
  let wasmResponse = null;  // the counted response of tivrolan.wasm, once its headers are in

  const kb = (bytes) => Math.round(bytes / 1024);
  const arrivedAll = () => files.js.done && files.wasm.done;

  function progress() {
    progressTimer = 0;
    if (run.failed || stats.firstFrame || Tivrolan.noticed()) return;
    if (arrivedAll()) {
      status.textContent = 'Starting the program…';
      return;
    }
    const got = files.js.got + files.wasm.got;
    const total = Math.max(files.js.total, files.js.got) + Math.max(files.wasm.total, files.wasm.got);
    status.textContent = `Loading the program: ${kb(got)} of ${kb(total)} KB`;
  }

  function stalled() {
    const got = files.js.got + files.wasm.got;
    const total = files.js.total + files.wasm.total;
    fail(`The network has stopped delivering the program: nothing has arrived for ${STALL_MS / 1000} seconds ` +
         `(${kb(got)} of ${kb(total)} KB so far).`,
         'Check the connection: the page goes on by itself when it comes back, or reload it.', true);
  }

  function notStarted() {
    if (stats.firstFrame) return;
    fail(`The program has not started within ${START_LIMIT_MS / 1000} seconds of arriving.`,
         'Reload the page; the browser\'s console may say why.', true);
  }

  // Bytes of a file have come: the network delivers, and the count moves on.
  function arrived(file, bytes) {
    file.got += bytes;
    clearTimeout(stallTimer);
    stallTimer = arrivedAll() ? 0 : setTimeout(stalled, STALL_MS);
    if (recover()) progress();
    if (!progressTimer) progressTimer = setTimeout(progress, PROGRESS_MS);
  }

  function finished(file) {
    file.done = true;
    arrived(file, 0);
    if (arrivedAll() && !stats.firstFrame) {
      clearTimeout(startTimer);
      startTimer = setTimeout(notStarted, START_LIMIT_MS);
    }
  }

  // The response with its body counted as it arrives. The body is read at once, whether or not its
  // reader has started, so that both files count from the start.
  function counted(response, file, type) {
    if (!file.total) file.total = Number(response.headers.get('Content-Length')) || 0;
    if (!response.body || typeof ReadableStream !== 'function') {
      return response.arrayBuffer().then((bytes) => {
        file.chunks.push(new Uint8Array(bytes));
        arrived(file, bytes.byteLength);
        finished(file);
        return new Response(bytes, { headers: { 'Content-Type': type } });
      }, (e) => {
        file.broken = true;
        throw e;
      });
    }
    const reader = response.body.getReader();
    const body = new ReadableStream({
      start(controller) {
        const next = () => reader.read().then(({ done, value }) => {
          if (done) {
            finished(file);
            controller.close();
            return;
          }
          file.chunks.push(value);
          arrived(file, value.byteLength);
          controller.enqueue(value);
          next();
        }, (e) => {
          file.broken = true;
          controller.error(e);
        });
        next();
      },
    });
    return new Response(body, { headers: { 'Content-Type': type } });
  }

  // A file of the program, fetched (by index.html already, where it could) and counted; rejects
  // with what to say when it cannot be had.
  function fetchFile(file, type, asked) {
    return (asked || fetch(versioned(file.name), { credentials: 'same-origin' })).then((r) => {
      if (!r.ok) throw new Error(`The program's ${file.name} could not be loaded (HTTP ${r.status}).`);
      return counted(r, file, type);
    }, () => { throw new Error(`The program's ${file.name} could not be loaded (no network).`); });
  }

  // A connection that broke off in the middle of a file says so, rather than that the file is damaged.
  const brokenOff = (file) => new Error(`The program's ${file.name} could not be loaded (the connection broke off).`);

  // Whether a file that has come whole is the one this page's build wrote: its size, and where the
  // browser reckons digests (a secure page), its SHA-256. A cache on the way that kept this page
  // past its build, or a server whose files are being replaced, gives another.
  async function ofThisBuild(file) {
    const chunks = file.chunks;
    file.chunks = null;
    if (file.size && file.got !== file.size) return false;
    if (!file.digest || !(window.crypto && crypto.subtle)) return true;
    const whole = new Uint8Array(file.got);
    let at = 0;
    for (const chunk of chunks) {
      whole.set(chunk, at);
      at += chunk.byteLength;
    }
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', whole));
    return [...digest].map((b) => b.toString(16).padStart(2, '0')).join('') === file.digest;
  }

  // The program the server sent is not this page's build: the page is fetched again past every
  // cache and reloaded, once; if that gives two builds again, it says so.
  function otherBuild() {
    let last = 0;
    try {
      last = Number(sessionStorage.getItem(RETRIED)) || 0;
      sessionStorage.setItem(RETRIED, String(Date.now()));
    } catch (e) {
      last = Date.now();  // no storage: no way to tell a second time from the first
    }
    if (Date.now() - last > 60000) {
      status.textContent = 'The server has a new version of the page: loading it…';
      fetch(location.href, { cache: 'reload', credentials: 'same-origin' }).catch(() => {}).then(() => location.reload());
      return;
    }
    fail(`This page (build ${build || 'unknown'}) and the program the server sent are of two different builds.`,
         'Reload the page in a while (the server\'s files may be being replaced); if this stays, a cache between ' +
         'this browser and the server keeps an old copy of the page.');
  }

  // tivrolan.js runs once it is here in whole; it asks for the WebAssembly (instantiateWasm).
  function loadScript(asked) {
    fetchFile(files.js, 'text/javascript', asked).then((r) => r.arrayBuffer()).then(async (bytes) => {
      if (!(await ofThisBuild(files.js))) {
        otherBuild();
        return;
      }
      const script = document.createElement('script');
      script.textContent = new TextDecoder().decode(bytes);
      document.body.appendChild(script);
    }).catch((e) => {
      fail(files.js.broken ? brokenOff(files.js).message : e.message,
           'Check the connection and reload the page; if this stays, the page\'s files on the server are incomplete.');
    });
  }

  // Compiled as it arrives (the count passes it on as it comes).
  function instantiateWasm(imports, done) {
    const damaged = (e) => new Error(`The program's tivrolan.wasm is damaged (${e.message}).`);
    wasmResponse
      .then((r) => {
        if (!WebAssembly.instantiateStreaming) {
          return r.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
        }
        return WebAssembly.instantiateStreaming(r, imports);
      })
      .then(async (result) => {
        if (await ofThisBuild(files.wasm)) done(result.instance, result.module);
        else otherBuild();
      }, (e) => {
        if (files.wasm.broken) throw brokenOff(files.wasm);
        throw /tivrolan\.wasm/.test(e.message) ? e : damaged(e);
      })
      .catch((e) => fail(e.message, RELOAD));
    return {};
  }

  function shown() {
    stats.firstFrame = performance.now();
    clearTimeout(startTimer);
    clearTimeout(stallTimer);
    clearTimeout(progressTimer);
    recover();
    if (!run.failed) status.textContent = Tivrolan.noticed();
    try {
      sessionStorage.removeItem(RETRIED);
    } catch (e) {
      // no storage
    }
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
      return;
    }
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      // A hardened mode of the browser (or a setting) turned WebAssembly off: reloading cannot help.
      fail('WebAssembly is turned off in this browser, and the program needs it.',
           'Turn it on in the browser\'s settings (a strict or hardened security mode turns it off), use ' +
           'another browser, or run Tivrolan in a terminal instead.');
      return;
    }
    stallTimer = setTimeout(stalled, STALL_MS);
    progress();
    const early = window.TivrolanEarly;
    wasmResponse = fetchFile(files.wasm, 'application/wasm', early && early.wasm);
    wasmResponse.catch(() => {});  // said when the program asks for it
    loadScript(early && early.js);
  }

  Tivrolan.load = {
    start,
    shown,
    instantiateWasm,
    onAbort: (what) => fail(`The program stopped: ${what}.`, 'Reload the page to start it again.'),
  };
})();
