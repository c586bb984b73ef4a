// The 8254 timer and the speaker gate: ports 40h (channel 0), 42h (channel 2), 43h (mode) and 61h.
//
// Channel 0 drives INT 08h: a new count restarts it, so the next interrupt comes one full period
// after the write (divisor 0 = 65536: the BIOS's 18.2 Hz). Channel 2 and port 61h (bit 0 the gate
// of channel 2, bit 1 the speaker data) make the speaker's sound; they are not run here but
// recorded, each write an event, which the host turns into sound. Counts are loaded in the access
// mode the last control byte of their channel chose: low byte, high byte, or low then high.
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/event_log.h"

namespace pc {

namespace port {
inline constexpr uint16_t kPicCommand = 0x20;
inline constexpr uint16_t kPicMask = 0x21;
inline constexpr uint16_t kPitChannel0 = 0x40;
inline constexpr uint16_t kPitChannel2 = 0x42;
inline constexpr uint16_t kPitMode = 0x43;
inline constexpr uint16_t kKeyboardData = 0x60;
inline constexpr uint16_t kSpeaker = 0x61;  // bit 0 gate of channel 2, bit 1 speaker data
inline constexpr uint16_t kCgaStatus = 0x3DA;
}  // namespace port

class Timer {
 public:
  Timer(const Clock& clock, EventLog& log) : clock_(clock), log_(log) {}

  // A write to port 40h, 42h, 43h or 61h.
  void Out(uint16_t port, uint8_t value);
  // Port 61h as last written.
  uint8_t SpeakerPort() const { return port61_; }

  // The divisor channel 0 runs at (0 = 65536), and channel 2's.
  uint32_t Divisor() const { return ch0_.divisor; }
  uint32_t Channel2Divisor() const { return ch2_.divisor; }
  // PIT clocks between two timer interrupts, and the clock of the next one.
  uint64_t Period() const { return ch0_.divisor ? ch0_.divisor : 65536u; }
  uint64_t NextDue() const { return base_ + Period(); }
  // The interrupt due at `clock` was raised: the next period runs from there.
  void Fired(uint64_t clock) { base_ = clock; }
  // The machine overslept: the period in which `now` lies is the one running.
  void CatchUp(uint64_t now) {
    if (now > base_ + Period()) base_ = now - Period();
  }
  // The clock of the last reload or interrupt.
  uint64_t Base() const { return base_; }

 private:
  struct Channel {
    uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool low = true;     // the next byte of a two-byte count is its low one
    uint16_t latch = 0;
    uint32_t divisor = 0;  // 0 = 65536
  };
  // Takes a byte of a count; true when the count is complete.
  static bool Load(Channel& channel, uint8_t value);

  const Clock& clock_;
  EventLog& log_;
  Channel ch0_, ch2_;
  uint64_t base_ = 0;  // clock of the last channel-0 reload or interrupt
  uint8_t port61_ = 0;
};

}  // namespace pc
