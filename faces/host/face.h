// A face: the host that shows the machine to a person, in real time, holding the machine it runs.
//
// What every face does the same is done here once: the machine is made for this host, the clock
// starts when the face does, no event log is kept (nobody reads it, and a long run would grow it
// without end), and DOS reports the date the face gives (the host's local date unless it knows
// better). A face implements the rest of `Host` (what the screen, the keys, the bell and the sound
// are) and hands its user's keys to `Pc().Type`.
#pragma once

#include <chrono>
#include <cstdint>

#include "faces/host/real_time.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace faces {

class Face : public pc::Host {
 public:
  virtual ~Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // The machine this face runs.
  pc::Machine& Pc() { return pc_; }
  const pc::Machine& Pc() const { return pc_; }

  // The monotonic clock since the face started.
  uint64_t Now() const override { return ClocksSince(start_); }

 protected:
  explicit Face(const pc::DosDate& today = LocalDate());

 private:
  const std::chrono::steady_clock::time_point start_;
  pc::Machine pc_;
};

}  // namespace faces
