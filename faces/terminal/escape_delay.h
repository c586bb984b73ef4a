// How long a lone ESC waits for the rest of a sequence before it is the ESC key, as fitted to the
// link the terminal is on.
//
// A local terminal sends a key's sequence in one piece, and its ESC need wait only a moment. A
// slow link (ssh across the world, a serial line, a proxy that forwards bytes as they trickle
// in) may split a sequence, ESC first and the rest tens or hundreds of milliseconds later, and an
// ESC delay shorter than that gap makes the ESC key of the first part and types the rest. So the
// delay is the longest of:
//
//   kFloor                  what every terminal gets
//   half the round trip     of the questions asked at the start (a link slow to answer is slow
//                           to carry a key whole)
//   1.5 x the widest gap    seen inside a sequence among the last kGapsKept that came split,
//     + kGapMargin          keys and answers alike, and between an ESC already settled as the
//                           key and the rest of its sequence, come too late
//
// and never more than kCeiling. Where ESCDELAY sets the delay it is fixed: nothing is measured.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/clock.h"

namespace faces {

class EscapeDelay {
 public:
  static constexpr uint64_t kFloor = pc::ClocksFromMs(100);
  static constexpr uint64_t kCeiling = pc::ClocksFromMs(1000);
  static constexpr uint64_t kGapMargin = pc::ClocksFromMs(20);
  static constexpr size_t kGapsKept = 8;

  // Adapting, from kFloor.
  EscapeDelay() = default;
  // Fixed at `clocks`.
  static EscapeDelay Fixed(uint64_t clocks) {
    EscapeDelay d;
    d.fixed_ = true;
    d.current_ = clocks;
    return d;
  }

  uint64_t Current() const { return current_; }
  bool IsFixed() const { return fixed_; }

  // The terminal answered a question `clocks` after it was asked. True when the delay changed.
  bool NoteRoundTrip(uint64_t clocks);
  // The bytes of one sequence came `gap` apart: its ESC first, its last byte that much later. True
  // when the delay changed.
  bool NoteSplit(uint64_t gap);

 private:
  bool Update();

  bool fixed_ = false;
  uint64_t current_ = kFloor;
  uint64_t roundTrip_ = 0;
  std::array<uint64_t, kGapsKept> gaps_{};  // the last ones seen, 0 where none yet
  size_t nextGap_ = 0;
};

}  // namespace faces
