// The faces blink as one VGA: the terminal, the window's picture and the page's steady picture
// turn at the same clocks, those of the table in tests/faces/blink_phases.txt (which the page's
// tests also hold its blink worker to).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "faces/page/page_clock.h"
#include "faces/terminal/screen_output.h"
#include "faces/vga/vga.h"
#include "pc/headless.h"
#include "pc/vga_timing.h"

namespace {

namespace vga = faces::vga;
using pc::HeadlessMachine;

struct Phase {
  uint64_t clock = 0;
  bool cursorShown = false, textShown = false;
  uint64_t nextCursorTurn = 0, nextTextTurn = 0;
};

std::vector<Phase> ReadPhases() {
  std::ifstream in(TIVROLAN_BLINK_PHASES);
  std::vector<Phase> phases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Phase p;
    int cursor = 0, text = 0;
    if (fields >> p.clock >> cursor >> text >> p.nextCursorTurn >> p.nextTextTurn) {
      p.cursorShown = cursor == 1;
      p.textShown = text == 1;
      phases.push_back(p);
    }
  }
  return phases;
}

// A pixel of the glyph '1' in the cell at 0-based (row, col), and the foreground's scan lines of a
// cursor cell.
constexpr int kTextRow = 4, kTextCol = 6, kGlyphLine = 5, kGlyphColumn = 4;
constexpr int kCursorRow = 10, kCursorCol = 20, kCursorLine = 14;

uint32_t PixelAt(const vga::Renderer& r, int row, int col, int line, int column) {
  return r.Pixels()[(row * vga::kCellHeight + line) * vga::kWidth + col * vga::kCellWidth + column];
}

TEST(BlinkAgreement, EveryFaceTurnsAtTheVgasClocks) {
  const std::vector<Phase> phases = ReadPhases();
  ASSERT_GE(phases.size(), 8u) << "the table " << TIVROLAN_BLINK_PHASES;
  ASSERT_EQ(vga::GlyphRow('1', kGlyphLine) >> (8 - kGlyphColumn) & 1, 1) << "a lit pixel of the glyph";

  // A blinking yellow-on-blue '1', and the underline cursor on a blank cell elsewhere.
  HeadlessMachine m;
  m.Pc().Poke(pc::kColorVideo + (kTextRow * 80 + kTextCol) * 2, '1');
  m.Pc().Poke(pc::kColorVideo + (kTextRow * 80 + kTextCol) * 2 + 1, 0x9E);
  m.Pc().SetCursor(kCursorRow + 1, kCursorCol + 1);
  m.Pc().SetCursorShape(6, 7);
  const uint32_t yellow = vga::PaletteColor(14), blue = vga::PaletteColor(1), grey = vga::PaletteColor(7);

  for (const Phase& p : phases) {
    SCOPED_TRACE(p.clock);
    // The terminal: when its blinking text is dark, and when it wakes to turn it.
    EXPECT_EQ(faces::ScreenOutput::BlinkOffPhase(p.clock), !p.textShown);
    EXPECT_EQ(faces::ScreenOutput::NextBlinkChange(p.clock), p.nextTextTurn);

    // The window: its picture at that clock, and when it is to be drawn again.
    vga::Renderer window;
    window.Draw(m, p.clock);
    EXPECT_EQ(PixelAt(window, kTextRow, kTextCol, kGlyphLine, kGlyphColumn), p.textShown ? yellow : blue);
    EXPECT_EQ(PixelAt(window, kCursorRow, kCursorCol, kCursorLine, 0), p.cursorShown ? grey : 0u);
    EXPECT_EQ(window.NextChange(p.clock), p.nextCursorTurn) << "a shown cursor turns first";

    // The page: its canvas holds the picture of the first clock from then on with the text shown
    // and the cursor hidden (its worker blinks the rest above it).
    const uint64_t steady = faces::page::SteadyClock(p.clock);
    const bool alreadySteady = p.textShown && !p.cursorShown;
    EXPECT_EQ(steady == p.clock, alreadySteady);
    if (p.textShown && p.cursorShown) {
      EXPECT_EQ(steady, p.nextCursorTurn) << "the cursor's turn";
    }
  }
}

}  // namespace
