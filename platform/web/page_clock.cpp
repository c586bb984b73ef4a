#include "platform/web/page_clock.h"

#include <cmath>

#include "platform/vga/vga.h"

namespace platform::web {

DosDate DateFromPacked(double value) {
  auto packed = static_cast<uint64_t>(value);
  DosDate date;
  date.weekday = static_cast<uint8_t>(packed % 8);
  packed /= 8;
  date.day = static_cast<uint8_t>(packed % 32);
  packed /= 32;
  date.month = static_cast<uint8_t>(packed % 16);
  date.year = static_cast<uint16_t>(packed / 16);
  return date;
}

double TimerMs(uint64_t now, uint64_t wake) {
  if (!wake) return -1.0;
  if (wake <= now) return 0.0;
  return std::ceil(static_cast<double>(wake - now) * 1000.0 / kPitHz);
}

uint64_t SteadyClock(uint64_t clock) {
  // Blinking text shows in the first half of its period, the cursor in the first half of its own.
  constexpr uint64_t period = 2 * vga::kTextBlinkFrames, from = vga::kCursorBlinkFrames;
  const uint64_t frame = vga::FrameOfClock(clock);
  const uint64_t inPeriod = frame % period;
  if (inPeriod >= from && inPeriod < vga::kTextBlinkFrames) return clock;
  return vga::ClockOfFrame(frame / period * period + from + (inPeriod >= from ? period : 0));
}

}  // namespace platform::web
