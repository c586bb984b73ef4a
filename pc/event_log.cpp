#include "pc/event_log.h"

#include <algorithm>

#include "pc/clock.h"
#include "pc/host.h"

namespace pc {

void EventLog::Record(Event::Kind kind, uint32_t value) {
  Event e{clock_.Now(), kind, value};
  // A port access costs a little time even where the clock does not move while the program runs;
  // events are stamped so that each one lies at least that cost after the one before.
  if (pendingSpend_) {
    e.clock = std::max(e.clock, lastStamp_ + pendingSpend_);
    pendingSpend_ = 0;
  }
  e.clock = std::max(e.clock, lastStamp_);
  lastStamp_ = e.clock;
  if (keep_) log_.push_back(e);
  if (IsSpeakerEvent(kind)) host_.Sound(e);
}

}  // namespace pc
