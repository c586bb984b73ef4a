// The PC speaker's output: plays the samples the program renders, and asks for more while sound
// is playing. Between sounds it asks for nothing (the page then suspends the audio altogether).
'use strict';

const QUEUE = 4096;  // samples kept queued: about 85 ms at 48 kHz

class PcSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = new Float32Array(QUEUE * 4);
    this.head = 0;
    this.count = 0;
    this.asking = false;
    this.waiting = false;  // a request is on its way
    this.port.onmessage = (e) => {
      const d = e.data;
      if (d.type === 'samples') {
        this.push(d.samples);
        this.waiting = false;
        this.asking = !d.idle;
      } else if (d.type === 'wake') {
        this.asking = true;
      }
    };
  }

  push(samples) {
    const size = this.queue.length;
    for (let i = 0; i < samples.length && this.count < size; ++i) {
      this.queue[(this.head + this.count) % size] = samples[i];
      ++this.count;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const size = this.queue.length;
    for (let i = 0; i < out.length; ++i) {
      if (this.count > 0) {
        out[i] = this.queue[this.head];
        this.head = (this.head + 1) % size;
        --this.count;
      } else {
        out[i] = 0;
      }
    }
    if (this.asking && !this.waiting && this.count < QUEUE) {
      this.waiting = true;
      this.port.postMessage({ need: Math.ceil((QUEUE - this.count) / 128) * 128 });
    }
    return true;
  }
}

registerProcessor('pc-speaker', PcSpeaker);
