// How the primitives reach the text page: the segment the equipment word selects, the first cell from
// the BIOS column count, and one cell moved at a time with the optional retrace wait. Offsets are
// 16-bit and wrap inside the segment, as on the PC; the adapter discards what lands off the page.
#pragma once

#include <cstdint>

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

void WriteCell(uint32_t base, uint16_t offset, uint16_t cell, int16_t retrace);
uint16_t ReadCell(uint32_t base, uint16_t offset, int16_t retrace);

inline uint16_t Advance(uint16_t offset, uint16_t bytes) {
  return static_cast<uint16_t>(offset + bytes);
}

inline uint16_t MakeCell(int16_t character, int16_t attribute) {
  return static_cast<uint16_t>((static_cast<uint16_t>(character) & 0xFF) |
                               ((static_cast<uint16_t>(attribute) & 0xFF) << 8));
}

}  // namespace screen::video
