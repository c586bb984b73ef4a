// The web machine's reckoning, apart from the browser calls that carry it out: the date the page
// reports, how long a browser timer must run, which moment of the blink the canvas shows, and the
// picture in the byte order the canvas takes.
#pragma once

#include <cstdint>
#include <span>

#include "platform/pc/machine.h"

namespace platform::web {

// The date the page packs as ((year * 16 + month) * 32 + day) * 8 + weekday.
DosDate DateFromPacked(double packed);

// The browser timer for a wake-up at PIT clock `wake` from `now`: whole milliseconds rounded up so
// that it never fires early; -1 (no timer) when `wake` is 0.
double TimerMs(uint64_t now, uint64_t wake);

// The first clock from `clock` on at which blinking text is shown and the cursor is not: the
// picture that stands when nothing turns the blink any more.
uint64_t SteadyClock(uint64_t clock);

// Pixels 0x00RRGGBB as the canvas's RGBA bytes (a little-endian word 0xAABBGGRR, opaque).
constexpr uint32_t RgbaOfPixel(uint32_t p) {
  return 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
}

}  // namespace platform::web
