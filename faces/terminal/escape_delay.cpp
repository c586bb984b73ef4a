/*
 * Folds each new measurement into the stored ones and refits the delay, reporting whether it
 * moved.
 */
#include "faces/terminal/escape_delay.h"

#include <algorithm>

namespace faces {

bool EscapeDelay::NoteRoundTrip(uint64_t clocks) {
  if (fixed_) return false;
  roundTrip_ = clocks;
  return Update();
}

bool EscapeDelay::NoteSplit(uint64_t gap) {
  if (fixed_ || gap == 0) return false;
  gaps_[nextGap_] = gap;
  // Wraps onto the oldest gap, so one slow moment is eventually forgotten.
  nextGap_ = (nextGap_ + 1) % kGapsKept;
  return Update();
}

bool EscapeDelay::Update() {
  const uint64_t widest = *std::max_element(gaps_.begin(), gaps_.end());
  uint64_t wanted = std::max(kFloor, roundTrip_ / 2);
  // A 200 ms gap wants 200 + 100 + 20 = 320 ms.
  if (widest > 0) wanted = std::max(wanted, widest + widest / 2 + kGapMargin);
  wanted = std::min(wanted, kCeiling);
  const bool changed = wanted != current_;
  current_ = wanted;
  return changed;
}

}  // namespace faces
