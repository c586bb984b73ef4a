#include "faces/audio/audio_timing.h"

namespace faces {

uint64_t BurstTiming::Place(uint64_t clock, uint64_t render, bool silent, bool stopped) {
  // Where the rendering will be once the output runs steadily again.
  const int64_t steady = static_cast<int64_t>(render + (stopped ? buffer_ : 0));
  const int64_t at = static_cast<int64_t>(clock) + offset_;
  const bool newBurst = !anchored_ || (silent && clock > last_ + kBurstGap);
  // Too late to be played where it belongs, or so far ahead that the clocks must have jumped.
  const bool stray = at < steady || at > steady + static_cast<int64_t>(buffer_ + kStrayLimit);
  if (newBurst || stray) {
    offset_ = steady + static_cast<int64_t>(kLead) - static_cast<int64_t>(clock);
    anchored_ = true;
  }
  last_ = clock;
  return static_cast<uint64_t>(static_cast<int64_t>(clock) + offset_);
}

}  // namespace faces
