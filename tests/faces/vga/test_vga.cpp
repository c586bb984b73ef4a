#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "faces/vga/vga.h"
#include "pc/headless.h"
#include "pc/palette.h"

namespace {

using pc::HeadlessMachine;
using pc::kPitHz;
namespace vga = faces::vga;

// Frame numbers of the two blink phases. Frame 0 starts with text and cursor shown.
constexpr uint64_t kTextOff = pc::kTextBlinkFrames;      // text hidden, cursor shown again
constexpr uint64_t kCursorOff = pc::kCursorBlinkFrames;  // cursor hidden, text shown

uint64_t At(uint64_t frame) {
  return pc::VgaClockOfFrame(frame);
}

void PutCell(HeadlessMachine& m, int row, int col, uint8_t ch, uint8_t attr) {
  const uint32_t at = pc::kColorVideo + static_cast<uint32_t>(((row - 1) * 80 + col - 1) * 2);
  m.Pc().Poke(at, ch);
  m.Pc().Poke(at + 1, attr);
}

// The VGA BIOS's text palette as the DAC shows it, 0x00RRGGBB: two levels of each primary (AAh and
// 55h added for the bright half), and brown where dark yellow would be.
constexpr uint32_t kVgaColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

uint32_t Rgb(int index) {
  return kVgaColours[index];
}

// The cell at (row, col), 1-based, as 16 lines of 9 characters: 'F' a pixel in `fg`, '.' one in
// `bg`, '?' any other colour.
std::string CellPicture(const vga::Renderer& r, int row, int col, uint32_t fg, uint32_t bg) {
  std::string s;
  for (int y = 0; y < vga::kCellHeight; ++y) {
    for (int x = 0; x < vga::kCellWidth; ++x) {
      const int px = (col - 1) * vga::kCellWidth + x, py = (row - 1) * vga::kCellHeight + y;
      const uint32_t p = r.Pixels()[py * vga::kWidth + px];
      s += p == fg ? 'F' : p == bg ? '.' : '?';
    }
    s += '\n';
  }
  return s;
}

// The same picture made from the generated font, optionally with cursor lines first..last.
std::string GlyphPicture(uint8_t code, bool shown = true, int first = -1, int last = -1) {
  std::string s;
  for (int y = 0; y < vga::kCellHeight; ++y) {
    const bool cursor = y >= first && y <= last;
    for (int x = 0; x < vga::kCellWidth; ++x)
      s += cursor || (shown && (vga::GlyphRow(code, y) >> (8 - x) & 1)) ? 'F' : '.';
    s += '\n';
  }
  return s;
}

TEST(VgaFont, GlyphsSitInTheCellAsInTheVgaRom) {
  // The VGA ROM's 8x16 'A' and the underscore, so that the baseline lies where the VGA has it.
  const uint8_t a[16] = {0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0};
  for (int y = 0; y < 16; ++y) EXPECT_EQ(vga::GlyphRow('A', y), a[y] << 1) << "row " << y;
  for (int y = 0; y < 16; ++y) EXPECT_EQ(vga::GlyphRow('_', y), y == 13 ? 0x1FE : 0) << "row " << y;
  for (int y = 0; y < 16; ++y) EXPECT_EQ(vga::GlyphRow(0xDB, y), 0x1FF) << "full block, row " << y;
  // A corner of C0h-DFh, whose 9th column repeats the 8th, a line outside that range, and 7Fh.
  const uint16_t corner[16] = {0,     0,     0,     0,     0,     0x07F, 0x060, 0x06F,
                               0x06C, 0x06C, 0x06C, 0x06C, 0x06C, 0x06C, 0x06C, 0x06C};
  const uint16_t house[16] = {0, 0, 0, 0, 0x020, 0x070, 0x0D8, 0x18C, 0x18C, 0x18C, 0x1FC, 0, 0, 0, 0, 0};
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(vga::GlyphRow(0xC9, y), corner[y]) << "row " << y;
    EXPECT_EQ(vga::GlyphRow(0xB3, y), 0x030) << "row " << y;
    EXPECT_EQ(vga::GlyphRow(0x7F, y), house[y]) << "row " << y;
  }
  EXPECT_EQ(vga::GlyphRow('A', -1), 0);
  EXPECT_EQ(vga::GlyphRow('A', 16), 0);
  EXPECT_EQ(vga::GlyphRow(0xDC, -1), 0) << "not the full block's last row";
  EXPECT_EQ(vga::GlyphRow(0xDA, 16), 0) << "not the full block's first row";
}

