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

}  // namespace

void OpenSound() {
  switch (SoundEffect) {
    case 1:
      screen::SpeakerClick();
      break;
    case 2:
      console::Beep();
      break;
    case 3:
      for (int16_t f = 0; f <= kSweepTop; f = static_cast<int16_t>(f + kSweepStride))
        console::PlayTone(f, kSweepStep);
      break;
    default:
      break;
  }
}

void CloseSound() {
  switch (SoundEffect) {
    case 1:
      screen::SpeakerClick();
      break;
    case 2:
      console::Beep();
      break;
    case 3:
      for (int16_t f = kSweepTop; f >= 0; f = static_cast<int16_t>(f - kSweepStride))
        console::PlayTone(f, kSweepStep);
      break;
    default:
      break;
  }
}

}  // namespace windows
