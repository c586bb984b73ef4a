// How the primitives reach the text page: the segment the equipment word selects, the first cell from
// the BIOS column count, and one cell moved at a time with the optional retrace wait. Offsets are
// 16-bit and wrap inside the segment, as on the PC; the adapter discards what lands off the page.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace screen::video {

// Every further row of a box, and every further character of vertical text, lies 80 cells below.
inline constexpr uint16_t kRowBytes = 160;
inline constexpr uint16_t kCellBytes = 2;

// Linear address of offset 0 of the video segment (B000h for a monochrome adapter, else B800h).
uint32_t SegmentBase();

// Byte offset of (row, column): ((row - 1) * columns + column - 1) * 2, modulo 65536.
uint16_t CellOffset(int16_t row, int16_t column);

// Waits until the status port leaves retrace, then until a new retrace begins.
void AwaitRetrace();

// One cell to or from the page; inline, since the boxes and texts move every cell through here.
inline void WriteCell(uint32_t base, uint16_t offset, uint16_t cell, int16_t retrace) {
  if (retrace != 0) AwaitRetrace();
  pc::PokeWord(base + offset, cell);
}
inline uint16_t ReadCell(uint32_t base, uint16_t offset, int16_t retrace) {
  if (retrace != 0) AwaitRetrace();
  return pc::PeekWord(base + offset);
}

inline uint16_t Advance(uint16_t offset, uint16_t bytes) {
  return static_cast<uint16_t>(offset + bytes);
}

inline uint16_t MakeCell(int16_t character, int16_t attribute) {
  return static_cast<uint16_t>((static_cast<uint16_t>(character) & 0xFF) |
                               ((static_cast<uint16_t>(attribute) & 0xFF) << 8));
}

// Visits the cells of the height x width box whose top-left cell is (row, column), row by row, as
// visit(base, offset). A box with a height or width below 1 has no cells.
template <typename Visit>
void ForEachBoxCell(int16_t row, int16_t column, int16_t height, int16_t width, Visit&& visit) {
  if (height < 1 || width < 1) return;
  const uint32_t base = SegmentBase();
  uint16_t rowStart = CellOffset(row, column);
  for (int16_t r = 0; r < height; ++r) {
    uint16_t offset = rowStart;
    for (int16_t c = 0; c < width; ++c) {
      visit(base, offset);
      offset = Advance(offset, kCellBytes);
    }
    rowStart = Advance(rowStart, kRowBytes);
  }
}

}  // namespace screen::video