TEST(VgaPalette, TheSixteenTextColours) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vga::PaletteColor(i), kVgaColours[i]) << i;
  EXPECT_EQ(vga::PaletteColor(16 + 6), 0xAA5500u) << "only the low four bits choose";
  for (int i = 0; i < 16; ++i) {
    const uint8_t* c = pc::kVgaPalette[i];
    EXPECT_EQ(static_cast<uint32_t>(c[0] << 16 | c[1] << 8 | c[2]), kVgaColours[i])
        << "the shared table, " << i;
  }
}

TEST(VgaRenderer, CellsShowTheGlyphInTheirColours) {
  HeadlessMachine m;
  m.Pc().SetCursorShape(0x20, 0);
  PutCell(m, 2, 3, 0xC9, 0x1E);   // a corner: C0h-DFh, the 9th column repeats the 8th
  PutCell(m, 2, 4, 0xB2, 0x4F);   // dark shade: the 8th column is lit, the 9th stays background
  PutCell(m, 25, 80, 'A', 0x7F);  // the last cell, bright white on grey (background 7)
  vga::Renderer r;
  ASSERT_TRUE(r.Draw(m, 0));
  EXPECT_EQ(CellPicture(r, 2, 3, Rgb(14), Rgb(1)), GlyphPicture(0xC9));
  EXPECT_EQ(CellPicture(r, 2, 4, Rgb(15), Rgb(4)), GlyphPicture(0xB2));
  EXPECT_EQ(CellPicture(r, 25, 80, Rgb(15), Rgb(7)), GlyphPicture('A'));
  EXPECT_EQ(CellPicture(r, 1, 1, Rgb(7), Rgb(0)), GlyphPicture(' '));

  // The 9th column on its own: the corner's horizontal line runs through it, the shade's never.
  const std::string corner = CellPicture(r, 2, 3, Rgb(14), Rgb(1));
  const std::string shade = CellPicture(r, 2, 4, Rgb(15), Rgb(4));
  int cornerNinth = 0, shadeEighth = 0;
  for (int y = 0; y < 16; ++y) {
    cornerNinth += corner[static_cast<size_t>(y * 10 + 8)] == 'F';
    EXPECT_EQ(corner[static_cast<size_t>(y * 10 + 8)], corner[static_cast<size_t>(y * 10 + 7)]) << y;
    shadeEighth += shade[static_cast<size_t>(y * 10 + 7)] == 'F';
    EXPECT_EQ(shade[static_cast<size_t>(y * 10 + 8)], '.') << y;
  }
  EXPECT_EQ(cornerNinth, 2);  // the double line's two strokes
  EXPECT_GT(shadeEighth, 0);
}

TEST(VgaRenderer, BlinkingCellsHideTheirForegroundTogether) {
  HeadlessMachine m;
  m.Pc().SetCursorShape(0x20, 0);
  PutCell(m, 14, 10, '1', 0x9E);  // blinking yellow on blue
  PutCell(m, 14, 11, '4', 0xCF);  // blinking white on red: background stays red, not light red
  PutCell(m, 14, 12, '5', 0x1E);  // the same without blinking
  vga::Renderer r;
  for (uint64_t frame :
       std::initializer_list<uint64_t>{0, kTextOff - 1, kTextOff, 2 * kTextOff - 1, 2 * kTextOff}) {
    r.Draw(m, At(frame));
    const bool shown = frame / kTextOff % 2 == 0;
    EXPECT_EQ(CellPicture(r, 14, 10, Rgb(14), Rgb(1)), GlyphPicture('1', shown)) << frame;
    EXPECT_EQ(CellPicture(r, 14, 11, Rgb(15), Rgb(4)), GlyphPicture('4', shown)) << frame;
    EXPECT_EQ(CellPicture(r, 14, 12, Rgb(14), Rgb(1)), GlyphPicture('5')) << frame;
  }
}

