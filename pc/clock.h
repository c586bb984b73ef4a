// The machine's time: the PIT's input clock, 1,193,182 Hz, counted as an integer, so every sum of
// ticks is exact.
//
// The host says what time it is (real or virtual). While the machine delivers an interrupt that fell
// due, the program sees the clock of that interrupt, not the host's: a handler runs at its moment,
// however late the machine woke.
#pragma once

#include <cstdint>

#include "pc/host.h"

namespace pc {

inline constexpr uint64_t kPitHz = 1193182;

inline constexpr uint64_t ClocksFromMs(uint64_t ms) {
  return ms * kPitHz / 1000;
}
// Nanoseconds of real time as PIT clocks, split so that the product cannot overflow however long
// the run.
inline constexpr uint64_t ClocksFromNs(uint64_t ns) {
  return ns / 1000000000u * kPitHz + ns % 1000000000u * kPitHz / 1000000000u;
}

class Clock {
 public:
  explicit Clock(const Host& host) : host_(host) {}
  // What the program sees: PIT clocks since the machine started.
  uint64_t Now() const { return delivering_ ? deliveryClock_ : host_.Now(); }
  // The host's time, whatever is being delivered.
  uint64_t HostNow() const { return host_.Now(); }
  // From here on the program runs an interrupt that fell due at `clock`, until `EndDelivery`.
  void Deliver(uint64_t clock) {
    delivering_ = true;
    deliveryClock_ = clock;
  }
  void EndDelivery() { delivering_ = false; }

 private:
  const Host& host_;
  bool delivering_ = false;
  uint64_t deliveryClock_ = 0;
};

}  // namespace pc
