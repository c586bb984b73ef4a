/*
 * Draws framed windows with growth effects, borders and shadows on an emulated screen and compares
 * the resulting cells. The window attribute and the shadow attribute 0x88 differ from the 0x07
 * background, so the helpers can find each part by colour alone. Growth is observed through a
 * callback run at each screen presentation, and pauses are measured by the machine's clock and
 * frame count. Frame characters outlive a single drawing call, so the fixture resets them as well
 * as the screen.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "pc/headless.h"
#include "screen/color_fill.h"
#include "screen/window_drawing.h"

namespace {

using Box = std::array<int, 4>;  // top, left, height, width

constexpr uint8_t kWindowAttr = 0x1E;

class DrawingTest : public ::testing::Test {
 protected:
  pc::HeadlessMachine m;
  pc::MachineScope scope{m};
  // Tests also call this between loop cases. Without the refill, cells of the previous window
  // would widen the measured box, and without the reset a custom frame character would carry over
  // into style 17.
  void SetUp() override {
    screen::ResetFrameChars();
    screen::FillBox(1, 1, 25, 80, 0x07, '.', 0);
  }

  // The cells in the window attribute span one box at every step.
  Box WindowBox() const {
    // The start values lie outside the screen, so the first match replaces them all. With no match
    // the result is {99, 99, -98, -98}, which cannot pass for a real box.
    int top = 99, left = 99, bottom = 0, right = 0;
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        if (m.AttrAt(r, c) != kWindowAttr) continue;
        top = std::min(top, r), bottom = std::max(bottom, r), left = std::min(left, c),
        right = std::max(right, c);
      }
    }
    return {top, left, bottom - top + 1, right - left + 1};
  }

  // The box after every step: each pause presents the screen (a timer tick falling into the pause
  // presents it once more), and the last step needs none.
  std::vector<Box> Steps(int16_t row, int16_t col, int16_t height, int16_t width, int16_t effect) {
    std::vector<Box> boxes;
    // Repeated presentations of an unchanged box are dropped, so an extra timer tick does not add
    // a step.
    m.OnPresent([&] {
      if (boxes.empty() || boxes.back() != WindowBox()) boxes.push_back(WindowBox());
    });
    int16_t style = 1;
    screen::DrawFrame(row, col, height, width, kWindowAttr, style, 0, effect, 0);
    // The callback holds a reference to the local vector and must be detached before this function
    // returns.
    m.OnPresent(nullptr);
    // No pause follows the final step, so its box is read straight from the screen. The comparison
    // avoids a duplicate if it was presented after all.
    if (boxes.empty() || boxes.back() != WindowBox()) boxes.push_back(WindowBox());
    return boxes;
  }

  std::set<std::pair<int, int>> CellsIn(uint8_t attr) const {
    std::set<std::pair<int, int>> cells;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (m.AttrAt(r, c) == attr) cells.insert({r, c});
    return cells;
  }

  std::vector<uint8_t> Row(int row, int from, int count) const {
    std::vector<uint8_t> chars;
    for (int c = from; c < from + count; ++c) chars.push_back(m.CharAt(row, c));
    return chars;
  }
};

TEST_F(DrawingTest, EffectsGrowThroughTheirSteps) {
  // Each step adds one row above and below and four columns on each side. The last step is clipped
  // to the window: width goes from 32 to 38 rather than 40.
  std::vector<Box> explode = {{9, 25, 3, 8}, {8, 21, 5, 16}, {7, 17, 7, 24}, {6, 13, 9, 32}, {5, 10, 11, 38}};
  std::vector<Box> fromTop, fromTopLeft, fromTopRight, fromBottom, fromBottomLeft, fromBottomRight, fromLeft,
      fromRight;
  // Vertical growth takes one step per row, 11 in all, and the width reaches 38 at step 10. The
  // window ends at row 15 and column 47, so boxes anchored there start at 16 - k and 48 - w.
  for (int k = 1; k <= 11; ++k) {
    const int w = std::min(4 * k, 38);
    fromTop.push_back({5, 10, k, 38});
    fromTopLeft.push_back({5, 10, k, w});
    fromTopRight.push_back({5, 48 - w, k, w});
    fromBottom.push_back({16 - k, 10, k, 38});
    fromBottomLeft.push_back({16 - k, 10, k, w});
    fromBottomRight.push_back({16 - k, 48 - w, k, w});
  }
  // Sideways growth shows the full height from the start and ends when the width is covered: 38
  // columns at 4 per step take 10 steps.
  for (int k = 1; k <= 10; ++k) {
    fromLeft.push_back({5, 10, 11, std::min(4 * k, 38)});
    fromRight.push_back({5, 48 - std::min(4 * k, 38), 11, std::min(4 * k, 38)});
  }
  // Effects 12 and -1 behave like effect 1, while 0 draws the whole window in one step.
  const std::vector<std::pair<int16_t, std::vector<Box>>> cases = {
      {1, explode},        {12, explode},     {-1, explode},        {3, fromTop},
      {2, fromTopLeft},    {4, fromTopRight}, {5, fromLeft},        {6, fromRight},
      {7, fromBottomLeft}, {8, fromBottom},   {9, fromBottomRight}, {0, {{5, 10, 11, 38}}},
  };
  for (const auto& [effect, expected] : cases) {
    SetUp();
    EXPECT_EQ(Steps(5, 10, 11, 38, effect), expected) << "effect " << effect;
  }
}

// The sides move by width div height + 1 columns per step, at most 4.
TEST_F(DrawingTest, StepWidthFollowsTheWidthToHeightRatio) {
  struct WidthCase {
    int16_t height, width;
    int step;
  };
  // Integer division gives 5 / 20 + 1 = 1, 12 / 10 + 1 = 2 and 9 / 4 + 1 = 3; 40 / 2 + 1 = 21 is
  // capped at 4.
  for (const WidthCase& c :
       {WidthCase{20, 5, 1}, WidthCase{10, 12, 2}, WidthCase{4, 9, 3}, WidthCase{2, 40, 4}}) {
    SetUp();
    std::vector<Box> expected;
    // The loop goes on while the previous steps leave columns uncovered. Width 9 at step 3 gives
    // boxes 3, 6 and 9 wide.
    for (int k = 1; (k - 1) * c.step < c.width; ++k)
      expected.push_back({3, 10, c.height, std::min(k * c.step, int{c.width})});
    EXPECT_EQ(Steps(3, 10, c.height, c.width, 5), expected) << c.height << " x " << c.width;
  }
}

TEST_F(DrawingTest, StepCountsOfSmallAndWholeScreenWindows) {
  EXPECT_EQ(Steps(12, 40, 1, 1, 1), (std::vector<Box>{{12, 40, 1, 1}}));
  SetUp();
  const std::vector<Box> whole = Steps(1, 1, 25, 80, 1);
  // Heights run 3, 5, 7 up to 25, which makes 12 steps. The width is already 80 at step 10, so the
  // last two only add rows.
  EXPECT_EQ(whole.size(), 12u);
  EXPECT_EQ(whole.front(), (Box{12, 37, 3, 8}));
  EXPECT_EQ(whole.back(), (Box{1, 1, 25, 80}));
}

// A pause follows every step but the last: one step needs none, five steps need four.
TEST_F(DrawingTest, PausesOnlyBetweenSteps) {
  int16_t style = 1;
  auto clocksFor = [&](int16_t height, int16_t effect) {
    const uint64_t start = m.Pc().Clock();
    screen::DrawFrame(5, 10, height, 38, kWindowAttr, style, 0, effect, 0);
    return m.Pc().Clock() - start;
  };
  EXPECT_EQ(clocksFor(11, 0), 0u);
  // Two rows grown from the top take two steps and so one pause, which serves as the unit for the
  // counts below.
  const uint64_t onePause = clocksFor(2, 3);
  EXPECT_GT(onePause, 0u);
  EXPECT_EQ(clocksFor(11, 1), 4 * onePause);
  EXPECT_EQ(clocksFor(11, 3), 10 * onePause);
}

TEST_F(DrawingTest, RetraceFlagDrawsTheSameWithoutPauses) {
  int16_t style = 2;
  const uint64_t start = m.Pc().Clock();
  const uint64_t frames = m.Frames();
  // The last argument is the retrace flag. Effect 1 would otherwise pause four times here, yet
  // neither clock nor frame count may move.
  screen::DrawFrame(5, 10, 11, 38, kWindowAttr, style, 2, 1, 1);
  EXPECT_EQ(m.Frames(), frames);
  EXPECT_EQ(m.Pc().Clock(), start);
  EXPECT_EQ(WindowBox(), (Box{5, 10, 11, 38}));
  EXPECT_EQ(m.CharAt(5, 10), 0xC9);
  EXPECT_EQ(CellsIn(0x88).size(), 11u + 38u - 1u);  // the strips share their corner cell

  screen::DrawFrame(5, 10, 11, 38, kWindowAttr, style, 2, 1, 0);
  // This is a lower bound because a timer tick during a pause can present an additional frame. The
  // old frame count still serves as the base, since the flagged drawing added none.
  EXPECT_GE(m.Frames(), frames + 4);
  EXPECT_GT(m.Pc().Clock(), start);
}

// One vertical character serves both sides, but top and bottom are separate because styles 9 and
// 10 use different ones.
struct StyleCase {
  int16_t style;
  uint8_t topLeft, topRight, bottomLeft, bottomRight, vertical, top, bottom;
};

TEST_F(DrawingTest, FrameStylesUseTheirCharacters) {
  // Style 17 is blank here only because SetUp resets the frame characters before each case; a
  // custom style would change it.
  const StyleCase cases[] = {
      {0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4, 0xC4},
      {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xCD},  {3, 0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4, 0xC4},
      {4, 0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD, 0xCD},  {5, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0},
      {6, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},  {7, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
      {8, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},  {9, 0xDF, 0xDF, 0x20, 0x20, 0x20, 0xDF, 0x20},
      {10, 0xDF, 0xDF, 0xDC, 0xDC, 0x20, 0xDF, 0xDC}, {11, 0xC4, 0xC4, 0xC4, 0xC4, 0x20, 0xC4, 0xC4},
      {12, 0xCD, 0xCD, 0xCD, 0xCD, 0x20, 0xCD, 0xCD}, {13, 0xB3, 0xB3, 0xB3, 0xB3, 0xB3, 0x20, 0x20},
      {14, 0xBA, 0xBA, 0xBA, 0xBA, 0xBA, 0x20, 0x20}, {15, 0x11, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4, 0xC4},
      {16, 0x11, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xCD}, {17, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
  };
  for (const auto& c : cases) {
    SetUp();
    int16_t style = c.style;
    screen::DrawFrame(3, 4, 4, 6, kWindowAttr, style, 0, 0, 0);
    const std::vector<uint8_t> top = {c.topLeft, c.top, c.top, c.top, c.top, c.topRight};
    const std::vector<uint8_t> middle = {c.vertical, ' ', ' ', ' ', ' ', c.vertical};
    const std::vector<uint8_t> bottom = {c.bottomLeft, c.bottom, c.bottom, c.bottom, c.bottom, c.bottomRight};
    EXPECT_EQ(Row(3, 4, 6), top) << "style " << c.style;
    EXPECT_EQ(Row(4, 4, 6), middle) << "style " << c.style;
    EXPECT_EQ(Row(5, 4, 6), middle) << "style " << c.style;
    EXPECT_EQ(Row(6, 4, 6), bottom) << "style " << c.style;
    EXPECT_EQ(CellsIn(kWindowAttr).size(), 24u) << "style " << c.style;
    // The style is passed by reference and may be rewritten, so built-in numbers are checked to
    // come back unchanged.
    EXPECT_EQ(style, c.style);
  }
}

TEST_F(DrawingTest, DoubleFrameOnASmallWindowAndDegenerateBoxes) {
  int16_t style = 2;
  screen::DrawFrame(1, 1, 3, 5, kWindowAttr, style, 0, 1, 0);
  EXPECT_EQ(Row(1, 1, 5), (std::vector<uint8_t>{0xC9, 0xCD, 0xCD, 0xCD, 0xBB}));
  EXPECT_EQ(Row(2, 1, 5), (std::vector<uint8_t>{0xBA, 0x20, 0x20, 0x20, 0xBA}));
  EXPECT_EQ(Row(3, 1, 5), (std::vector<uint8_t>{0xC8, 0xCD, 0xCD, 0xCD, 0xBC}));
  // One row high: the bottom edge and corners win. One column wide: the right-hand corners win.
  screen::DrawBorder(10, 1, 1, 5, kWindowAttr, style, 0);
  EXPECT_EQ(Row(10, 1, 5), (std::vector<uint8_t>{0xC8, 0xCD, 0xCD, 0xCD, 0xBC}));
  screen::DrawBorder(12, 20, 3, 1, kWindowAttr, style, 0);
  EXPECT_EQ(m.CharAt(12, 20), 0xBB);
  EXPECT_EQ(m.CharAt(13, 20), 0xBA);
  EXPECT_EQ(m.CharAt(14, 20), 0xBC);
}

TEST_F(DrawingTest, CustomStyleSetsTheCharacterForLaterWindows) {
  // The character is the style minus 256: 475 - 256 = 219 = 0xDB. The call stores it and rewrites
  // the caller's variable to 17, the number that selects the stored character from then on.
  int16_t style = 475;  // 1DBh: full block
  screen::DrawFrame(2, 2, 4, 6, kWindowAttr, style, 0, 1, 0);
  EXPECT_EQ(style, 17);
  EXPECT_EQ(Row(2, 2, 6), std::vector<uint8_t>(6, 0xDB));
  EXPECT_EQ(m.CharAt(3, 2), 0xDB);
  EXPECT_EQ(m.CharAt(3, 3), ' ');
  EXPECT_EQ(Row(5, 2, 6), std::vector<uint8_t>(6, 0xDB));
  int16_t again = 17;
  // Passing 17 directly reuses the block stored by the previous window.
  screen::DrawFrame(10, 10, 3, 3, kWindowAttr, again, 0, 0, 0);
  EXPECT_EQ(Row(10, 10, 3), std::vector<uint8_t>(3, 0xDB));
  EXPECT_EQ(again, 17);
  // 256 is the first custom style: character 00h; 255 is a style without table entry (blanks).
  int16_t first = 256;
  screen::DrawBorder(15, 10, 3, 3, kWindowAttr, first, 0);
  EXPECT_EQ(first, 17);
  EXPECT_EQ(Row(15, 10, 3), std::vector<uint8_t>(3, 0x00));
  int16_t below = 255;
  screen::DrawBorder(20, 10, 3, 3, kWindowAttr, below, 0);
  EXPECT_EQ(below, 255);
  EXPECT_EQ(Row(20, 10, 3), std::vector<uint8_t>(3, ' '));
}

TEST_F(DrawingTest, ShadowStripsInAttribute88) {
  // Both strips are offset by one cell from the window and keep its length: 11 rows down and 38
  // columns across. Shadow 1 covers column 9, rows 6 to 16, and row 16, columns 9 to 46.
  struct ShadowCase {
    int16_t shadow;
    int column, rowFrom;  // vertical strip
    int row, columnFrom;  // horizontal strip
  };
  // Window at (5, 10), 11 x 38: rows 5-15, columns 10-47.
  const ShadowCase cases[] = {{1, 9, 6, 16, 9}, {2, 48, 6, 16, 11}, {3, 9, 4, 4, 9}, {4, 48, 4, 4, 11}};
  for (const auto& c : cases) {
    SetUp();
    int16_t style = 1;
    screen::DrawFrame(5, 10, 11, 38, kWindowAttr, style, c.shadow, 1, 0);
    std::set<std::pair<int, int>> expected;
    for (int r = c.rowFrom; r < c.rowFrom + 11; ++r) expected.insert({r, c.column});
    for (int col = c.columnFrom; col < c.columnFrom + 38; ++col) expected.insert({c.row, col});
    EXPECT_EQ(CellsIn(0x88), expected) << "shadow " << c.shadow;
    EXPECT_EQ(m.CharAt(c.row, c.columnFrom), ' ');
    EXPECT_EQ(WindowBox(), (Box{5, 10, 11, 38}));
    EXPECT_EQ(CellsIn(kWindowAttr).size(), 11u * 38u);
  }
  SetUp();
  int16_t style = 1;
  // Shadow numbers outside 1 to 4, here 5 and -1, draw nothing.
  screen::DrawFrame(5, 10, 11, 38, kWindowAttr, style, 5, 1, 0);
  screen::DrawShadow(5, 10, 11, 38, -1, 0);
  EXPECT_TRUE(CellsIn(0x88).empty());
}

TEST_F(DrawingTest, NoSizeOrUnknownStyleStaysHarmless) {
  // A zero or negative size in either direction suppresses the window and its shadow alike, down
  // to the smallest 16-bit value.
  for (auto [height, width] : {std::pair<int16_t, int16_t>{0, 10}, {5, 0}, {-3, -3}, {-32768, 5}}) {
    int16_t style = 1;
    screen::DrawFrame(5, 5, height, width, kWindowAttr, style, 2, 1, 0);
  }
  EXPECT_TRUE(CellsIn(kWindowAttr).empty());
  EXPECT_TRUE(CellsIn(0x88).empty());
  // Styles without a table entry still colour the whole window but give it a blank frame, and the
  // number is not rewritten. 255 is the last value before the custom range.
  for (int16_t unknown : {18, 255, -1, -32768}) {
    SetUp();
    int16_t style = unknown;
    screen::DrawFrame(5, 5, 4, 6, kWindowAttr, style, 0, 1, 0);
    EXPECT_EQ(style, unknown);
    EXPECT_EQ(WindowBox(), (Box{5, 5, 4, 6}));
    EXPECT_EQ(CellsIn(kWindowAttr).size(), 24u);
    for (int r = 5; r < 9; ++r) EXPECT_EQ(Row(r, 5, 6), std::vector<uint8_t>(6, ' ')) << unknown;
  }
}

}  // namespace
