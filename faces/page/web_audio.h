// The speaker in a browser: the synthesis of the terminal's audio output, pulled by the page's
// AudioWorklet.
//
// The worklet plays from a small queue of samples and asks for more when it runs low; the page
// answers with `Render`. Between bursts of sound the worklet is told to stop asking (`Idle`), so a
// waiting program costs nothing, and the next speaker event wakes it. Until the page has started
// its audio (browsers allow that only after a key press) the speaker's state is only followed, so
// that the first sound after the start plays as the program set the speaker up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "faces/audio/audio_synth.h"
#include "faces/audio/audio_timing.h"
#include "faces/host/speaker_sink.h"

namespace faces::page {

class WebSpeaker final : public SpeakerSink {
 public:
  // What the worklet keeps queued, in samples: the buffer the timing of a burst has to clear.
  static constexpr size_t kQueueSamples = 4096;
  // Silence after which the worklet is let go until the next sound.
  static constexpr uint64_t kIdleSamples = SpeakerSynth::kSampleRate / 5;

  // `wake` is called when sound begins while the worklet is let go.
  explicit WebSpeaker(void (*wake)());

  void OnEvent(const pc::Event& event) override;
  // The page's audio runs from now on.
  void Start();
  bool Started() const { return synth_ != nullptr; }
  // The next `count` samples; `idle` set when the worklet may stop asking.
  const float* Render(size_t count, bool& idle);

 private:
  void (*wake_)();
  std::unique_ptr<SpeakerSynth> synth_;
  BurstTiming timing_;
  bool paused_ = true;  // the worklet asks for nothing
  uint64_t quiet_ = 0;  // samples of silence rendered in a row
  std::vector<float> samples_;
  // The speaker's state so far: port 61h, channel 2's mode and count, as their last events.
  std::vector<pc::Event> state_;
};

}  // namespace faces::page
