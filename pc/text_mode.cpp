#include "pc/text_mode.h"

namespace pc {

// The VGA BIOS keeps the shape in the BIOS data area as the program gave it and sets the CRT
// controller to the matching lines of the 16-line cell:
//   - ending on line 3 or above: a cursor in the top of the cell, taken as it is;
//   - more than three lines (end > start + 2): down to the bottom line 15, from the middle line 8
//     when it started below line 2 (04-07 becomes 08-15), else from where it started (00-07 becomes
//     00-15);
//   - up to three lines: as many lines, ending on line 14 (06-07 becomes 13-14, the VGA's own
//     underline; 07-07 becomes 14-14).
Cursor DecodeCursor(uint8_t col, uint8_t row, uint8_t startLine, uint8_t endLine) {
  Cursor c;
  int first = startLine & 0x1F, last = endLine & 0x1F;
  if ((startLine & 0x20) || first > last || col >= kColumns || row >= kRows) return c;
  c.block = last - first >= 2;
  constexpr int kBottom = kCellLines - 1;
  if (last > 3) {
    if (first + 2 < last) {
      if (first > 2) first = kCellLines / 2;
      last = kBottom;
    } else {
      first = kBottom - 1 - (last - first);
      last = kBottom - 1;
    }
  }
  c.visible = true;
  c.row = row;
  c.col = col;
  c.first = first;
  c.last = last;
  return c;
}

}  // namespace pc