// With blinking switched off (INT 10h 1003h) bit 7 lights the background instead; switching it
// back on redraws the same cells blinking.
TEST(VgaRenderer, WithoutBlinkingBitSevenIsTheBrightBackground) {
  HeadlessMachine m;
  m.Pc().SetCursorShape(0x20, 0);
  PutCell(m, 3, 4, '1', 0x9E);  // yellow on light blue
  PutCell(m, 3, 5, '4', 0xCF);  // white on light red
  m.Pc().SetBlink(false);
  vga::Renderer r;
  EXPECT_TRUE(r.Draw(m, At(0)));
  EXPECT_EQ(r.NextChange(At(0)), 0u) << "nothing blinks";
  for (uint64_t frame : {uint64_t{0}, kTextOff}) {
    r.Draw(m, At(frame));
    EXPECT_EQ(CellPicture(r, 3, 4, Rgb(14), Rgb(9)), GlyphPicture('1')) << frame;
    EXPECT_EQ(CellPicture(r, 3, 5, Rgb(15), Rgb(12)), GlyphPicture('4')) << frame;
  }
  m.Pc().SetBlink(true);
  EXPECT_TRUE(r.Draw(m, At(kTextOff)));
  EXPECT_EQ(CellPicture(r, 3, 4, Rgb(14), Rgb(1)), GlyphPicture('1', false));
  EXPECT_NE(r.NextChange(At(kTextOff)), 0u);
}

// Drawing a changed cell touches its own 9 x 16 pixels and nothing around it.
TEST(VgaRenderer, ACellIsDrawnInsideItsBox) {
  HeadlessMachine m;
  m.Pc().SetCursorShape(0x20, 0);
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) PutCell(m, row, col, 0xDB, 0x1F);  // white full blocks
  vga::Renderer r;
  ASSERT_TRUE(r.Draw(m, 0));
  const std::vector<uint32_t> before(r.Pixels(), r.Pixels() + vga::kWidth * vga::kHeight);
  for (const auto& [row, col] : {std::pair{5, 10}, std::pair{25, 80}, std::pair{1, 1}}) {
    PutCell(m, row, col, ' ', 0x40);
    ASSERT_TRUE(r.Draw(m, 0));
    for (int y = 0; y < vga::kHeight; ++y) {
      for (int x = 0; x < vga::kWidth; ++x) {
        const bool inside = y / vga::kCellHeight == row - 1 && x / vga::kCellWidth == col - 1;
        const uint32_t p = r.Pixels()[y * vga::kWidth + x];
        ASSERT_EQ(p, inside ? Rgb(4) : before[static_cast<size_t>(y * vga::kWidth + x)]) << x << "," << y;
      }
    }
    PutCell(m, row, col, 0xDB, 0x1F);
    ASSERT_TRUE(r.Draw(m, 0));
  }
}

TEST(VgaRenderer, DrawSaysWhetherAnythingChanged) {
  HeadlessMachine m;
  m.Pc().SetCursorShape(0x20, 0);
  vga::Renderer r;
  EXPECT_EQ(r.NextChange(0), 0u) << "nothing drawn yet, so nothing to wake for";
  EXPECT_TRUE(r.Draw(m, 0));
  EXPECT_FALSE(r.Draw(m, At(kTextOff)));  // nothing blinks: the phase turning changes nothing
  EXPECT_EQ(r.NextChange(At(kTextOff)), 0u);

  EXPECT_TRUE(r.Changes().empty());

  PutCell(m, 5, 5, 'x', 0x87);
  PutCell(m, 7, 3, 'y', 0x07);
  const std::vector<uint32_t> before(r.Pixels(), r.Pixels() + vga::kWidth * vga::kHeight);
  EXPECT_TRUE(r.Draw(m, At(kTextOff)));  // (5, 5) drawn in its hidden phase: it stays blank
  using Boxes = std::vector<vga::Renderer::Box>;
  EXPECT_EQ(r.Changes(), (Boxes{{4 * 9, 4 * 16, 9, 16}, {2 * 9, 6 * 16, 9, 16}}));
  PutCell(m, 7, 3, ' ', 0x07);
  PutCell(m, 7, 80, '!', 0x07);
  EXPECT_TRUE(r.Draw(m, At(kTextOff)));
  EXPECT_EQ(r.Changes(), (Boxes{{2 * 9, 6 * 16, 78 * 9, 16}}));
  PutCell(m, 7, 80, ' ', 0x07);
  r.Draw(m, At(kTextOff));
  EXPECT_EQ(std::vector<uint32_t>(r.Pixels(), r.Pixels() + vga::kWidth * vga::kHeight), before);
  EXPECT_EQ(r.NextChange(At(kTextOff)), At(2 * kTextOff));
  EXPECT_FALSE(r.Draw(m, At(2 * kTextOff) - 1));
  EXPECT_TRUE(r.Draw(m, At(2 * kTextOff)));
  EXPECT_NE(CellPicture(r, 5, 5, Rgb(7), Rgb(0)), GlyphPicture(' '));

  // Pixels lost by the front end come back whole.
  r.Invalidate();
  EXPECT_TRUE(r.Draw(m, At(2 * kTextOff)));
  EXPECT_FALSE(r.Draw(m, At(2 * kTextOff)));
}

