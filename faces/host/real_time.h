// The host's own clock and calendar, as the real-time faces give them to the machine.
#pragma once

#include <chrono>
#include <cstdint>

#include "pc/clock.h"
#include "pc/dos.h"

namespace faces {

// PIT clocks of the monotonic clock since `start`.
inline uint64_t ClocksSince(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return pc::ClocksFromNs(
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
}

// The host's local date today.
pc::DosDate LocalDate();

}  // namespace faces
