/*
 * Turns a packed date, clock values and a screen snapshot into plain values for a web page,
 * keeping no state between calls. `SteadyClock` picks a moment when blinking text shows and the
 * cursor does not. `BlinkLayoutOf` finds what blinks, and `BlinkWords` flattens that into
 * integers.
 */
#include "platform/web/page_clock.h"

#include <cmath>

#include "platform/pc/vga_timing.h"
#include "platform/vga/vga.h"

namespace platform::web {

// Fields come off the low end: 8291197 gives weekday 5, day 15, month 3, year 2024.
DosDate DateFromPacked(double value) {
  auto packed = static_cast<uint64_t>(value);
  DosDate date;
  date.weekday = static_cast<uint8_t>(packed % 8);
  packed /= 8;
  date.day = static_cast<uint8_t>(packed % 32);
  packed /= 32;
  date.month = static_cast<uint8_t>(packed % 16);
  date.year = static_cast<uint16_t>(packed / 16);
  return date;
}

double TimerMs(uint64_t now, uint64_t wake) {
  // Zero stands for no wake at all, which -1 keeps apart from one already due.
  if (!wake) return -1.0;
  if (wake <= now) return 0.0;
  // Rounded up, so that the wait does not end before `wake`.
  return std::ceil(static_cast<double>(wake - now) * 1000.0 / kPitHz);
}

uint64_t SteadyClock(uint64_t clock) {
  // Blinking text shows in the first half of its period, the cursor in the first half of its own.
  constexpr uint64_t period = 2 * kTextBlinkFrames, from = kCursorBlinkFrames;
  const uint64_t frame = VgaFrameOfClock(clock);
  const uint64_t inPeriod = frame % period;
  if (inPeriod >= from && inPeriod < kTextBlinkFrames) return clock;
  // Moves only forward: were the constants 8 and 16, frame 3 would go to 8 and frame 20 to 40, in
  // the next period.
  return VgaClockOfFrame(frame / period * period + from + (inPeriod >= from ? period : 0));
}

namespace {

bool IsBlankGlyph(uint8_t code) {
  for (int line = 0; line < vga::kCellHeight; ++line)
    if (vga::GlyphRow(code, line)) return false;
  return true;
}

}  // namespace

BlinkLayout BlinkLayoutOf(const Snapshot& screen) {
  BlinkLayout layout;
  const Cursor& cursor = screen.cursor;
  if (cursor.visible) {
    layout.cursor = true;
    layout.row = cursor.row;
    layout.col = cursor.col;
    layout.first = cursor.first;
    layout.last = cursor.last;
    const uint16_t cell = screen.cells[static_cast<size_t>(cursor.row * kColumns + cursor.col)];
    layout.cursorColor = vga::PaletteColor(cell >> 8 & 0x0F);
  }
  if (!screen.blink) return layout;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const uint16_t cell = screen.cells[static_cast<size_t>(row * kColumns + col)];
      // Bit 15 is blink, bits 12-14 the background, 8-11 the text colour: 0x9F41 is character
      // 0x41, colour 15 on 1.
      if (!(cell & 0x8000)) continue;
      const uint32_t color = vga::PaletteColor(cell >> 12 & 0x07);
      // A cell whose text does not show (a blank, or text in its background's colour) looks the
      // same in both halves: nothing of it blinks.
      if (vga::PaletteColor(cell >> 8 & 0x0F) == color || IsBlankGlyph(static_cast<uint8_t>(cell))) continue;
      BlinkRun* last = layout.runs.empty() ? nullptr : &layout.runs.back();
      // Without the row test, a run ending at column 4 would take in column 5 of the next row.
      if (last && last->row == row && last->col + last->length == col && last->color == color)
        ++last->length;
      else
        layout.runs.push_back(BlinkRun{row, col, 1, color});
    }
  }
  return layout;
}

// Six words for the cursor, then four per run: two runs make 14.
std::vector<int32_t> BlinkWords(const BlinkLayout& layout) {
  const auto word = [](uint32_t v) { return static_cast<int32_t>(v); };
  std::vector<int32_t> words{layout.cursor ? 1 : 0, layout.row,  layout.col,
                             layout.first,          layout.last, word(layout.cursorColor)};
  for (const BlinkRun& run : layout.runs)
    words.insert(words.end(), {run.row, run.col, run.length, word(run.color)});
  return words;
}

}  // namespace platform::web
