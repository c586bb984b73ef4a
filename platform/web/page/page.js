// The page around the emulated PC: the canvas, the keyboard (a physical one, a phone's, the row of
// PC keys), the speaker, the screen as text for screen readers and the program's waits.
//
// The program (tivrolan.js / tivrolan.wasm) runs on this thread. Whenever it waits it calls
// `page.wait`, which settles at its deadline or at the next key, so the browser has its turn and
// nothing runs in between: no frame loop, no polling timer.
'use strict';

var Module = (() => {
  const WIDTH = 720;
  const HEIGHT = 400;
  const MODIFIER_CODES = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
                                  'CapsLock', 'NumLock', 'ScrollLock']);
  // Modifier bits as the program reads them (platform/web/browser_keys.h).
  const MOD = { shift: 1, ctrl: 2, alt: 4, altGraph: 8, meta: 16, capsLock: 32, numLock: 64, scrollLock: 128,
                selection: 256, onScreen: 512 };
  // What the program answers for a keydown.
  const ROUTE_PC = 1;
  const ROUTE_LEAVE = 2;
  const START_LIMIT_MS = 10000;
  // The phone's keyboard types into the hidden field, which keeps this one character, selected, so
  // that its Backspace has something to delete even when nothing was typed, and the field shows no
  // caret (whose blink would cost a repaint twice a second).
  const SENTINEL = ' ';
  const LOG_ENTRIES = 30;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const status = $('status');
  const keyboard = $('keyboard');
  const pcKeys = $('pckeys');
  const news = $('news');
  const rows = $('rows');
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  let resume = null;  // settles the program's current wait
  let timer = 0;
  let running = false;  // the machine has started: keys reach it
  let ended = false;
  let failed = false;
  let startTimer = 0;  // says so when the program has not started in time
  const early = [];  // keys typed before the machine started
  let audio = null;
  let audioStarting = false;
  let muted = localStorage.getItem('tivrolan.muted') === '1';

  // What the tests and the benchmark read.
  const stats = { frames: 0, firstFrame: 0, keys: 0, earlyKeys: 0, audioChunks: 0, audioPeak: 0, audioState: 'off',
                  audioOutput: null, audioContextMade: null, ended: null, failure: null, news: [], scale: 0,
                  offline: false, blink: null, blinkOn: null };

  function fail(what, todo) {
    if (failed || ended) return;
    failed = true;
    stats.failure = what;
    status.className = 'failure';
    status.textContent = `${what} ${todo}`;
  }

  function wakeProgram() {
    if (timer) {
      clearTimeout(timer);
      timer = 0;
    }
    const r = resume;
    resume = null;
    if (r) r();
  }

  // ---- the screen's size ------------------------------------------------------------------------

  // The screen as large as the room allows: whole multiples of its 720 x 400 device pixels where
  // one comes within a fifth of the room, else the room itself, unsmoothed; smaller than 720 x 400
  // device pixels, smoothed, so that every stroke still shows.
  function fitCanvas() {
    const dpr = window.devicePixelRatio || 1;
    const view = window.visualViewport;
    const viewWidth = Math.min(document.documentElement.clientWidth, view ? view.width : innerWidth);
    const viewHeight = view ? view.height : innerHeight;
    const keys = pcKeys.offsetHeight ? pcKeys.offsetHeight + 6 : 0;
    const below = document.fullscreenElement || matchMedia('(pointer: coarse)').matches ? 0 : 150;
    const roomWidth = Math.max(90, viewWidth - 20);
    const roomHeight = Math.max(50, viewHeight - 20 - keys - below);
    const fit = Math.min(roomWidth * dpr / WIDTH, roomHeight * dpr / HEIGHT);
    const whole = Math.floor(fit);
    const scale = whole >= 1 && whole / fit >= 0.8 ? whole : fit;
    canvas.parentNode.classList.toggle('whole', scale >= 1);
    canvas.style.width = `${WIDTH * scale / dpr}px`;
    canvas.style.height = `${HEIGHT * scale / dpr}px`;
    stats.scale = scale;
  }

  // ---- keys -------------------------------------------------------------------------------------

  // Whether text of the page is selected (not the field's own sentinel).
  function pageTextSelected() {
    const s = window.getSelection();
    if (!s || s.isCollapsed && !String(s)) return false;
    return String(s).length > 0 && s.anchorNode !== keyboard.parentNode && !keyboard.contains(s.anchorNode);
  }

  function modifiers(e) {
    const selected = pageTextSelected();
    return (e.shiftKey ? MOD.shift : 0) | (e.ctrlKey ? MOD.ctrl : 0) | (e.altKey ? MOD.alt : 0) |
           (e.getModifierState('AltGraph') ? MOD.altGraph : 0) | (e.metaKey ? MOD.meta : 0) |
           (e.getModifierState('CapsLock') ? MOD.capsLock : 0) | (e.getModifierState('NumLock') ? MOD.numLock : 0) |
           (e.getModifierState('ScrollLock') ? MOD.scrollLock : 0) | (selected ? MOD.selection : 0);
  }

  // Writes the key event's two strings where the program reads them.
  function putKeyText(code, key) {
    const at = Module._tivrolan_key_text();
    const room = Module.HEAPU8.subarray(at, at + 256);
    const first = encoder.encodeInto(code.slice(0, 60), room.subarray(0, 127)).written;
    room[first] = 0;
    const second = encoder.encodeInto(key.slice(0, 60), room.subarray(128, 255)).written;
    room[128 + second] = 0;
    return at;
  }

  // Hands a keydown to the program; what it answers says who acts on the key.
  function sendKey(code, key, mods) {
    const at = putKeyText(code, key);
    const route = Module._tivrolan_key(at, at + 128, mods);
    if (route === ROUTE_PC) {
      ++stats.keys;
      // Sound can start now that the user has pressed a key; making the audio context takes the
      // browser a while, so that comes after this key has reached the program.
      if (!audioStarting) setTimeout(startAudio, 0);
      wakeProgram();
    }
    return route;
  }

  // The focus moves on from the screen to the page's first control after it.
  function leaveScreen() {
    $('fullscreen').focus();
  }

  // Before the machine runs, the keys that surely are the PC's are kept for it.
  function keepEarly(e, mods) {
    if (mods & (MOD.ctrl | MOD.alt | MOD.meta) || ['F5', 'F6', 'F11'].includes(e.code)) return;
    e.preventDefault();
    early.push([e.code, e.key, mods]);
    ++stats.earlyKeys;
  }

  function machineStarted() {
    if (running) return;
    running = true;
    // Not from inside the program's own call: the keys go in once it waits.
    setTimeout(() => {
      for (const [code, key, mods] of early.splice(0)) sendKey(code, key, mods);
      Module._tivrolan_key_up(0);
    }, 0);
  }

  function onKeyDown(e) {
    if (failed) return;
    if (ended) {
      // The program is over: the next key starts it again (not a modifier, a function key or a
      // browser shortcut, which keep their usual meaning now).
      if (!MODIFIER_CODES.has(e.code) && !/^F\d+$/.test(e.code) && !e.ctrlKey && !e.altKey && !e.metaKey) {
        location.reload();
      }
      return;
    }
    // A phone's keyboard says only "Unidentified" (or nothing) here: its text comes as input.
    if (e.isComposing || e.key === 'Unidentified' || e.key === 'Process' || !e.key) return;
    // A held modifier repeats in the browser; the program only wants the press.
    if (e.repeat && MODIFIER_CODES.has(e.code)) {
      e.preventDefault();
      return;
    }
    const mods = modifiers(e);
    if (!running) {
      keepEarly(e, mods);
      return;
    }
    const route = sendKey(e.code, e.key, mods);
    if (route === ROUTE_PC) {
      e.preventDefault();
    } else if (route === ROUTE_LEAVE) {
      e.preventDefault();
      leaveScreen();
    }
  }

  function onKeyUp(e) {
    if (running && !ended && !failed) Module._tivrolan_key_up(modifiers(e));
  }

  // What a phone's keyboard typed into the field: its characters, Enter and Backspace (a word
  // composed by its suggestions comes whole at the end of the composition).
  function typeText(text) {
    for (const ch of text) {
      if (ch === '\n') sendKey('Enter', 'Enter', 0);
      else sendKey('', ch, 0);
    }
  }

  function onInput(e) {
    if (e.isComposing) return;
    resetField();
    if (!running || ended || failed) return;
    if (e.inputType === 'deleteContentBackward') sendKey('Backspace', 'Backspace', 0);
    else if (e.inputType === 'deleteContentForward') sendKey('Delete', 'Delete', 0);
    else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') sendKey('Enter', 'Enter', 0);
    else if (e.data) typeText(e.data);
  }

  function onCompositionEnd(e) {
    resetField();
    if (running && !ended && !failed && e.data) typeText(e.data);
  }

  function resetField() {
    keyboard.value = SENTINEL;
    keyboard.setSelectionRange(0, SENTINEL.length);
  }

  // The row of PC keys: each press is the key with its modifiers, whatever the browser would make
  // of it, and the modifiers are let go again after it. The field keeps the focus (and the phone
  // its keyboard).
  function onPcKey(e) {
    const b = e.target.closest('button');
    if (!b || !running || ended || failed) return;
    sendKey(b.dataset.code, b.dataset.key, Number(b.dataset.mods || 0) | MOD.onScreen);
    Module._tivrolan_key_up(0);
  }

  // ---- the speaker ------------------------------------------------------------------------------

  // The next `n` samples of the speaker, and whether the output may stop asking; when it may, the
  // audio is suspended until the next sound.
  function renderSpeaker(ac, n) {
    const at = Module._tivrolan_audio_render(n);
    const samples = Module.HEAPF32.slice(at >> 2, (at >> 2) + n);
    const idle = Module._tivrolan_audio_idle() !== 0;
    ++stats.audioChunks;
    for (let i = 0; i < n; ++i) stats.audioPeak = Math.max(stats.audioPeak, Math.abs(samples[i]));
    if (idle) suspendAudio(ac);
    return { samples, idle };
  }

  function suspendAudio(ac) {
    if (ac.state === 'running') ac.suspend().then(() => { stats.audioState = ac.state; }, () => {});
  }

  // The speaker through an AudioWorklet, which plays from a queue it keeps filled from here.
  async function workletOutput(ac) {
    await ac.audioWorklet.addModule('speaker_worklet.js');
    const node = new AudioWorkletNode(ac, 'pc-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
    node.port.onmessage = (e) => {
      const { samples, idle } = renderSpeaker(ac, e.data.need);
      node.port.postMessage({ type: 'samples', samples, idle }, [samples.buffer]);
    };
    return { node, wake: () => node.port.postMessage({ type: 'wake' }), stop: () => { node.port.onmessage = null; } };
  }

  // Outside a secure context (the page served over plain HTTP from another machine) there is no
  // AudioWorklet: the older ScriptProcessor pulls the samples on this thread instead.
  function scriptProcessorOutput(ac) {
    const node = ac.createScriptProcessor(2048, 0, 1);
    let asking = false;
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer.getChannelData(0);
      if (!asking) {
        out.fill(0);
        suspendAudio(ac);
        return;
      }
      const { samples, idle } = renderSpeaker(ac, out.length);
      out.set(samples);
      asking = !idle;
    };
    return { node, wake: () => { asking = true; }, stop: () => { node.onaudioprocess = null; } };
  }

  // Browsers start sound only after a user gesture: the first key press starts it.
  async function startAudio() {
    if (audioStarting || typeof AudioContext === 'undefined') return;
    audioStarting = true;
    try {
      const made = performance.now();
      const ac = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
      stats.audioContextMade = { at: made, ms: performance.now() - made };
      const worklet = ac.audioWorklet && typeof AudioWorkletNode !== 'undefined';
      const output = worklet ? await workletOutput(ac) : scriptProcessorOutput(ac);
      const volume = ac.createGain();
      volume.gain.value = muted ? 0 : 1;
      output.node.connect(volume).connect(ac.destination);
      audio = { ac, volume, ...output };
      stats.audioOutput = worklet ? 'worklet' : 'script-processor';
      Module._tivrolan_audio_start();
      stats.audioState = ac.state;
    } catch (err) {
      // No sound in this browser: the program runs silent, as on a PC without a speaker.
      stats.audioState = 'unavailable';
      audio = null;
    }
  }

  function setMuted(on) {
    muted = on;
    localStorage.setItem('tivrolan.muted', on ? '1' : '0');
    const button = $('mute');
    button.setAttribute('aria-pressed', String(on));
    button.textContent = on ? 'Sound off' : 'Mute';
    if (audio) audio.volume.gain.value = on ? 0 : 1;
  }

  // ---- what blinks: a canvas above the screen's, drawn by a worker ------------------------------
  //
  // The screen's canvas holds the steady picture (blinking text shown, no cursor). What blinks is
  // drawn on a transparent canvas above it by blink_worker.js, on a thread of its own: a turn of the
  // blink wakes that thread alone, and its frame goes to the display without this thread or the
  // page's compositor doing anything. The canvas spans only the rows that hold something that
  // blinks, so that the display takes no more than those rows again at a turn; a new band of rows
  // gets a canvas of its own. A browser that cannot hand a canvas to a worker runs the same drawing
  // here. Hidden, the page's blink waits.

  let blinkWorker = null;  // the worker, or null when the blink runs here
  let blinkHereDraw = null;  // the blink when it runs here, once its script is loaded
  let blinkReport = null;  // settles a wait for the blink's report
  const blinkQueue = [];  // messages from before the blink here was loaded
  let blinkBand = null;  // { first, rows, canvas }: the rows above which the blink's canvas lies

  function blinkFailed() {
    if (!failed && !ended) {
      status.textContent = 'The page\'s blink_worker.js could not be loaded: the cursor and blinking text stand ' +
                           'still. Reload the page; if this stays, the page\'s files on the server are incomplete.';
    }
  }

  function blinkAnswer(answer) {
    const r = blinkReport;
    blinkReport = null;
    if (r) r(answer);
  }

  // Sends the blink a message, with the canvas it is to draw on from now on, if any.
  function sendBlink(message, canvas) {
    if (blinkWorker) {
      if (!canvas) {
        blinkWorker.postMessage(message);
        return;
      }
      const surface = canvas.transferControlToOffscreen();
      blinkWorker.postMessage({ ...message, surface }, [surface]);
    } else {
      const m = canvas ? { ...message, surface: canvas } : message;
      if (blinkHereDraw) blinkHereDraw.update(m);
      else blinkQueue.push(m);
    }
  }

  // The same drawing on this thread, from the same file loaded as a script.
  function blinkHere() {
    stats.blinkOn = 'page';
    const script = document.createElement('script');
    script.src = 'blink_worker.js';
    script.onload = () => {
      blinkHereDraw = self.makeBlink(blinkAnswer);
      for (const m of blinkQueue.splice(0)) blinkHereDraw.update(m);
    };
    script.onerror = blinkFailed;
    document.head.appendChild(script);
  }

  function startBlink() {
    try {
      // A page from file:// may not start a worker (it says so, and the program cannot run there).
      if (typeof Worker === 'function' && HTMLCanvasElement.prototype.transferControlToOffscreen) {
        blinkWorker = new Worker('blink_worker.js');
      }
    } catch (e) {
      blinkWorker = null;
    }
    if (!blinkWorker) {
      blinkHere();
      return;
    }
    stats.blinkOn = 'worker';
    blinkWorker.addEventListener('error', (e) => {
      e.preventDefault();
      blinkFailed();
    });
    blinkWorker.addEventListener('message', (e) => blinkAnswer(e.data));
    blinkWorker.postMessage({ visible: !document.hidden });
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

  // ---- the page's buttons -----------------------------------------------------------------------

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else $('machine').requestFullscreen().catch(() => {});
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

  // ---- what the program calls -------------------------------------------------------------------

  const page = {
    wait(ms) {
      machineStarted();
      return new Promise((r) => {
        resume = r;
        if (ms >= 0) timer = setTimeout(wakeProgram, ms);
      });
    },

    present(at, boxes, count) {
      machineStarted();
      // A view of the program's picture (no copy); only the boxes that changed go to the canvas.
      const picture = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, at, WIDTH * HEIGHT * 4), WIDTH, HEIGHT);
      const box = Module.HEAP32.subarray(boxes >> 2, (boxes >> 2) + count * 4);
      for (let i = 0; i < count * 4; i += 4) context.putImageData(picture, 0, 0, box[i], box[i + 1], box[i + 2], box[i + 3]);
      ++stats.frames;
      if (!stats.firstFrame) {
        stats.firstFrame = performance.now();
        clearTimeout(startTimer);
        if (!failed) status.textContent = '';
        setTimeout(keepForOffline, 0);
      }
    },

    // What blinks changed: the blink draws it from the next frame on, in step with the VGA.
    blink(words, count, origin, frameMs) {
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
    },

    // The rows as text, and what is news on them (a line for each piece), for screen readers.
    text(rowsAt, rowsLength, newsAt, newsLength) {
      rows.textContent = decoder.decode(Module.HEAPU8.subarray(rowsAt, rowsAt + rowsLength));
      if (!newsLength) return;
      const said = decoder.decode(Module.HEAPU8.subarray(newsAt, newsAt + newsLength));
      stats.news.push(said);
      const entry = document.createElement('div');
      for (const line of said.split('\n')) {
        const p = document.createElement('p');
        p.textContent = line;
        entry.appendChild(p);
      }
      news.appendChild(entry);
      while (news.childElementCount > LOG_ENTRIES) news.firstElementChild.remove();
    },

    audioWake() {
      if (!audio || audio.ac.state === 'closed') return;
      audio.ac.resume().then(() => { stats.audioState = audio.ac.state; }, () => {});
      audio.wake();
    },

    bell() {
      if (!audio || audio.ac.state === 'closed' || muted) return;
      // The console bell: a short beep of its own beside the speaker.
      const ac = audio.ac;
      ac.resume().catch(() => {});
      const osc = ac.createOscillator();
      const gain = ac.createGain();
      osc.type = 'square';
      osc.frequency.value = 800;
      gain.gain.value = 0.1;
      osc.connect(gain).connect(ac.destination);
      osc.start();
      osc.stop(ac.currentTime + 0.12);
    },

    ended(code) {
      ended = true;
      stats.ended = code;
      sendBlink({ layout: null });
      if (audio) {
        audio.stop();
        audio.ac.close().catch(() => {});
      }
      status.textContent = 'The program has ended' + (code ? ' (exit code ' + code + ')' : '') +
                           '. Press any key or reload the page to start it again.';
    },
  };

  // The program's WebAssembly, fetched here (the page preloads it) so that a missing or damaged
  // file says which it is. Compiled as it arrives where the server says what it is.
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

  // tivrolan.js did not load (the page names it after this script).
  function scriptFailed() {
    fail('The program\'s tivrolan.js could not be loaded.',
         'Check the connection and reload the page; if this stays, the page\'s files on the server are incomplete.');
  }

  // Offline once visited: the service worker keeps the page's files (secure pages only; a page on
  // 127.0.0.1 or localhost is one). Registered once the program runs, so that it costs the first
  // frame nothing.
  function keepForOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext || location.protocol === 'file:') return;
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
      .then(() => { stats.offline = true; }, () => {});
  }

  // ---- start --------------------------------------------------------------------------------------

  startBlink();
  document.addEventListener('visibilitychange', () => sendBlink({ visible: !document.hidden }));
  fitCanvas();
  window.addEventListener('resize', fitCanvas);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', () => {
    $('fullscreen').textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    fitCanvas();
  });
  resetField();
  keyboard.addEventListener('focus', resetField);
  keyboard.addEventListener('keydown', onKeyDown);
  keyboard.addEventListener('keyup', onKeyUp);
  keyboard.addEventListener('input', onInput);
  keyboard.addEventListener('compositionend', onCompositionEnd);
  pcKeys.addEventListener('pointerdown', (e) => e.preventDefault());
  pcKeys.addEventListener('click', onPcKey);
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('screenshot').addEventListener('click', screenshot);
  $('mute').addEventListener('click', () => setMuted(!muted));
  setMuted(muted);
  // A keyboard at hand types at once; on a touch screen a tap brings up the phone's keyboard.
  if (!matchMedia('(pointer: coarse)').matches) keyboard.focus({ preventScroll: true });

  if (location.protocol === 'file:') {
    // Where the page lies says how to serve it: the installed folder, or a build in a source tree.
    const folder = decodeURIComponent(location.pathname).replace(/\/[^/]*$/, '') || '/';
    const checkout = /\/build-web\/web$/.test(folder);
    fail('This page cannot run from a file: browsers do not let a page opened with file:// load its WebAssembly.',
         'Serve its folder over HTTP instead, with any static web server, for example ' +
         `python3 -m http.server -d ${folder} 8080 --bind 127.0.0.1` +
         (checkout ? ' (or scripts/serve.sh in the source tree, which builds the page too)' : '') +
         ', and open http://127.0.0.1:8080/.');
  } else {
    startTimer = setTimeout(() => {
      if (!stats.firstFrame) {
        fail(`The program has not started within ${START_LIMIT_MS / 1000} seconds.`,
             'Reload the page; the browser\'s console may say why.');
      }
    }, START_LIMIT_MS);
  }

  return {
    page,
    stats,
    instantiateWasm,
    scriptFailed,
    // How often the blink's timer has woken it so far (for the tests).
    blinkWakes: () => new Promise((r) => {
      blinkReport = r;
      sendBlink({ report: true });
    }),
    onAbort: (what) => fail(`The program stopped: ${what}.`, 'Reload the page to start it again.'),
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
