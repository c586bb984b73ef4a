/*
 * Pure arithmetic that PageFace uses to decide how long to sleep, which instant to draw and what
 * the page must blink by itself. The face draws the picture at SteadyClock and sends
 * BlinkLayoutOf's result, flattened by BlinkWords, only when it differs from the last one sent.
 * Nothing here keeps state between calls.
 */
#include "faces/page/page_clock.h"

#include <cmath>

#include "faces/vga/vga.h"
#include "pc/vga_timing.h"

namespace faces::page {

pc::DosDate DateFromPacked(double value) {
  auto packed = static_cast<uint64_t>(value);
  pc::DosDate date;
  // Fields come off from the low end, the reverse of the packing order, so each division must
  // follow its remainder.
  date.weekday = static_cast<uint8_t>(packed % 8);
  packed /= 8;
  date.day = static_cast<uint8_t>(packed % 32);
  packed /= 32;
  date.month = static_cast<uint8_t>(packed % 16);
  date.year = static_cast<uint16_t>(packed / 16);
  return date;
}

double TimerMs(uint64_t now, uint64_t wake) {
  // Tested first: 0 would otherwise count as a moment already past and give a 0 ms timer.
  if (!wake) return -1.0;
  // Also keeps the unsigned subtraction below from wrapping.
  if (wake <= now) return 0.0;
  return std::ceil(static_cast<double>(wake - now) * 1000.0 / pc::kPitHz);
}

uint64_t SteadyClock(uint64_t clock) {
  // Blinking text shows in the first half of its period, the cursor in the first half of its own.
  constexpr uint64_t period = 2 * pc::kTextBlinkFrames, from = pc::kCursorBlinkFrames;
  const uint64_t frame = pc::VgaFrameOfClock(clock);
  const uint64_t inPeriod = frame % period;
  if (inPeriod >= from && inPeriod < pc::kTextBlinkFrames) return clock;
  // Moves to the start of the window, in the next period if this one's has passed. If `from` were
  // 8 and the period 32, frame 3 would give 8 and frame 20 would give 40.
  return pc::VgaClockOfFrame(frame / period * period + from + (inPeriod >= from ? period : 0));
}

namespace {

bool IsBlankGlyph(uint8_t code) {
  for (int line = 0; line < vga::kCellHeight; ++line)
    if (vga::GlyphRow(code, line)) return false;
  return true;
}

}  // namespace

BlinkLayout BlinkLayoutOf(const pc::Snapshot& screen) {
  BlinkLayout layout;
  const pc::Cursor& cursor = screen.cursor;
  // A hidden cursor leaves its fields at zero, so its moves do not make layouts differ.
  if (cursor.visible) {
    layout.cursor = true;
    layout.row = cursor.row;
    layout.col = cursor.col;
    layout.first = cursor.first;
    layout.last = cursor.last;
    const uint16_t cell = screen.cells[static_cast<size_t>(cursor.row * pc::kColumns + cursor.col)];
    layout.cursorColor = vga::PaletteColor(cell >> 8 & 0x0F);
  }
  if (!screen.blink) return layout;
  for (int row = 0; row < pc::kRows; ++row) {
    for (int col = 0; col < pc::kColumns; ++col) {
      const uint16_t cell = screen.cells[static_cast<size_t>(row * pc::kColumns + col)];
      if (!(cell & 0x8000)) continue;
      // Bit 15 is the blink flag here, leaving three bits of background: 0x9F41 has background 1,
      // foreground 15.
      const uint32_t color = vga::PaletteColor(cell >> 12 & 0x07);
      // A cell whose text does not show (a blank, or text in its background's colour) looks the
      // same in both halves: nothing of it blinks.
      if (vga::PaletteColor(cell >> 8 & 0x0F) == color || IsBlankGlyph(static_cast<uint8_t>(cell))) continue;
      BlinkRun* last = layout.runs.empty() ? nullptr : &layout.runs.back();
      // The row test keeps a run from wrapping into the next line.
      if (last && last->row == row && last->col + last->length == col && last->color == color)
        ++last->length;
      else
        layout.runs.push_back(BlinkRun{row, col, 1, color});
    }
  }
  return layout;
}

std::vector<int32_t> BlinkWords(const BlinkLayout& layout) {
  const auto word = [](uint32_t v) { return static_cast<int32_t>(v); };
  // These six words are present even without a cursor, so run i starts at word 6 + 4 * i.
  std::vector<int32_t> words{layout.cursor ? 1 : 0, layout.row,  layout.col,
                             layout.first,          layout.last, word(layout.cursorColor)};
  for (const BlinkRun& run : layout.runs)
    words.insert(words.end(), {run.row, run.col, run.length, word(run.color)});
  return words;
}

}  // namespace faces::page
