#include "screen/color_fill.h"

#include "screen/video_access.h"

namespace screen {

int16_t ColorAttr(int16_t& foreground, int16_t& background) {
  // C++ remainders truncate towards zero like the original's MOD: the sign follows the dividend.
  foreground = static_cast<int16_t>(foreground % 32);
  background = static_cast<int16_t>(background % 8);
  int32_t value = background * 16 + foreground;
  // Foreground 16-31 are the colours 0-15 blinking: move bit 4 up into the blink bit.
  if (foreground > 15) value += 0x70;
  // Dark grey on black is unreadable on many monitors: give light grey instead.
  if (value == 8) value = 7;
  return static_cast<int16_t>(value);
}

void FillBox(int16_t row, int16_t column, int16_t height, int16_t width, int16_t attribute, int16_t character,
             int16_t retrace) {
  const uint16_t cell = video::MakeCell(character, attribute);
  video::ForEachBoxCell(row, column, height, width, [&](uint32_t base, uint16_t offset) {
    video::WriteCell(base, offset, cell, retrace);
  });
}

}  // namespace screen
