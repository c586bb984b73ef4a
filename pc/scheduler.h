// The scheduler: the one place where time passes.
//
// `Idle` presents the screen, lets the clock run to the next moment that matters and delivers the
// interrupts that fell due meanwhile, in time order, each at its own clock. Time runs until the
// first of:
//   - input (a key, redirected standard input),
//   - `deadline` (an absolute clock; 0 = none): the latest the caller wants to look again,
//   - the next timer interrupt, while INT 08h holds anything but the BIOS's own handler.
// The BIOS's timer handler only counts the tick and calls INT 1Ch, so while it is on INT 08h nobody
// needs a tick on time: a user-tick handler (INT 1Ch) runs for every tick, in order, but possibly at
// the next wake. A wait that something such a handler does can end passes the moment it needs as
// `deadline` (`TickDue`); a handler that must act at the moment of the tick (the tone player driving
// the speaker) hooks INT 08h and is served tick by tick.
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/event_log.h"
#include "pc/host.h"
#include "pc/interrupts.h"
#include "pc/key_feeder.h"
#include "pc/timer.h"

namespace pc {

class Scheduler {
 public:
  Scheduler(Host& host, Clock& clock, Timer& timer, KeyFeeder& keys, Interrupts& interrupts, EventLog& log)
      : host_(host), clock_(clock), timer_(timer), keys_(keys), interrupts_(interrupts), log_(log) {}

  void Idle(uint64_t deadline);
  // Lets `clocks` PIT clocks pass, delivering interrupts meanwhile.
  void Wait(uint64_t clocks);
  // The clock at which the `n`-th timer interrupt from now falls due at the present rate (n >= 1).
  uint64_t TickDue(uint32_t n) const { return timer_.NextDue() + (n ? n - 1 : 0) * timer_.Period(); }
  // Whether timer interrupts must be delivered as they fall due.
  bool TicksNeededOnTime() const { return interrupts_.TimerHooked(); }

 private:
  void DeliverDue(uint64_t now, uint64_t planned);
  void Deliver(uint64_t now, bool oneTick);  // `oneTick`: stop after a timer interrupt

  Host& host_;
  Clock& clock_;
  Timer& timer_;
  KeyFeeder& keys_;
  Interrupts& interrupts_;
  EventLog& log_;
};

}  // namespace pc
