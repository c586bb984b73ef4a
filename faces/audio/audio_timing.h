// When the audio output plays a machine event.
//
// Events arrive as the program makes them, stamped in machine clocks; the output renders ahead of
// what the listener hears by about its buffer. Each burst of sound is placed a fixed lead past the
// point the output is rendering at when the burst begins, and every later event of the burst keeps
// its distance from the first, so a sweep's steps or a click's port writes keep their timing to the
// clock. Drift between the machine's clock and the sound card's is taken up at the next burst.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace faces {

class BurstTiming {
 public:
  static constexpr uint64_t kLead = pc::ClocksFromMs(10);      // a new burst starts this far ahead
  static constexpr uint64_t kBurstGap = pc::ClocksFromMs(50);  // silence longer than this ends a burst
  static constexpr uint64_t kStrayLimit = pc::ClocksFromMs(250);

  // `bufferClocks`: what the device buffer holds, in PIT clocks.
  explicit BurstTiming(uint64_t bufferClocks) : buffer_(bufferClocks) {}

  // The output clock for an event stamped `clock`. `render` is the clock the output renders next;
  // `silent` that nothing sounds or waits to; `stopped` that the device is stopped with an empty
  // buffer (it fills the whole buffer at once when it starts again).
  uint64_t Place(uint64_t clock, uint64_t render, bool silent, bool stopped);

 private:
  const uint64_t buffer_;
  bool anchored_ = false;
  int64_t offset_ = 0;  // machine clock + offset = output clock
  uint64_t last_ = 0;
};

}  // namespace faces
