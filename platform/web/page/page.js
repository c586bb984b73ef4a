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
                  offline: false, blink: null, blinkShown: null };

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
    canvas.classList.toggle('whole', scale >= 1);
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

  // ---- what blinks: animated images above the canvas --------------------------------------------
  //
  // The canvas holds the steady picture (blinking text shown, no cursor). What blinks is a single
  // pixel: an animated PNG of one pixel, its colour then nothing, stretched over the cursor's lines
  // and over each box of blinking cells (their background, over their text in its hidden half).
  // The browser's compositor turns them without waking the page, and every element that shows
  // one image turns with it, so that a turn costs one tiny image and the few pixels it covers. They
  // start together on a turn of the VGA's blink. The browser counts their frames in whole
  // milliseconds: an image holds a loop of many frames whose lengths, rounded in turn, keep to the
  // VGA's times, and the images are made afresh only once the loop's remainder has added up to half
  // a display frame.

  const DRIFT_LIMIT_MS = 8;

  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }
  function pngChunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }
  // A PNG's pixel data of one pixel of palette index `index`: its one row (filter 0, the index) as
  // a zlib stream of one stored block.
  function pixelData(index) {
    const a = 1 + index;  // Adler-32 of the row: 1 + its bytes, and the sum of that after each byte
    const b = 1 + a;
    return new Uint8Array([0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0, index, b >> 8, b & 255, a >> 8, a & 255]);
  }

  // One loop of the blink in whole milliseconds: a number of halves of the cursor's blink (8 VGA
  // frames each; a multiple of 4, so that the text's, twice as slow, fits as well) whose length
  // comes nearest to a whole number of milliseconds. `bounds[i]` is where half i begins, rounded;
  // `lastsMs` how long the images keep in step within DRIFT_LIMIT_MS.
  function blinkLoop(frameMs) {
    const half = 8 * frameMs;
    let best = 0;
    let bestRate = Infinity;
    for (let halves = 4; halves <= 64; halves += 4) {
      const exact = halves * half;
      const rate = Math.abs(Math.round(exact) - exact) / exact;
      if (rate < bestRate) {
        best = halves;
        bestRate = rate;
      }
    }
    const bounds = [];
    for (let i = 0; i <= best; ++i) bounds.push(Math.round(i * half));
    const drift = Math.abs(bounds[best] - best * half);
    return { bounds, lastsMs: drift > 0 ? DRIFT_LIMIT_MS / drift * bounds[best] : Infinity };
  }

  // An animated PNG of one pixel, `colour` (0xRRGGBB) and transparent by turns (the colour first
  // if `colourFirst`), the first for `delays[0]` milliseconds, the next for `delays[1]` and so on,
  // for ever.
  function pixelImage(colour, colourFirst, delays) {
    const u32 = (v) => [v >>> 24, v >>> 16 & 255, v >>> 8 & 255, v & 255];
    const u16 = (v) => [v >> 8, v & 255];
    const shown = pixelData(1);
    const hidden = pixelData(0);
    const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]),
                   pngChunk('IHDR', new Uint8Array([...u32(1), ...u32(1), 8, 3, 0, 0, 0])),
                   pngChunk('PLTE', new Uint8Array([0, 0, 0, colour >> 16 & 255, colour >> 8 & 255, colour & 255])),
                   pngChunk('tRNS', new Uint8Array([0, 255])),
                   pngChunk('acTL', new Uint8Array([...u32(delays.length), ...u32(0)]))];
    let sequence = 0;
    delays.forEach((ms, i) => {
      parts.push(pngChunk('fcTL', new Uint8Array([...u32(sequence++), ...u32(1), ...u32(1), ...u32(0), ...u32(0),
                                                  ...u16(ms), ...u16(1000), 0, 0])));
      const pixels = (i % 2 === 0) === colourFirst ? shown : hidden;
      if (i === 0) {
        parts.push(pngChunk('IDAT', pixels));
      } else {
        const frame = new Uint8Array(4 + pixels.length);
        frame.set(u32(sequence++), 0);
        frame.set(pixels, 4);
        parts.push(pngChunk('fdAT', frame));
      }
    });
    parts.push(pngChunk('IEND', new Uint8Array(0)));
    return URL.createObjectURL(new Blob(parts, { type: 'image/png' }));
  }

  // The boxes of blinking cells: runs of one colour over the same columns of rows one under the
  // other make one box, { row, col, length, rows, color }.
  function blinkBoxes(runs) {
    const sorted = runs.slice().sort((a, b) => a.col - b.col || a.length - b.length || a.color - b.color ||
                                               a.row - b.row);
    const boxes = [];
    for (const r of sorted) {
      const box = boxes[boxes.length - 1];
      if (box && box.col === r.col && box.length === r.length && box.color === r.color && box.row + box.rows === r.row) {
        ++box.rows;
      } else {
        boxes.push({ row: r.row, col: r.col, length: r.length, rows: 1, color: r.color });
      }
    }
    return boxes;
  }

  const blinkLayer = $('blink');
  let blinkTimer = 0;
  let blinkPending = false;  // the images are to be made afresh at the next turn
  let blinkToken = 0;  // the images being made; a newer layout makes them stale
  let blinkShown = { elements: [], urls: [] };  // what is above the canvas
  let blinkWanted = null;  // { cursor, runs, origin, frameMs }
  let cursorImage = null;
  let cursorKey = '';

  function place(img, x, y, w, h) {
    img.style.left = `${x / WIDTH * 100}%`;
    img.style.top = `${y / HEIGHT * 100}%`;
    img.style.width = `${w / WIDTH * 100}%`;
    img.style.height = `${h / HEIGHT * 100}%`;
  }

  function placeCursor(c) {
    place(cursorImage, c.col * 9, c.row * 16 + c.first, 9, c.last - c.first + 1);
  }

  function dropBlink(shown) {
    for (const img of shown.elements) img.remove();
    for (const url of shown.urls) URL.revokeObjectURL(url);
  }

  // Makes the images afresh and shows them at a turn of the text's blink (16 frames, a turn of the
  // cursor's too): the first that comes a little after they are asked for, so that they are ready.
  async function buildBlink() {
    blinkTimer = 0;
    const w = blinkWanted;
    const token = ++blinkToken;
    if (!w || ended) return;
    const period = 16 * w.frameMs;
    const turn = Math.ceil((performance.now() + 60 - w.origin) / period);
    const textShown = turn % 2 === 0;
    const loop = blinkLoop(w.frameMs);
    const halves = loop.bounds.slice(1).map((b, i) => b - loop.bounds[i]);
    const turns = [];
    for (let i = 2; i < loop.bounds.length; i += 2) turns.push(loop.bounds[i] - loop.bounds[i - 2]);
    const made = { elements: [], urls: [] };
    const image = (url, x, y, width, height) => {
      const img = document.createElement('img');
      img.alt = '';
      img.src = url;
      place(img, x, y, width, height);
      made.elements.push(img);
      return img;
    };
    // The background of blinking cells shows in the text's hidden half.
    const byColour = new Map();
    for (const box of blinkBoxes(w.runs)) {
      if (!byColour.has(box.color)) {
        byColour.set(box.color, pixelImage(box.color, !textShown, turns));
        made.urls.push(byColour.get(box.color));
      }
      image(byColour.get(box.color), box.col * 9, box.row * 16, box.length * 9, box.rows * 16);
    }
    let cursor = null;
    if (w.cursor) {
      made.urls.push(pixelImage(w.cursor.color, true, halves));
      cursor = image(made.urls[made.urls.length - 1], 0, 0, 9, 1);
    }
    // Decoded before they show, so that each starts on its turn.
    await Promise.all(made.elements.map((img) => img.decode().catch(() => {})));
    if (token !== blinkToken || ended) return dropBlink(made);
    const wait = turn * period - (performance.now() - w.origin);
    if (wait < 0) {  // made too slowly for that turn: again, for a later one
      dropBlink(made);
      scheduleBlink(0, true);
      return undefined;
    }
    blinkTimer = setTimeout(() => {
      blinkTimer = 0;
      if (token !== blinkToken || ended) return dropBlink(made);
      dropBlink(blinkShown);
      blinkPending = false;
      blinkShown = made;
      cursorImage = cursor;
      if (cursor) placeCursor(blinkWanted.cursor);
      blinkLayer.append(...made.elements);
      stats.blinkShown = w;
      if (made.elements.length && loop.lastsMs < 2 ** 31) scheduleBlink(loop.lastsMs, false);
    }, wait);
    return undefined;
  }

  // The images made afresh in `afterMs` (0: now; they show at the next turn of the blink).
  function scheduleBlink(afterMs, pending) {
    clearTimeout(blinkTimer);
    blinkPending = pending;
    blinkTimer = setTimeout(buildBlink, afterMs);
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

    // What blinks changed. A cursor that only moved or changed its lines moves its image (it keeps
    // blinking in step); anything else makes the images afresh at the next turn of the blink.
    blink(words, count, origin, frameMs) {
      const before = blinkWanted;
      blinkWanted = readBlink(words, count, origin, frameMs);
      stats.blink = blinkWanted;
      const c = blinkWanted.cursor;
      const key = c ? String(c.color) : '';
      const runsSame = before && JSON.stringify(before.runs) === JSON.stringify(blinkWanted.runs);
      if (runsSame && cursorImage && key === cursorKey && !blinkPending) {
        placeCursor(c);
        stats.blinkShown = blinkWanted;
        return;
      }
      cursorKey = key;
      dropBlink(blinkShown);
      blinkShown = { elements: [], urls: [] };
      cursorImage = null;
      clearTimeout(blinkTimer);
      blinkTimer = 0;
      ++blinkToken;
      if (c || blinkWanted.runs.length) scheduleBlink(0, true);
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
      clearTimeout(blinkTimer);
      ++blinkToken;
      for (const img of blinkShown.elements) img.remove();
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
    fail('This page cannot run from a file: browsers do not let a page opened with file:// load its WebAssembly.',
         'Serve its folder over HTTP instead (scripts/serve.sh, or python3 -m http.server in build-web/web) ' +
         'and open http://127.0.0.1:8080/.');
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
    onAbort: (what) => fail(`The program stopped: ${what}.`, 'Reload the page to start it again.'),
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
