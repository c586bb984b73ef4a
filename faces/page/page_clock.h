// The web machine's reckoning, apart from the browser calls that carry it out: the date the page
// reports, how long a browser timer must run, which moment of the blink the canvas shows, and the
// picture in the byte order the canvas takes.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace faces::page {

// The date the page packs as ((year * 16 + month) * 32 + day) * 8 + weekday.
pc::DosDate DateFromPacked(double packed);

// The browser timer for a wake-up at PIT clock `wake` from `now`: whole milliseconds rounded up so
// that it never fires early; -1 (no timer) when `wake` is 0.
double TimerMs(uint64_t now, uint64_t wake);

// The first clock from `clock` on at which blinking text is shown and the cursor is not: the
// picture that stands when nothing turns the blink any more.
uint64_t SteadyClock(uint64_t clock);

// What blinks on the screen, for the page to blink above the canvas (which shows the steady
// picture): the cursor's scan lines in its cell's foreground colour, shown in the first half of the
// cursor's period, and the runs of blinking cells whose text shows, covered by their background
// colour in the second half of the text's.
struct BlinkRun {
  int row = 0, col = 0, length = 0;
  uint32_t color = 0;  // 0x00RRGGBB
  bool operator==(const BlinkRun&) const = default;
};
struct BlinkLayout {
  bool cursor = false;
  int row = 0, col = 0, first = 0, last = 0;
  uint32_t cursorColor = 0;
  std::vector<BlinkRun> runs;
  bool operator==(const BlinkLayout&) const = default;
};
BlinkLayout BlinkLayoutOf(const pc::Snapshot& screen);
// The layout as the page reads it: cursor shown (0/1), row, column, first and last line, colour;
// then row, column, length and colour for each run.
std::vector<int32_t> BlinkWords(const BlinkLayout& layout);

// Pixels 0x00RRGGBB as the canvas's RGBA bytes (a little-endian word 0xAABBGGRR, opaque).
constexpr uint32_t RgbaOfPixel(uint32_t p) {
  return 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
}

}  // namespace faces::page
