/*
 * Checks screen::ColorAttr, which folds a foreground and a background number into one attribute,
 * and screen::FillBox, which writes one character and attribute over a box of screen cells. The
 * fill tests share a fixture holding a headless machine and the scope that puts it in use. Each
 * one fills through FillBox and then reads the page back through that machine, including cells
 * that must not have changed.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pc/headless.h"
#include "screen/color_fill.h"

namespace {

struct ColorCase {
  int16_t fore, back;
  int16_t attr;
  int16_t foreAfter, backAfter;
};

TEST(ColorAttr, ReducesWritesBackAndAvoidsDarkGrey) {
  // 40 on 9 comes back as 8 on 1 and gives 1 * 16 + 8 = 0x18; 31 on 1 gives 0x80 + 0x10 + 0x0F =
  // 0x9F. The change to 7 goes by the finished value, not by the foreground: -8 on 1 adds up to 16
  // - 8 = 8 and gives 0x07, while 8 on 1 stays 0x18. Signs are kept, so -33 on -9 becomes -1 on
  // -1.
  const ColorCase cases[] = {
      {15, 2, 0x2F, 15, 2}, {11, 1, 0x1B, 11, 1}, {7, 0, 0x07, 7, 0},       {8, 0, 0x07, 8, 0},
      {16, 0, 0x80, 16, 0}, {31, 1, 0x9F, 31, 1}, {24, 0, 0x88, 24, 0},     {40, 9, 0x18, 8, 1},
      {-1, 0, -1, -1, 0},   {-8, 1, 0x07, -8, 1}, {-33, -9, -0x11, -1, -1},
  };
  for (const auto& c : cases) {
    int16_t fore = c.fore, back = c.back;
    EXPECT_EQ(screen::ColorAttr(fore, back), c.attr) << c.fore << "," << c.back;
    EXPECT_EQ(fore, c.foreAfter);
    EXPECT_EQ(back, c.backAfter);
  }
}

class FillBoxTest : public ::testing::Test {
 protected:
  pc::HeadlessMachine m;
  pc::MachineScope scope{m};
  // Counts over the whole page, so an exact count also shows that no cell elsewhere was filled.
  int Count(uint8_t ch, uint8_t attr) {
    int n = 0;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) n += (m.CharAt(r, c) == ch && m.AttrAt(r, c) == attr);
    return n;
  }
};

// A box and the cells it fills, as runs of cells from the first (row 1, column 1 = cell 0).
struct FillCase {
  const char* name;
  int16_t row, column, height, width, attribute, character, retrace;
  std::vector<std::pair<int, int>> runs;  // first cell, count
};

TEST_F(FillBoxTest, FillsTheCellsOfTheBoxAndNoOthers) {
  const FillCase cases[] = {
      {"whole rows, with the low bytes of attribute and character", 1, 1, 6, 80, 0x301, 0x1B2, 0, {{0, 480}}},
      {"past column 80 into the next row", 2, 79, 1, 4, 0x1E, 'x', 0, {{158, 4}}},
      {"rows 24 to 28: only rows 24 and 25 exist", 24, 1, 5, 80, 0x1E, 'x', 0, {{1840, 160}}},
      {"row 0 lies before the page", 0, 1, 1, 80, 0x1E, 'y', 0, {}},
      {"with the retrace flag the same cells",
       3,
       3,
       4,
       5,
       0x4F,
       '#',
       1,
       {{162, 5}, {242, 5}, {322, 5}, {402, 5}}},
      {"no rows", 5, 5, 0, 10, 0x1E, 'x', 0, {}},
      {"negative columns", 5, 5, 3, -3, 0x1E, 'x', 0, {}},
      {"the lowest height, with the retrace flag", 5, 5, -32768, 1, 0x1E, 'x', 1, {}},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The comparison below expects 0x0720 in every cell outside the runs, so the page is reset
    // before each case.
    screen::FillBox(1, 1, 25, 80, 0x07, ' ', 0);
    screen::FillBox(c.row, c.column, c.height, c.width, c.attribute, c.character, c.retrace);
    std::vector<bool> filled(2000, false);
    for (auto [first, count] : c.runs)
      for (int i = first; i < first + count; ++i) filled[static_cast<size_t>(i)] = true;
    // Only the low bytes reach the screen: attribute 0x301 and character 0x1B2 make the cell
    // 0x01B2.
    const uint16_t cell = static_cast<uint16_t>((c.character & 0xFF) | (c.attribute & 0xFF) << 8);
    for (int i = 0; i < 2000; ++i)
      ASSERT_EQ(m.Pc().Cell(i), filled[static_cast<size_t>(i)] ? cell : 0x0720) << "cell " << i;
  }
}

// The first cell comes from the BIOS column count, every further row lies 80 cells lower whatever it holds.
TEST_F(FillBoxTest, FirstCellFollowsTheBiosColumnCountFurtherRowsStay80CellsApart) {
  pc::PokeWord(pc::kBiosData + pc::bda::kColumns, 40);
  screen::FillBox(3, 5, 2, 3, 0x1E, 'x', 0);
  // (3 - 1) * 40 + 4 = cell 84: row 2, column 5; the second row starts at cell 164: row 3, column 5.
  EXPECT_EQ(Count('x', 0x1E), 6);
  for (int c = 5; c <= 7; ++c) {
    EXPECT_EQ(m.CharAt(2, c), 'x');
    EXPECT_EQ(m.CharAt(3, c), 'x');
  }
  // The offset is a 16-bit product: (20 - 1) * 3451 * 2 = 131138 wraps to 66, cell 33.
  screen::FillBox(1, 1, 25, 80, 0x07, ' ', 0);
  pc::PokeWord(pc::kBiosData + pc::bda::kColumns, 3451);
  screen::FillBox(20, 1, 1, 1, 0x1E, 'w', 0);
  EXPECT_EQ(m.CharAt(1, 34), 'w');
  EXPECT_EQ(Count('w', 0x1E), 1);
}

TEST_F(FillBoxTest, MonochromeAdapterIsFilledToo) {
  m.Pc().SetMonochrome(true);
  screen::FillBox(1, 1, 1, 3, 0x70, 'm', 0);
  EXPECT_EQ(Count('m', 0x70), 3);
}

}  // namespace
