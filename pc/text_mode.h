// The text screen of the emulated PC as a face shows it: mode 3's 80 x 25 cells, the hardware
// cursor the BIOS shape selects, and what attribute bit 7 means.
//
// A face never reads the BIOS data area itself: it takes a `Snapshot` from the machine and draws
// that, so the cursor's shape is decoded once, here, for the terminal and the VGA alike.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCells = kColumns * kRows;

// The hardware cursor: where it is and which scan lines of the cell it covers.
struct Cursor {
  bool visible = false;
  int row = 0, col = 0;  // 0-based, inside the screen when visible
  // The scan lines of the VGA's 16-line cell, inclusive, as its BIOS sets the CRT controller from
  // the shape the program gave in the CGA's 8-line terms (cursor emulation).
  int first = 0, last = 0;
  // Three lines or more: the insert-mode block; one or two: the overtype underline.
  bool block = false;
  bool operator==(const Cursor&) const = default;
};

// The VGA cell's scan lines.
inline constexpr int kCellLines = 16;

// The cursor the BIOS data area describes: position bytes (column, row, 0-based) and shape bytes
// (start line, end line). Start line bit 5, or a start below the end, switches it off, as does a
// position off the screen.
Cursor DecodeCursor(uint8_t col, uint8_t row, uint8_t startLine, uint8_t endLine);

// What a face draws: the 2000 cells (character | attribute << 8), the cursor, and whether
// attribute bit 7 blinks the character (true, the power-on state) or selects the bright
// backgrounds 8-15.
struct Snapshot {
  std::array<uint16_t, kCells> cells{};
  Cursor cursor;
  bool blink = true;
  bool operator==(const Snapshot&) const = default;
};

}  // namespace pc
