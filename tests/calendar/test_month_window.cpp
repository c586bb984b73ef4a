// The month window: frame, label, header, week rows and the blinking day, placed from where the
// window finally landed.
#include "calendar/month_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/console.h"
#include "pc/headless.h"
#include "screen/window_drawing.h"
#include "tests/windows/window_fixture.h"
#include "windows/window_table.h"

namespace {

// Starts each test on a screen filled with character B1h in attribute 04h, so a cell the window
// never touched can be told from one it drew.
class MonthWindowTest : public WindowFixture {
 protected:
  // Tests also call this between table cases: the screen must be refilled and the window table
  // emptied, or the next case would count the previous window and its blinking cells.
  void SetUp() override {
    WindowFixture::SetUp();
    FillScreen(0x04B1);
  }

  // DrawMonth writes back to its attribute and frame arguments. Here they are local copies, so
  // tests that check the returned values call DrawMonth directly.
  void Draw(int16_t row, int16_t col, int16_t month, int16_t day, int16_t year, int16_t attr = 0x1E,
            int16_t shadow = 2) {
    int16_t frame = 2;
    calendar::DrawMonth(row, col, month, day, year, attr, frame, shadow, 1);
  }
  // Cells with the blink bit, the shadow's 88h aside.
  int Blinking() const {
    int n = 0;
    for (int i = 0; i < 2000; ++i) {
      const uint8_t a = static_cast<uint8_t>(m.Pc().Cell(i) >> 8);
      n += (a & 0x80) != 0 && a != 0x88;
    }
    return n;
  }
};

// The eleven rows of January 1990 (the 1st a Monday) as they should stand in the window.
std::string January1990Row(int r) {
  const std::string blank(36, ' ');
  if (r == 0) {
    std::string top = "\xC9" + std::string(36, '\xCD') + "\xBB";
    // The 16-character label is centred in the 38-character row: (38 - 16) / 2 = 11.
    return top.replace(11, 16, "[ January 1990 ]");
  }
  if (r == 10) return "\xC8" + std::string(36, '\xCD') + "\xBC";
  if (r == 2) return "\xBA Sun  Mon  Tue  Wed  Thu  Fri  Sat  \xBA";
  if (r < 4) return "\xBA" + blank + "\xBA";
  std::string week(35, ' ');
  for (int day = 1; day <= 31; ++day) {
    const int cell = 1 + day - 1;  // Sunday is cell 0 of the first week
    // Week rows begin at window row 4. The 14th is cell 14, so it belongs to row 4 + 14 / 7 = 6.
    if (cell / 7 != r - 4) continue;
    const size_t at = static_cast<size_t>(cell % 7 * 5 + 1);
    if (day >= 10) week[at] = static_cast<char>('0' + day / 10);
    week[at + 1] = static_cast<char>('0' + day % 10);
  }
  // The last of the 35 characters is dropped: frame, blank, 34 characters, blank and frame make up
  // the 38 columns.
  return "\xBA " + week.substr(0, 34) + " \xBA";
}

TEST_F(MonthWindowTest, January1990CellByCell) {
  int16_t attr = 0x9E;
  int16_t frame = 2;
  calendar::DrawMonth(13, 40, 1, 14, 1990, attr, frame, 2, 1);
  EXPECT_EQ(attr, 0x1E) << "the blink bit is cleared in the caller's variable";
  EXPECT_EQ(frame, 2);
  ASSERT_EQ(windows::Shared().WindowCount, 1);
  EXPECT_EQ(windows::Shared().WindowTable.At(1).TopRow, 13);
  EXPECT_EQ(windows::Shared().WindowTable.At(1).LeftCol, 40);
  EXPECT_EQ(windows::Shared().WindowTable.At(1).Attr, 0x1E);

  for (int r = 0; r < 11; ++r) {
    EXPECT_EQ(m.Chars(13 + r, 40, 38), January1990Row(r)) << "window row " << r;
    for (int c = 0; c < 38; ++c) {
      // The highlight includes the blank before the number, so a two-digit day takes three cells.
      const bool highlight = r == 6 && c >= 2 && c <= 4;  // " 14" on row 19, columns 42 to 44
      ASSERT_EQ(m.AttrAt(13 + r, 40 + c), highlight ? 0x9E : 0x1E) << 13 + r << "," << 40 + c;
    }
  }
  EXPECT_EQ(m.Chars(19, 42, 3), " 14");
  // The shadow below right, and nothing beyond it.
  for (int r = 14; r <= 24; ++r) EXPECT_EQ(m.Pc().Cell((r - 1) * 80 + 77), 0x8820) << r;
  // Cell indexes are (row - 1) * 80 + column - 1. The shadow lies one row down and one column
  // right of the window, so row 24 column 40 and row 13 column 79 must keep the background.
  for (int c = 41; c <= 78; ++c) EXPECT_EQ(m.Pc().Cell(23 * 80 + c - 1), 0x8820) << c;
  EXPECT_EQ(m.Pc().Cell(23 * 80 + 39), 0x04B1);
  EXPECT_EQ(m.Pc().Cell(12 * 80 + 78), 0x04B1);
}

TEST_F(MonthWindowTest, TheChosenDayBlinksWhereItStands) {
  struct Case {
    int16_t month, day, year;
    int row, col;
    const char* text;
  };
  // Week text starts four rows below and two columns right of the window's corner. Position 27
  // gives row 17 + 26 / 35 = 17 and column 42 + 26 % 35 = 68; position 181 gives row 17 + 180 / 35
  // = 22 and column 42 + 180 % 35 = 47.
  const Case cases[] = {
      {1, 5, 1990, 17, 68, " 5"},     // grid position 27
      {1, 1, 1990, 17, 48, " 1"},     // position 7
      {12, 31, 1990, 22, 47, " 31"},  // position 181, week row 5
      {2, 29, 2000, 21, 52, " 29"},   // position 151
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
    SetUp();
    Draw(13, 40, c.month, c.day, c.year);
    const int n = static_cast<int>(std::string(c.text).size());
    EXPECT_EQ(m.Chars(c.row, c.col, n), c.text);
    for (int i = 0; i < n; ++i) EXPECT_EQ(m.AttrAt(c.row, c.col + i), 0x9E);
    // An exact count also proves that no cell outside the day blinks.
    EXPECT_EQ(Blinking(), n);
  }
}

TEST_F(MonthWindowTest, DaysTheMonthDoesNotHaveBlinkNothing) {
  const int16_t cases[][3] = {{4, 31, 1990}, {2, 29, 1900}, {1, -3, 1990}, {1, 0, 1990}, {1, 32, 1990}};
  for (const auto& c : cases) {
    SetUp();
    Draw(13, 40, c[0], c[1], c[2]);
    EXPECT_EQ(windows::Shared().WindowCount, 1);
    EXPECT_EQ(m.CharAt(15, 42), 'S') << "the month is drawn";
    EXPECT_EQ(Blinking(), 0) << c[0] << "/" << c[1] << "/" << c[2];
  }
}

TEST_F(MonthWindowTest, TheCascadesFirstWindow) {
  int16_t attr = 0x1E, frame = 2;
  calendar::DrawMonth(2, 2, 1, 0, 1990, attr, frame, 2, 0);
  EXPECT_EQ(attr, 0x1E);
  // Column 13 is the window's column 2 plus the label offset of 11.
  EXPECT_EQ(m.Chars(2, 13, 16), "[ January 1990 ]");
  EXPECT_EQ(m.Chars(4, 4, 34), "Sun  Mon  Tue  Wed  Thu  Fri  Sat ");
  for (int r = 0; r < 6; ++r) EXPECT_EQ("\xBA " + m.Chars(6 + r, 4, 34) + " \xBA", January1990Row(4 + r));
  EXPECT_EQ(m.CharAt(12, 2), 0xC8);
  EXPECT_EQ(Blinking(), 0);
}

TEST_F(MonthWindowTest, AMovedWindowTakesItsContentsAlong) {
  // At 11 rows by 38 columns the window would run to row 30 and column 87. It lands at row 14,
  // column 42, which leaves row 25 and column 80 for the shadow.
  Draw(20, 50, 1, 14, 1990);  // ends on row 24 and column 79 instead
  EXPECT_EQ(windows::Shared().WindowTable.At(1).TopRow, 14);
  EXPECT_EQ(windows::Shared().WindowTable.At(1).LeftCol, 42);
  EXPECT_EQ(m.CharAt(14, 42), 0xC9);
  EXPECT_EQ(m.Chars(14, 53, 16), "[ January 1990 ]");
  EXPECT_EQ(m.Chars(16, 44, 34), "Sun  Mon  Tue  Wed  Thu  Fri  Sat ");
  // Found from the landed corner, not the requested one: row 14 + 4 + 2, column 42 + 2.
  EXPECT_EQ(m.Chars(20, 44, 3), " 14");
  EXPECT_EQ(m.AttrAt(20, 45), 0x9E);
}

TEST_F(MonthWindowTest, OnlyTheAttributeAndALargeFrameStyleComeBackChanged) {
  int16_t attr = -5, frame = 300;
  calendar::DrawMonth(2, 2, 3, 0, 1990, attr, frame, 0, 0);
  EXPECT_EQ(attr, -5) << "negative attributes are left alone";
  EXPECT_EQ(frame, 17);
  // The window table keeps the style as passed in, so the record and the caller's variable differ
  // after the call.
  EXPECT_EQ(windows::Shared().WindowTable.At(1).Frame, 300);
}

}  // namespace
