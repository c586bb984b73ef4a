// The PC's speaker and the console bell through Web Audio: started at the first key that reaches
// the program (browsers start sound only after a user gesture), fed from the program's samples as
// the output asks, suspended while the speaker is silent, and muted at the user's word (kept for
// the next visit).
//   Tivrolan.speaker.start() / .starting(): starts the sound, once / whether that has begun.
//   Tivrolan.speaker.wake(): the speaker has something to play again.
//   Tivrolan.speaker.bell(): a short beep.
//   Tivrolan.speaker.stop(): the program has ended: the sound goes for good.
//   Tivrolan.speaker.muted() / .setMuted(on): whether the sound is muted / mutes it or not.
'use strict';

(() => {
  const { stats } = Tivrolan;
  let audio = null;  // { ac, volume, node, wake, stop } once started
  let audioStarting = false;
  let muted = localStorage.getItem('tivrolan.muted') === '1';

  function suspend(ac) {
    if (ac.state === 'running') ac.suspend().then(() => { stats.audioState = ac.state; }, () => {});
  }

  // The next `n` samples of the speaker, and whether the output may stop asking; when it may, the
  // audio is suspended until the next sound.
  function render(ac, n) {
    const at = Module._tivrolan_audio_render(n);
    const samples = Module.HEAPF32.slice(at >> 2, (at >> 2) + n);
    const idle = Module._tivrolan_audio_idle() !== 0;
    ++stats.audioChunks;
    for (let i = 0; i < n; ++i) stats.audioPeak = Math.max(stats.audioPeak, Math.abs(samples[i]));
    if (idle) suspend(ac);
    return { samples, idle };
  }

  // The speaker through an AudioWorklet, which plays from a queue it keeps filled from here.
  async function workletOutput(ac) {
    await ac.audioWorklet.addModule(Tivrolan.versioned('speaker_worklet.js'));
    const node = new AudioWorkletNode(ac, 'pc-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
    node.port.onmessage = (e) => {
      const { samples, idle } = render(ac, e.data.need);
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
        suspend(ac);
        return;
      }
      const { samples, idle } = render(ac, out.length);
      out.set(samples);
      asking = !idle;
    };
    return { node, wake: () => { asking = true; }, stop: () => { node.onaudioprocess = null; } };
  }

  async function start() {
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

  function wake() {
    if (!audio || audio.ac.state === 'closed') return;
    audio.ac.resume().then(() => { stats.audioState = audio.ac.state; }, () => {});
    audio.wake();
  }

  // The console bell: a short beep of its own beside the speaker.
  function bell() {
    if (!audio || audio.ac.state === 'closed' || muted) return;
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
  }

  function stop() {
    if (audio) {
      audio.stop();
      audio.ac.close().catch(() => {});
    }
  }

  function setMuted(on) {
    muted = on;
    localStorage.setItem('tivrolan.muted', on ? '1' : '0');
    if (audio) audio.volume.gain.value = on ? 0 : 1;
  }

  Tivrolan.speaker = { start, starting: () => audioStarting, wake, bell, stop, muted: () => muted, setMuted };
})();
