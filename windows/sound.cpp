#include "windows/sound.h"

#include <cstdint>

#include "console/tones.h"
#include "screen/speaker_peek.h"
#include "windows/window_table.h"

namespace windows {

namespace {

constexpr float kSweepStep = 0.1f;  // clock ticks per sweep tone
constexpr int16_t kSweepTop = 3500;
constexpr int16_t kSweepStride = 250;

// The sound a window makes: the sweep rises when it opens and falls when it closes.
void PlaySound(bool opening) {
  switch (static_cast<Sound>(Shared().SoundEffect)) {
    case Sound::Click:
      screen::SpeakerClick();
      break;
    case Sound::Beep:
      console::Beep();
      break;
    case Sound::Sweep:
      for (int16_t i = 0; i <= kSweepTop / kSweepStride; ++i) {
        const int16_t step = static_cast<int16_t>(i * kSweepStride);
        console::PlayTone(opening ? step : static_cast<int16_t>(kSweepTop - step), kSweepStep);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void UseSound(Sound sound) {
  Shared().SoundEffect = static_cast<int16_t>(sound);
}

void OpenSound() {
  PlaySound(true);
}

void CloseSound() {
  PlaySound(false);
}

}  // namespace windows
