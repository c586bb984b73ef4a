// Labels and placed text on the top window: positions worked out from its record, the centring rule
// with halves going to the even row or column, and no clipping.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pc/headless.h"
#include "tests/windows/window_fixture.h"
#include "windows/labels.h"
#include "windows/window_table.h"

namespace {

// Every test starts from a screen filled with 0x0720, so Written can tell afterwards how many
// cells an operation changed.
class LabelsTest : public WindowFixture {
 protected:
  // The base resets the window table before the fill. Tests with a case loop call this again for
  // each case, since a label left from the previous case would be counted too.
  void SetUp() override {
    WindowFixture::SetUp();
    FillScreen(0x0720);
  }

  // The placement operations read only the record, so a record is all a window needs here.
  static void TopWindow(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attr = 0x1E,
                        int16_t frame = 2) {
    // With a count of 1, record 1 is the top window. Nothing is drawn or saved here, so the screen
    // keeps its fill.
    windows::Shared().WindowCount = 1;
    windows::WindowRecord& w = windows::Shared().WindowTable.At(1);
    w.TopRow = top;
    w.LeftCol = left;
    w.Height = height;
    w.Width = width;
    w.Attr = attr;
    w.Frame = frame;
  }
  // Reads n characters downwards from a 1-based row and column, for the labels on the left and
  // right sides.
  std::string Down(int row, int col, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(m.CharAt(row + i, col));
    return s;
  }
  // Counts the cells of the 80 x 25 screen that differ from the fill. A blank written with
  // attribute 0x07 equals the fill and is not counted.
  int Written() const {
    int n = 0;
    for (int i = 0; i < 2000; ++i) n += m.Pc().Cell(i) != 0x0720;
    return n;
  }
};

TEST(CentredStart, HalvesGoToTheEvenNeighbour) {
  struct Case {
    int16_t start, size, length, expected;
  };
  const Case cases[] = {
      {2, 38, 7, 18},    // 17.5
      {3, 38, 7, 18},    // 18.5: the text does not follow the window
      {2, 38, 11, 16},   // 15.5
      {40, 38, 38, 40},  // exactly as wide as the window
      {13, 11, 3, 17},   // 17.5 down a side
      {10, 10, 20, 5},   // wider than the window: starts left of it
      {0, 0, 1, 0},      // -0.5
      {0, 0, 3, -2},     // -1.5
      {5, 7, 0, 8},      // 8.5
  };
  for (const Case& c : cases)
    EXPECT_EQ(windows::CentredStart(c.start, c.size, c.length), c.expected)
        << c.start << " " << c.size << " " << c.length;
}

// Positions 1 to 3 lie on the top row and 4 to 6 on the bottom row, 5 + 11 - 1 = 15. Positions 7
// and 8 run down the side columns 10 and 10 + 38 - 1 = 47, starting at row 5 + 5.5 - 1.5 = 9. A
// left label starts at L + 2 = 12.
TEST_F(LabelsTest, EightLabelPositions) {
  struct Case {
    int16_t position;
    int row, col;
    bool down;
  };
  // T 5, L 10, H 11, W 38 and a 3-character text.
  const Case cases[] = {
      {1, 5, 12, false},  {2, 5, 28, false},  {3, 5, 43, false}, {4, 15, 12, false},
      {5, 15, 28, false}, {6, 15, 43, false}, {7, 9, 10, true},  {8, 9, 47, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    SetUp();
    TopWindow(5, 10, 11, 38, 0x4E);
    windows::WindowLabel(c.position, "abc");
    EXPECT_EQ(c.down ? Down(c.row, c.col, 3) : m.Chars(c.row, c.col, 3), "abc");
    EXPECT_EQ(m.AttrAt(c.row, c.col), 0x4E);
    EXPECT_EQ(Written(), 3);
  }
}

TEST_F(LabelsTest, WhereOneLabelLands) {
  struct Case {
    const char* name;
    int16_t top, left, height, width;
    int16_t position;
    std::string text;
    int row, col;
  };
  const Case cases[] = {
      // Column L + W - 2 stays blank, left of the corner at L + W - 1.
      {"a right label ends two cells left of the corner", 5, 10, 11, 38, windows::kLabelTopRight, "right", 5,
       41},
      {"a full-width bottom label covers both corners", 13, 40, 11, 38, windows::kLabelBottomCentre,
       std::string(38, '*'), 23, 40},
      // 2 + 19 - 3.5 = 17.5 and 3 + 19 - 3.5 = 18.5 both go to 18.
      {"a centred label ties to the even column", 2, 2, 11, 38, windows::kLabelTopCentre, "1234567", 2, 18},
      {"and from the next column too", 2, 3, 11, 38, windows::kLabelTopCentre, "1234567", 2, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    TopWindow(c.top, c.left, c.height, c.width);
    windows::WindowLabel(c.position, c.text);
    EXPECT_EQ(m.Chars(c.row, c.col, static_cast<int>(c.text.size())), c.text);
    // A text without blanks changes exactly one cell per character, so a larger count would mean
    // padding or a stray cell.
    EXPECT_EQ(Written(), static_cast<int>(c.text.size()));  // nothing but the text
  }
}

// An empty text at a valid position and a text at position 0, 9 or -1 are both ignored without an
// error.
TEST_F(LabelsTest, NothingForAnEmptyTextOrAnUnknownPosition) {
  TopWindow(5, 10, 11, 38);
  for (int16_t p = 1; p <= 8; ++p) windows::WindowLabel(p, "");
  windows::WindowLabel(0, "zero");
  windows::WindowLabel(9, "nine");
  windows::WindowLabel(-1, "minus");
  EXPECT_EQ(Written(), 0);
}

TEST_F(LabelsTest, PlacedTextAtAnOffsetOrCentred) {
  TopWindow(8, 19, 8, 43, 0x1F);
  // Offsets count from the window's top left cell, where the frame is: row 8 + 3 = 11, column 19 +
  // 9 = 28. Offset 1 is therefore the first cell inside a frame.
  windows::WindowPrintAt(3, 9, 0x1E, "Zoz");
  EXPECT_EQ(m.Chars(11, 28, 3), "Zoz");
  EXPECT_EQ(m.AttrAt(11, 28), 0x1E);

  // Without an attribute argument the text takes the one in the record, 0x1F here.
  windows::WindowPrint(5, 1, "own");
  EXPECT_EQ(m.Chars(13, 20, 3), "own");
  EXPECT_EQ(m.AttrAt(13, 20), 0x1F);

  TopWindow(8, 2, 8, 38, 0x1F);
  // Column 2 + 19 - 5.5 = 15.5 goes to 16. The row is still an offset, 8 + 1 = 9.
  windows::WindowCenter(1, "eleven char");
  EXPECT_EQ(m.Chars(9, 16, 11), "eleven char");
  EXPECT_EQ(m.AttrAt(9, 16), 0x1F);
  windows::WindowCenterAt(2, 0x1A, "eleven char");
  EXPECT_EQ(m.Chars(10, 16, 11), "eleven char");
  EXPECT_EQ(m.AttrAt(10, 16), 0x1A);
}

TEST_F(LabelsTest, ALongCentredTextRunsOverTheFrameUncut) {
  // The window covers columns 10 to 19, and the text starts at 10 + 5 - 10 = 5 and ends at column
  // 24, five cells past either side.
  TopWindow(5, 10, 3, 10);
  windows::WindowCenter(1, "twenty characters!!!");
  EXPECT_EQ(m.Chars(6, 5, 20), "twenty characters!!!");
}

// SetUp leaves the count at 0 and record 0 all zero, so offsets equal screen positions and the
// record's attribute is 0x00.
TEST_F(LabelsTest, WithNoWindowOpenRecordZeroIsTheWindow) {
  windows::WindowPrintAt(3, 5, 0x1E, "at");
  EXPECT_EQ(m.Chars(3, 5, 2), "at");
  windows::WindowPrint(4, 5, "zero");
  EXPECT_EQ(m.Chars(4, 5, 4), "zero");
  EXPECT_EQ(m.AttrAt(4, 5), 0x00);
}

TEST_F(LabelsTest, ClearingBlanksTheInteriorOrTheFramelessWindow) {
  for (int i = 0; i < 2000; ++i) m.Pc().PokeWord(0xB8000 + static_cast<uint32_t>(2 * i), 0x4F58);
  TopWindow(5, 10, 4, 6, 0x1E, 2);
  windows::ClearWindow();
  // The scan takes in one cell more than the window on each side, so clearing too far shows as
  // well. With a frame, the outermost row and column on each side must keep their old cells.
  for (int r = 4; r <= 9; ++r)
    for (int c = 9; c <= 16; ++c) {
      const bool inside = r >= 6 && r <= 7 && c >= 11 && c <= 14;
      ASSERT_EQ(m.Pc().Cell((r - 1) * 80 + c - 1), inside ? 0x1E20 : 0x4F58) << r << "," << c;
    }
  // No refill is needed: the frameless window covers rows 5 to 8 and columns 10 to 15, which
  // include all the cells cleared before.
  TopWindow(5, 10, 4, 6, 0x2F, 0);
  windows::ClearWindow();
  for (int r = 4; r <= 9; ++r)
    for (int c = 9; c <= 16; ++c) {
      const bool inside = r >= 5 && r <= 8 && c >= 10 && c <= 15;
      ASSERT_EQ(m.Pc().Cell((r - 1) * 80 + c - 1), inside ? 0x2F20 : 0x4F58) << r << "," << c;
    }
}

}  // namespace
