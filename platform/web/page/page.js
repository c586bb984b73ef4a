// The page around the emulated PC: the canvas, the keyboard, the speaker and the program's waits.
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

  let canvas = null;
  let context = null;
  let status = null;
  let resume = null;  // settles the program's current wait
  let timer = 0;
  let ended = false;
  let audio = null;
  let audioStarting = false;
  const encoder = new TextEncoder();

  // What the tests and the benchmark read.
  const stats = { frames: 0, firstFrame: 0, keys: 0, audioChunks: 0, audioPeak: 0, audioState: 'off', audioOutput: null,
                  audioContextMade: null, ended: null };

  function wakeProgram() {
    if (timer) {
      clearTimeout(timer);
      timer = 0;
    }
    const r = resume;
    resume = null;
    if (r) r();
  }

  function fitCanvas() {
    // The largest whole multiple of 720 x 400 device pixels that fits; smaller, the whole width.
    const dpr = window.devicePixelRatio || 1;
    const room = canvas.parentElement.clientWidth - 16;
    const tall = window.innerHeight - 150;
    const scale = Math.floor(Math.min(room * dpr / WIDTH, Math.max(tall, HEIGHT) * dpr / HEIGHT));
    const width = scale >= 1 ? WIDTH * scale / dpr : room;
    canvas.style.width = width + 'px';
    canvas.style.height = width * HEIGHT / WIDTH + 'px';
  }

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
           (e.getModifierState('AltGraph') ? 8 : 0) | (e.metaKey ? 16 : 0) |
           (e.getModifierState('CapsLock') ? 32 : 0) | (e.getModifierState('NumLock') ? 64 : 0) |
           (e.getModifierState('ScrollLock') ? 128 : 0);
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

  function onKeyDown(e) {
    if (ended) {
      // The program is over: the next key starts it again (not a modifier, a function key or a
      // browser shortcut, which keep their usual meaning now).
      if (!MODIFIER_CODES.has(e.code) && !/^F\d+$/.test(e.code) && !e.ctrlKey && !e.altKey && !e.metaKey) {
        location.reload();
      }
      return;
    }
    if (!Module.calledRun || e.isComposing) return;
    // Sound can start now that the user has pressed a key; making the audio context takes the
    // browser a while, so that comes after this key has reached the program.
    if (!audioStarting) setTimeout(startAudio, 0);
    // A held modifier repeats in the browser; the program only wants the press.
    if (e.repeat && MODIFIER_CODES.has(e.code)) {
      e.preventDefault();
      return;
    }
    const at = putKeyText(e.code, e.key);
    if (Module._tivrolan_key(at, at + 128, modifiers(e))) {
      e.preventDefault();
      ++stats.keys;
      wakeProgram();
    }
  }

  function onKeyUp(e) {
    if (!ended && Module.calledRun) Module._tivrolan_key_up(modifiers(e));
  }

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
      output.node.connect(ac.destination);
      audio = { ac, ...output };
      stats.audioOutput = worklet ? 'worklet' : 'script-processor';
      Module._tivrolan_audio_start();
      stats.audioState = ac.state;
    } catch (err) {
      // No sound in this browser: the program runs silent, as on a PC without a speaker.
      stats.audioState = 'unavailable';
      audio = null;
    }
  }

  const page = {
    wait(ms) {
      return new Promise((r) => {
        resume = r;
        if (ms >= 0) timer = setTimeout(wakeProgram, ms);
      });
    },

    present(at, boxes, count) {
      // A view of the program's picture (no copy); only the boxes that changed go to the canvas.
      const picture = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, at, WIDTH * HEIGHT * 4), WIDTH, HEIGHT);
      const box = Module.HEAP32.subarray(boxes >> 2, (boxes >> 2) + count * 4);
      for (let i = 0; i < count * 4; i += 4) context.putImageData(picture, 0, 0, box[i], box[i + 1], box[i + 2], box[i + 3]);
      ++stats.frames;
      if (!stats.firstFrame) {
        stats.firstFrame = performance.now();
        status.textContent = '';
      }
    },

    audioWake() {
      if (!audio || audio.ac.state === 'closed') return;
      audio.ac.resume().then(() => { stats.audioState = audio.ac.state; }, () => {});
      audio.wake();
    },

    bell() {
      if (!audio || audio.ac.state === 'closed') return;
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
      if (audio) {
        audio.stop();
        audio.ac.close().catch(() => {});
      }
      status.textContent = 'The program has ended' + (code ? ' (exit code ' + code + ')' : '') +
                           '. Press any key or reload the page to start it again.';
    },
  };

  // The page loads this after the canvas and before the program.
  canvas = document.getElementById('screen');
  context = canvas.getContext('2d', { alpha: false });
  status = document.getElementById('status');
  fitCanvas();
  window.addEventListener('resize', fitCanvas);
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);

  return {
    page,
    stats,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