// A blinking character under the cursor hides with the text phase even where no picture was
// drawn in between (the cursor shown at both looks, on the odd first line of the underline).
TEST(VgaCursor, BlinkingTextUnderTheCursorHidesAtTheNextLook) {
  HeadlessMachine m;
  m.Pc().SetCursor(3, 3);
  m.Pc().SetCursorShape(6, 7);  // lines 13-14
  PutCell(m, 3, 3, 'W', 0x9E);
  vga::Renderer r;
  r.Draw(m, At(0));
  EXPECT_EQ(CellPicture(r, 3, 3, Rgb(14), Rgb(1)), GlyphPicture('W', true, 13, 14));
  r.Draw(m, At(kTextOff));
  EXPECT_EQ(CellPicture(r, 3, 3, Rgb(14), Rgb(1)), GlyphPicture('W', false, 13, 14));
}

TEST(VgaCursor, DrawnInTheForegroundOnItsLinesAndBlinking) {
  HeadlessMachine m;
  PutCell(m, 7, 20, 'A', 0x9E);  // blinking text under it: the cursor blinks on its own
  m.Pc().SetCursor(7, 20);
  m.Pc().SetCursorShape(4, 7);
  vga::Renderer r;
  r.Draw(m, 0);
  EXPECT_EQ(CellPicture(r, 7, 20, Rgb(14), Rgb(1)), GlyphPicture('A', true, 8, 15));
  r.Draw(m, At(kCursorOff));
  EXPECT_EQ(CellPicture(r, 7, 20, Rgb(14), Rgb(1)), GlyphPicture('A'));
  r.Draw(m, At(kTextOff));
  EXPECT_EQ(CellPicture(r, 7, 20, Rgb(14), Rgb(1)), GlyphPicture('A', false, 8, 15));
  EXPECT_EQ(r.NextChange(At(kTextOff)), At(kTextOff + kCursorOff));

  m.Pc().SetCursorShape(6, 7);
  r.Draw(m, At(kTextOff));
  EXPECT_EQ(CellPicture(r, 7, 20, Rgb(14), Rgb(1)), GlyphPicture('A', false, 13, 14));

  // Moved away, the old cell is plain again and the new one has it.
  m.Pc().SetCursor(1, 1);
  r.Draw(m, 0);
  EXPECT_EQ(CellPicture(r, 7, 20, Rgb(14), Rgb(1)), GlyphPicture('A'));
  EXPECT_EQ(CellPicture(r, 1, 1, Rgb(7), Rgb(0)), GlyphPicture(' ', true, 13, 14));

  // Switched off (the console's 2707h) it shows nowhere in any phase, and nothing blinks.
  m.Pc().SetCursorShape(0x27, 7);
  PutCell(m, 7, 20, 'A', 0x1E);
  r.Draw(m, 0);
  EXPECT_EQ(CellPicture(r, 1, 1, Rgb(7), Rgb(0)), GlyphPicture(' '));
  EXPECT_EQ(r.NextChange(0), 0u);
  EXPECT_FALSE(r.Draw(m, At(kCursorOff)));
}

TEST(VgaCursor, OffTheScreenItIsNotDrawn) {
  HeadlessMachine m;
  vga::Renderer r;
  m.Pc().SetCursorShape(0, 7);
  m.Pc().Poke(pc::kBiosData + pc::bda::kCursorPos, 0);
  m.Pc().Poke(pc::kBiosData + pc::bda::kCursorPos + 1, 25);  // row 26
  r.Draw(m, 0);
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(CellPicture(r, 1, col, Rgb(7), Rgb(0)), GlyphPicture(' '));
  EXPECT_EQ(r.NextChange(0), 0u);
}

}  // namespace
