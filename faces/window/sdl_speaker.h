// The speaker through SDL's audio (PulseAudio, PipeWire or ALSA, whichever the desktop has), from the
// same synthesis and timing as the terminal's ALSA output.
//
// Making the speaker costs nothing: the device opens at the first sound, on a thread of its own, so
// neither the first frame nor the program waits for the audio system (SDL's ALSA backend alone
// spends 100 ms finding out there is no card); what the program plays meanwhile waits and is placed
// as one burst once the device is open. Where there is no device the speaker stays silent.
//
// SDL runs the device from a thread of its own that keeps waking for as long as the device is
// open, even when paused; so after a second of silence the device is closed (and SDL's audio with
// it), and opened again with the next sound.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "faces/audio/audio_synth.h"
#include "faces/audio/audio_timing.h"
#include "faces/host/speaker_sink.h"

namespace faces::window {

class SdlSpeaker final : public SpeakerSink {
 public:
  // Silence this long lets the device go.
  static constexpr uint64_t kIdleSamples = SpeakerSynth::kSampleRate;

  // `idleEvent`: an SDL event type the speaker posts when it has been silent long enough; the
  // window's event loop then calls `LetGoIfIdle`.
  explicit SdlSpeaker(uint32_t idleEvent) : idleEvent_(idleEvent) {}
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void OnEvent(const pc::Event& event) override;
  void LetGoIfIdle();
  // Silent or not: a muted speaker goes on playing, silence, so that it comes back in time.
  void SetMuted(bool muted) { muted_ = muted; }

 private:
  friend struct SdlSpeakerProbe;  // the unit tests' look at what the device was given

  enum class State { Closed, Opening, Open, Failed };
  void Open();  // the opening thread's
  void Join();  // the opening thread, when there is one
  void CloseDevice();
  static void Fill(void* self, Uint8* stream, int bytes);

  const uint32_t idleEvent_;
  SDL_AudioDeviceID device_ = 0;
  SDL_Thread* opener_ = nullptr;

  std::mutex mutex_;  // between the program's thread, the opening one and the device's
  State state_ = State::Closed;
  std::vector<pc::Event> early_;  // what came while the device was not open
  std::optional<SpeakerSynth> synth_;
  std::unique_ptr<BurstTiming> timing_;
  uint64_t bufferClocks_ = 0;
  uint64_t quiet_ = 0;  // samples of silence rendered in a row
  bool idlePosted_ = false;
  std::atomic<bool> muted_{false};
};

}  // namespace faces::window
