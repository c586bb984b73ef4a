// The opening screen: twelve month windows fanned out over the start-up bands, and the title window.
#include "calendar/cascade.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "calendar/startup.h"
#include "console/console.h"
#include "pc/headless.h"
#include "screen/window_drawing.h"
#include "tests/windows/window_fixture.h"
#include "windows/window_table.h"

namespace {

class CascadeTest : public WindowFixture {};

struct Month {
  const char* label;
  int labelCol;
  uint8_t attr;
};

// Month m's window stands at row and column m + 1; each label is centred on its top frame row.
constexpr Month kMonths[12] = {
    {"[ January 1990 ]", 13, 0x1E}, {"[ February 1990 ]", 14, 0x1F}, {"[ March 1990 ]", 16, 0x20},
    {"[ April 1990 ]", 17, 0x21},   {"[ May 1990 ]", 19, 0x24},      {"[ June 1990 ]", 20, 0x25},
    {"[ July 1990 ]", 20, 0x26},    {"[ August 1990 ]", 20, 0x2F},   {"[ September 1990 ]", 20, 0x4E},
    {"[ October 1990 ]", 22, 0x2E}, {"[ November 1990 ]", 22, 0x2B}, {"[ December 1990 ]", 24, 0x3F},
};

TEST_F(CascadeTest, TwelveMonthsInAStaircaseAndTheTitleWindow) {
  const int16_t year = calendar::StartupScreen();
  ASSERT_EQ(year, 1990);
  calendar::OpeningScreen(year);

  ASSERT_EQ(windows::Shared().WindowCount, 13);
  for (int i = 0; i < 12; ++i) {
    const int at = i + 2;
    SCOPED_TRACE(kMonths[i].label);
    const windows::WindowRecord& w = windows::Shared().WindowTable.At(i + 1);
    EXPECT_EQ(w.TopRow, at);
    EXPECT_EQ(w.LeftCol, at);
    EXPECT_EQ(w.Attr, kMonths[i].attr);
    EXPECT_EQ(w.Shadow, 2);
    // Every top frame row stays in sight: its corner, and its label in the month's colours.
    EXPECT_EQ(m.CharAt(at, at), 0xC9);
    const std::string label = kMonths[i].label;
    EXPECT_EQ(m.Chars(at, kMonths[i].labelCol, static_cast<int>(label.size())), label);
    EXPECT_EQ(m.AttrAt(at, kMonths[i].labelCol), kMonths[i].attr);
    EXPECT_EQ(m.CharAt(at, kMonths[i].labelCol - 1), 0xCD);
  }

  // December in front: rows 13 to 23, columns 13 to 50, its shadow to the right and below.
  EXPECT_EQ(m.CharAt(23, 13), 0xC8);
  EXPECT_EQ(m.CharAt(23, 50), 0xBC);
  EXPECT_EQ(m.Chars(15, 15, 34), "Sun  Mon  Tue  Wed  Thu  Fri  Sat ");
  EXPECT_EQ(m.Pc().Cell(13 * 80 + 50), 0x8820);  // row 14, column 51
  EXPECT_EQ(m.Pc().Cell(23 * 80 + 50), 0x8820);  // row 24, column 51
  EXPECT_EQ(m.Pc().Cell(23 * 80 + 12), 0x05B2) << "the bottom band left of the shadow";

  // The title window, moved from column 61 to 49, with the title line inside.
  const windows::WindowRecord& t = windows::Shared().WindowTable.At(13);
  EXPECT_EQ(t.TopRow, 2);
  EXPECT_EQ(t.LeftCol, 49);
  EXPECT_EQ(t.Height, 3);
  EXPECT_EQ(t.Width, 31);
  EXPECT_EQ(t.Attr, 0x2F);
  EXPECT_EQ(t.Frame, 4);
  EXPECT_EQ(m.CharAt(2, 49), 0xD5);
  EXPECT_EQ(m.CharAt(2, 79), 0xB8);
  EXPECT_EQ(m.CharAt(3, 49), 0xB3);
  EXPECT_EQ(m.CharAt(4, 79), 0xBE);
  EXPECT_EQ(m.Chars(3, 50, 17), "  Tivrolan V1.0  ");
  for (int c = 52; c <= 64; ++c) EXPECT_EQ(m.AttrAt(3, c), 0x2E) << c;
  EXPECT_EQ(m.AttrAt(3, 51), 0x2F);
  EXPECT_EQ(m.Pc().Cell(4 * 80 + 47), 0x8820) << "shadow below left, row 5 column 48";
  EXPECT_EQ(console::State().CursorRow, 4);
  EXPECT_EQ(console::State().CursorCol, 1);
  EXPECT_EQ(console::State().TextAttr, 0x2E);

  // Silent, and nothing blinks.
  EXPECT_TRUE(m.Events(pc::Event::Kind::Channel2Load).empty());
  for (int i = 0; i < 2000; ++i) {
    const uint8_t a = static_cast<uint8_t>(m.Pc().Cell(i) >> 8);
    ASSERT_TRUE(a < 0x80 || a == 0x88) << "cell " << i;
  }
}

TEST_F(CascadeTest, ShowsTheYearItIsGiven) {
  windows::CreateWindowArrays();
  calendar::MonthCascade(2026);
  EXPECT_EQ(windows::Shared().WindowCount, 12);
  EXPECT_EQ(m.Chars(2, 13, 16), "[ January 2026 ]");
  EXPECT_EQ(m.Chars(13, 24, 17), "[ December 2026 ]");
}

}  // namespace
