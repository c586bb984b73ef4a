// Cells to pixels as a VGA draws text mode 3: 720 x 400 pixels, 80 x 25 cells of 9 x 16 with the
// IBM VGA font, the 16-colour text palette, attribute bit 7 blinking and the hardware cursor on the
// scan lines the BIOS cursor shape selects. No I/O: a front end copies the pixels where it shows them.
//
// Time is the machine's PIT clock; the blinks turn on the VGA's frames (pc/vga_timing.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/machine.h"
#include "pc/vga_timing.h"

namespace faces::vga {

inline constexpr int kWidth = 720, kHeight = 400;  // mode 3 at 9x16 cells
inline constexpr int kCellWidth = 9, kCellHeight = 16;
inline constexpr int kCols = pc::kColumns, kRows = pc::kRows;  // the text screen of the PC
static_assert(kWidth == pc::kColumns * kCellWidth && kHeight == kRows * kCellHeight &&
              kCellHeight == pc::kCellLines);

// One glyph row of the generated font: bit 8 = leftmost of the 9 columns ... bit 0 = 9th column,
// the 9th column already as a VGA shows it (C0h-DFh repeat the 8th column, others blank).
uint16_t GlyphRow(uint8_t code, int row);

// Colour `index` (0-15) of the text palette as 0x00RRGGBB.
uint32_t PaletteColor(int index);

class Renderer {
 public:
  Renderer();

  // Draws the machine's screen (its `Snapshot`: cells, cursor, blink mode) as the VGA shows it at
  // `clock`; redraws only cells that changed (incl. blink/cursor phase). True when any
  // pixel changed.
  bool Draw(const pc::Machine& machine, uint64_t clock);
  // 720 x 400 pixels, row-major, each 0x00RRGGBB.
  const uint32_t* Pixels() const { return pixels_.data(); }
  // The next clock after `clock` at which the picture last drawn changes by itself (a blinking cell
  // or a shown cursor turns), or 0 when nothing on it blinks.
  uint64_t NextChange(uint64_t clock) const;
  // The cells to draw afresh at the next `Draw`, whatever they hold (after the pixels were lost).
  void Invalidate();

  // Where the last `Draw` changed pixels, so that a front end can pass on just those: a box for
  // each text row that changed, from its first to its last changed cell, top to bottom.
  struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
  };
  const std::vector<Box>& Changes() const { return changes_; }

 private:
  void DrawCell(int index, uint16_t cell, bool textShown, bool brightBackground, const pc::Cursor& cursor);

  std::vector<uint32_t> pixels_;
  // What each cell shows now, as a key of everything that decides its pixels.
  std::array<uint32_t, pc::kCells> shown_;
  // What the last full look found: the cells, the cursor's place and lines, the blink phases.
  std::array<uint16_t, pc::kCells> cells_{};
  uint32_t cursorKey_ = 0;
  uint32_t phase_ = 0;
  bool anyBlink_ = false;  // some cell of the last picture has bit 7 set
  bool blinkMode_ = true;  // and bit 7 blinks
  bool cursorShown_ = false;
  std::vector<Box> changes_;
};

}  // namespace faces::vga
