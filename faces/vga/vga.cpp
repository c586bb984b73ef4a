/*
 * Turns the PC's text screen into pixels and redraws only the cells whose look has changed. Each
 * `Draw` reduces a cell to a key of character, attribute, blink phase and cursor lines, and
 * compares it with the key kept from the cell's last drawing. Where they differ the cell is
 * painted and its text row's box widened. `NextChange` answers from flags that `Draw` leaves
 * behind, so it speaks of the picture last drawn, not of the machine's present screen.
 */
#include "faces/vga/vga.h"

#include <algorithm>

#include "pc/palette.h"

namespace faces::vga {

namespace {

// The font generator's output: 256 glyphs in code page 437 order, 16 rows of 9 bits each.
constexpr uint16_t kGlyphs[256][kCellHeight] = {
#include "vga_font_glyphs.inc"
};

// A cell's key packs what decides its pixels; no real key has the top bits set.
constexpr uint32_t kNothingShown = 0xFFFFFFFFu;
// Key layout: bits 0-15 the cell, 16 text shown, 17-21 and 22-26 the cursor's first and last line,
// 27 cursor, 28 bright background. Bits 29-31 stay clear, so no key equals kNothingShown.
constexpr uint32_t kTextShownBit = 1u << 16;
constexpr uint32_t kCursorBit = 1u << 27;
constexpr uint32_t kBrightBackgroundBit = 1u << 28;

}  // namespace

uint16_t GlyphRow(uint8_t code, int row) {
  return row >= 0 && row < kCellHeight ? kGlyphs[code][row] : 0;
}

// Only the low four bits of `index` count: 17 gives colour 1.
uint32_t PaletteColor(int index) {
  const uint8_t* c = pc::kVgaPalette[index & 15];
  return static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

Renderer::Renderer() : pixels_(static_cast<size_t>(kWidth) * kHeight, 0) {
  shown_.fill(kNothingShown);
}

void Renderer::Invalidate() {
  shown_.fill(kNothingShown);
}

bool Renderer::Draw(const pc::Machine& machine, uint64_t clock) {
  const pc::Snapshot screen = machine.Screen();
  const bool textOn = pc::BlinkShownAt(clock, pc::kTextBlinkFrames);
  const pc::Cursor& lines = screen.cursor;
  const bool cursorPresent = lines.visible;
  const int cursorAt = cursorPresent ? lines.row * kCols + lines.col : -1;
  const bool cursorOn = cursorPresent && pc::BlinkShownAt(clock, pc::kCursorBlinkFrames);

  // Cleared before the early return, so `Changes()` is empty after a call that drew nothing.
  changes_.clear();
  // Most calls find the same cells in the same phases: that is settled before anything else.
  const std::array<uint16_t, pc::kCells>& cells = screen.cells;
  const uint32_t phase = (textOn ? 1u : 0u) | (cursorOn ? 2u : 0u) | (screen.blink ? 4u : 0u);
  const uint32_t cursorKey = cursorPresent ? static_cast<uint32_t>(cursorAt) << 10 |
                                                 static_cast<uint32_t>(lines.first) << 5 |
                                                 static_cast<uint32_t>(lines.last)
                                           : 0xFFFFFFFFu;
  // A phase turn matters only with a cursor or a bit 7 cell on the screen. `Invalidate` fills the
  // whole of shown_, so its first entry tells whether a redraw was asked for.
  if (cells == cells_ && cursorKey == cursorKey_ && (phase == phase_ || (!anyBlink_ && !cursorPresent)) &&
      shown_[0] != kNothingShown)
    return false;
  cells_ = cells;
  cursorKey_ = cursorKey;
  phase_ = phase;

  int left = kCols, right = -1;  // the changed cells of the row being looked at
  anyBlink_ = false;
  blinkMode_ = screen.blink;
  for (int i = 0; i < pc::kCells; ++i) {
    const uint16_t cell = cells[static_cast<size_t>(i)];
    const bool bit7 = (cell & 0x8000) != 0;
    anyBlink_ |= bit7;
    // Bit 7 blinks the character, or (with blinking off) lights the background.
    const bool brightBackground = bit7 && !screen.blink;
    const bool textShown = !bit7 || brightBackground || textOn;
    const bool cursorHere = cursorOn && i == cursorAt;
    // With blinking off, cell 9F41h gets key 10019F41h.
    uint32_t key = cell | (textShown ? kTextShownBit : 0) | (brightBackground ? kBrightBackgroundBit : 0);
    if (cursorHere)
      key |= kCursorBit | static_cast<uint32_t>(lines.first) << 17 | static_cast<uint32_t>(lines.last) << 22;
    if (key != shown_[static_cast<size_t>(i)]) {
      shown_[static_cast<size_t>(i)] = key;
      DrawCell(i, cell, textShown, brightBackground, cursorHere ? lines : pc::Cursor{});
      left = std::min(left, i % kCols), right = std::max(right, i % kCols);
    }
    // At the row's last column its changes become one box, unchanged cells between them included:
    // columns 3 and 7 of row 2 give x 27, y 32, w 45, h 16.
    if (i % kCols == kCols - 1 && right >= 0) {
      changes_.push_back(
          Box{left * kCellWidth, i / kCols * kCellHeight, (right - left + 1) * kCellWidth, kCellHeight});
      left = kCols, right = -1;
    }
  }
  // Presence, not phase: a cursor now dark will still turn on by itself.
  cursorShown_ = cursorPresent;
  return !changes_.empty();
}

void Renderer::DrawCell(int index, uint16_t cell, bool textShown, bool brightBackground,
                        const pc::Cursor& cursor) {
  const auto code = static_cast<uint8_t>(cell);
  const auto attr = static_cast<uint8_t>(cell >> 8);
  const uint32_t fg = PaletteColor(attr & 0x0F);
  // Attribute 9Fh has background 1 while bit 7 blinks, 9 when it brightens.
  const uint32_t bg = PaletteColor((attr >> 4) & (brightBackground ? 0x0F : 0x07));
  const int x0 = index % kCols * kCellWidth, y0 = index / kCols * kCellHeight;
  for (int row = 0; row < kCellHeight; ++row) {
    uint32_t* out = &pixels_[static_cast<size_t>(y0 + row) * kWidth + static_cast<size_t>(x0)];
    // The cursor lines show in the foreground colour across the whole cell, blinking text or not.
    if (cursor.visible && row >= cursor.first && row <= cursor.last) {
      std::fill(out, out + kCellWidth, fg);
      continue;
    }
    const uint16_t bits = textShown ? kGlyphs[code][row] : 0;
    for (int col = 0; col < kCellWidth; ++col) out[col] = (bits >> (kCellWidth - 1 - col)) & 1 ? fg : bg;
  }
}

uint64_t Renderer::NextChange(uint64_t clock) const {
  // With a cursor present only its turns are reported, so blinking text is redrawn on time only if
  // its turns fall on cursor turns.
  if (cursorShown_) return pc::NextBlinkTurn(clock, pc::kCursorBlinkFrames);
  if (anyBlink_ && blinkMode_) return pc::NextBlinkTurn(clock, pc::kTextBlinkFrames);
  return 0;
}

}  // namespace faces::vga
