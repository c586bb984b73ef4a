// The PC speaker as sound: timer channel 2 and port 61h turned into samples.
//
// The synthesizer takes the machine's speaker events (port 61h writes, channel 2 mode and count
// loads, each stamped in PIT clocks) and renders what the speaker plays at 48 kHz:
//
// - channel 2 is an 8254 counter in square-wave mode: a loaded count starts with the output high,
//   a count written while it runs takes over at the end of the current half-cycle (so tones join
//   without a glitch), gate low (61h bit 0) holds the output high and gate high restarts it;
// - the speaker hears the output only while 61h bit 1 is set. It swings between +1 (high) and -1
//   (low) around a rest position of 0 for "off", so switching a tone on or off is one ordinary edge
//   and not an extra thump;
// - every edge is placed at its exact time as a band-limited step (a windowed-sinc impulse,
//   integrated), so no harmonic folds back into the audible band;
// - a count too fast to hear (above 20 kHz, such as the rest's 66 kHz) plays its mean, which is
//   silence, and what is left of steady levels is taken out by a DC-blocking high-pass.
//
// It knows nothing of audio devices: the live output and the tests both feed it and pull samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/machine.h"

namespace faces {

class SpeakerSynth {
 public:
  static constexpr uint32_t kSampleRate = 48000;
  // Band-limiting filter: taps, and the delay it adds to the output, in samples.
  static constexpr int kTaps = 32;
  static constexpr int kDelay = kTaps / 2 - 1;
  // Output amplitude of a square wave at full swing (headroom for the filter's overshoot).
  static constexpr float kLevel = 0.25f;
  // The fastest count that is still rendered as a wave: 1193182 / 60 = 19.9 kHz.
  static constexpr uint32_t kSlowestSilentCount = 59;

  // `startClock` is the PIT clock of the first sample.
  explicit SpeakerSynth(uint64_t startClock = 0);

  // One machine event; kinds other than the speaker port and channel 2 are ignored. An event stamped
  // before one already taken, or before what has been rendered, takes effect as soon as it can.
  void Consume(const pc::Event& event);
  // The next `count` samples.
  void Render(float* out, size_t count);

  // The PIT clock of the next sample to be rendered.
  uint64_t RenderClock() const { return ClockOfSample(rendered_); }
  // Nothing to render: the speaker is off and no event waits.
  bool Silent() const { return events_.empty() && !data_; }

 private:
  struct Pending {
    uint64_t clock;
    pc::Event::Kind kind;
    uint32_t value;
  };

  uint64_t ClockOfSample(uint64_t sample) const;
  void Apply(const Pending& e);
  void Edge();
  void SkipFastEdges(uint64_t until);
  bool Fast() const { return count_ <= kSlowestSilentCount; }
  uint32_t HalfCycle(bool high) const;
  double Level() const;
  void Settle(uint64_t clock);  // puts a step where the level changed
  void AddStep(uint64_t clock, double delta);

  const uint64_t start_;
  uint64_t rendered_ = 0;  // samples handed out so far
  uint64_t simulated_;     // clock up to which every edge and event has been placed
  uint64_t lastEvent_;
  std::deque<Pending> events_;

  // Port 61h and counter 2.
  bool gate_ = false, data_ = false;
  bool squareWave_ = false;  // mode 3 programmed
  bool loaded_ = false;      // a count arrived since the mode was set
  bool running_ = false;     // square wave, count loaded, gate high
  bool out_ = true;          // counter output
  uint32_t count_ = 0;       // 1..65536
  uint32_t pending_ = 0;     // a count waiting for the end of the half-cycle; 0 = none
  uint64_t nextEdge_ = 0;

  double level_ = 0;           // what the speaker is at now, in -1..+1
  std::vector<double> steps_;  // band-limited step derivatives for samples rendered_.. on
  double output_ = 0;          // the DC blocker's state
  double dcPole_;
};

}  // namespace faces
