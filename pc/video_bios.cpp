/*
 * Keeps the cursor, mode and adapter bits in the BIOS data area and the text in the memory's cell
 * page, so the machine's memory is the one copy of the screen state. Teletype reads the cursor
 * from there, edits cells, scrolls if needed and stores the cursor back; Screen copies it all into
 * a snapshot.
 */
#include "pc/video_bios.h"

#include <algorithm>
#include <cstring>

namespace pc {

VideoBios::VideoBios(Memory& memory, EventLog& log, Host& host) : memory_(memory), log_(log), host_(host) {
  memory_.SetBiosWord(bda::kEquipment, 0x0020);  // 80x25 colour initial video mode
  memory_.SetBios(bda::kVideoMode, 3);
  memory_.SetBiosWord(bda::kColumns, kColumns);
  SetCursorShape(6, 7);
}

void VideoBios::SetCursor(int row, int col) {
  // Callers count from 1, the data area from 0, with the column in the lower byte.
  memory_.SetBios(bda::kCursorPos, static_cast<uint8_t>(col - 1));
  memory_.SetBios(bda::kCursorPos + 1, static_cast<uint8_t>(row - 1));
}

void VideoBios::SetCursorShape(uint8_t start, uint8_t end) {
  memory_.SetBios(bda::kCursorShape, end);
  memory_.SetBios(bda::kCursorShape + 1, start);
}

// Rows outside 1 to 25 are clamped, an inverted range does nothing, and a single row is only
// blanked.
void VideoBios::ScrollUp(int top, int bottom, uint8_t fillAttr) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, 1, kRows);
  if (bottom < top) return;
  Memory::Page& page = memory_.Cells();
  if (bottom > top) {
    // Source and destination overlap when more than two rows are involved, hence memmove.
    std::memmove(&page[static_cast<size_t>(top - 1) * kColumns], &page[static_cast<size_t>(top) * kColumns],
                 static_cast<size_t>(bottom - top) * kColumns * sizeof page[0]);
  }
  for (int c = 0; c < kColumns; ++c) {
    page[static_cast<size_t>((bottom - 1) * kColumns + c)] = static_cast<uint16_t>(' ' | fillAttr << 8);
  }
}

void VideoBios::Teletype(uint8_t ch) {
  Memory::Page& page = memory_.Cells();
  int row = CursorRow(), col = CursorCol();
  // Moves down a row and leaves the column alone; on row 25 the text scrolls and the row stays.
  auto newLine = [&] {
    if (row >= kRows) {
      // Teletype scrolls with the attribute of the cell at the cursor, as the BIOS does.
      ScrollUp(1, kRows, static_cast<uint8_t>(page[static_cast<size_t>((kRows - 1) * kColumns)] >> 8));
      row = kRows;
    } else {
      ++row;
    }
  };
  switch (ch) {
    case 7:
      Bell();
      return;
    case 8:
      if (col > 1) --col;
      break;
    case 10:
      newLine();
      break;
    case 13:
      col = 1;
      break;
    default: {
      uint16_t& cell = page[static_cast<size_t>((row - 1) * kColumns + (col - 1))];
      // Only the character changes; the cell keeps its attribute.
      cell = static_cast<uint16_t>((cell & 0xFF00) | ch);
      // The wrap is immediate: a character written in column 80 of row 25 scrolls the screen at
      // once.
      if (++col > kColumns) {
        col = 1;
        newLine();
      }
    }
  }
  SetCursor(row, col);
}

void VideoBios::Bell() {
  log_.Record(Event::Kind::Bell, 7);
  host_.RingBell();
}

void VideoBios::SetMonochrome(bool mono) {
  // Clears the two adapter bits and keeps the rest of the equipment word.
  const uint16_t equipment = memory_.BiosWord(bda::kEquipment) & ~0x30;
  memory_.SetBiosWord(bda::kEquipment, static_cast<uint16_t>(equipment | (mono ? 0x30 : 0x20)));
  memory_.SetBios(bda::kVideoMode, mono ? 7 : 3);
}

uint16_t VideoBios::Cell(int index) const {
  if (index < 0 || index >= kCells) return 0x0720;
  return memory_.Cells()[static_cast<size_t>(index)];
}

Snapshot VideoBios::Screen() const {
  Snapshot s;
  std::copy(memory_.Cells().begin(), memory_.Cells().end(), s.cells.begin());
  s.cursor = DecodeCursor(memory_.Bios(bda::kCursorPos), memory_.Bios(bda::kCursorPos + 1),
                          memory_.Bios(bda::kCursorShape + 1), memory_.Bios(bda::kCursorShape));
  s.blink = blink_;
  return s;
}

uint8_t VideoBios::CrtStatus() {
  // Bit 0 (display enable off / retrace) flips on every read and bit 3 (vertical retrace) shows
  // once in a while, so a loop waiting for either edge always finishes.
  ++statusReads_;
  uint8_t v = (statusReads_ & 1) ? 0x01 : 0x00;
  // Reads 400 and 401 both carry bit 3, once with bit 0 clear and once with it set.
  if (statusReads_ % 400 < 2) v |= 0x08;
  return v;
}

}  // namespace pc
