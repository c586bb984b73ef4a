/*
 * Turns port writes into channel state and logged events. A mode write sets how a channel's count
 * bytes are read; those bytes gather in its latch, and the divisor changes only when a count is
 * complete.
 */
#include "pc/timer.h"

namespace pc {

bool Timer::Load(Channel& c, uint8_t value) {
  if (c.access == 1) {
    c.latch = value;
    return true;
  }
  if (c.access == 2) {
    c.latch = static_cast<uint16_t>(value << 8);
    return true;
  }
  // Low byte first: 34h then 12h makes 1234h, and only the second write returns true.
  if (c.low) {
    c.latch = (c.latch & 0xFF00) | value;
    c.low = false;
    return false;
  }
  c.latch = static_cast<uint16_t>((c.latch & 0x00FF) | (value << 8));
  c.low = true;
  return true;
}

void Timer::Out(uint16_t p, uint8_t value) {
  switch (p) {
    case port::kPitMode: {
      const uint8_t channel = value >> 6;
      const uint8_t access = (value >> 4) & 3;
      // Returning here leaves `access` and `low` alone, so a half-loaded count can still be
      // finished.
      if (access == 0) return;  // counter latch command: nothing to latch for us
      if (channel == 0) {
        ch0_.access = access;
        // A control byte makes the next byte a low one again, even mid-count.
        ch0_.low = true;
      } else if (channel == 2) {
        ch2_.access = access;
        ch2_.low = true;
        log_.Record(Event::Kind::Channel2Mode, value);
      }
      return;
    }
    case port::kPitChannel0:
      if (!Load(ch0_, value)) return;
      // A new count restarts the counter: the next interrupt comes one full period from now.
      ch0_.divisor = ch0_.latch;
      base_ = clock_.Now();
      log_.Record(Event::Kind::TimerRate, ch0_.latch);
      return;
    case port::kPitChannel2:
      if (!Load(ch2_, value)) return;
      ch2_.divisor = ch2_.latch;
      log_.Record(Event::Kind::Channel2Load, ch2_.latch);
      return;
    case port::kSpeaker:
      port61_ = value;
      log_.Record(Event::Kind::SpeakerPort, value);
      return;
    default:
      return;
  }
}

}  // namespace pc
