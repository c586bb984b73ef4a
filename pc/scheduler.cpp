#include "pc/scheduler.h"

#include <algorithm>

namespace pc {

void Scheduler::Idle(uint64_t deadline) {
  host_.Present();
  keys_.Feed(host_.Now());
  // The first moment something must happen: UINT64_MAX when only input can end the wait.
  uint64_t wake = deadline ? deadline : UINT64_MAX;
  wake = std::min(wake, keys_.NextDue());
  if (TicksNeededOnTime()) wake = std::min(wake, timer_.NextDue());
  if (wake <= host_.Now())
    host_.Poll();
  else
    host_.WaitUntil(wake == UINT64_MAX ? 0 : wake);
  keys_.Feed(host_.Now());
  DeliverDue(host_.Now(), wake);
}

void Scheduler::Wait(uint64_t clocks) {
  const uint64_t target = clock_.Now() + clocks;
  while (clock_.Now() < target) Idle(target);
}

void Scheduler::DeliverDue(uint64_t now, uint64_t planned) {
  // Ticks nobody needed on time are all delivered, however many fell due while the machine slept.
  // But a machine that woke far later than it meant to (the process was stopped, say) does not
  // replay every tick it missed after that moment: what fell due up to it is delivered, then the
  // timer is brought up to date and only the latest period follows.
  const bool late = planned != UINT64_MAX && now > planned + timer_.Period() * 64;
  if (late) {
    Deliver(planned, false);
    timer_.CatchUp(now);
    Deliver(now, false);
    return;
  }
  // A program that hooked the timer runs between one of its interrupts and the next, as on the
  // PC, even when the machine woke a few of them late: a tone player's queue is topped up in the
  // step it asks for, not found empty. The next wait sees the interrupts still due and does not
  // sleep until they are all delivered.
  Deliver(now, TicksNeededOnTime());
}

void Scheduler::Deliver(uint64_t now, bool oneTick) {
  for (;;) {
    const uint64_t timerDue = timer_.NextDue();
    const uint64_t keyDue = keys_.NextDue();
    if (std::min(timerDue, keyDue) > now) break;
    if (timerDue <= keyDue) {
      clock_.Deliver(timerDue);
      timer_.Fired(timerDue);
      interrupts_.Raise(kTimerInterrupt);
      if (oneTick) break;
    } else {
      const KeyFeeder::Pending key = keys_.TakeNext();
      clock_.Deliver(std::max(key.clock, timer_.Base()));
      interrupts_.SetLatch(key.event);
      log_.Record(Event::Kind::KeyDelivered, key.event.kind == KeyEvent::Kind::Key ? key.event.word : 0u);
      interrupts_.Raise(kKeyboardInterrupt);
    }
  }
  clock_.EndDelivery();
}

}  // namespace pc
