// The speaker through SDL's audio (PulseAudio, PipeWire or ALSA, whichever the desktop has), from the
// same synthesis and timing as the terminal's ALSA output.
//
// SDL runs the device from a thread of its own that keeps waking for as long as the device is
// open, even when paused; so after a second of silence the device is closed (and SDL's audio with
// it), and opened again with the next sound.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <mutex>

#include "platform/audio/audio_synth.h"
#include "platform/audio/audio_timing.h"
#include "platform/pc/machine.h"

namespace platform::desktop {

class SdlSpeaker {
 public:
  // Silence this long lets the device go.
  static constexpr uint64_t kIdleSamples = SpeakerSynth::kSampleRate;

  // `idleEvent`: an SDL event type the speaker posts when it has been silent long enough; the
  // window's event loop then calls `LetGoIfIdle`. nullptr when SDL has no audio device.
  static std::unique_ptr<SdlSpeaker> Open(uint32_t idleEvent);
  ~SdlSpeaker();

  // Every machine event, in order; the speaker port and channel 2 ones make sound.
  void OnEvent(const Event& event);
  void LetGoIfIdle();

 private:
  explicit SdlSpeaker(uint32_t idleEvent) : idleEvent_(idleEvent) {}
  bool OpenDevice();
  void CloseDevice();
  static void Fill(void* self, Uint8* stream, int bytes);

  const uint32_t idleEvent_;
  SDL_AudioDeviceID device_ = 0;
  uint64_t bufferClocks_ = 0;
  bool failed_ = false;

  std::mutex mutex_;  // between the device's thread and the program's
  SpeakerSynth synth_;
  std::unique_ptr<BurstTiming> timing_;
  uint64_t quiet_ = 0;  // samples of silence rendered in a row
  bool idlePosted_ = false;
};

}  // namespace platform::desktop
