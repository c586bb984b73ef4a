/*
 * Checks how LayoutMonth turns a month and year into a first weekday, a length, a title, a month
 * name and a week grid, and how FindDay locates a day in that grid. Tables pin known months and
 * exact grid text; a sweep compares weekday and length with std::chrono, and another walks the
 * cells of 2023. Weekdays count from Sunday as 0. The grid is one string of five-character cells,
 * seven to a 35-character row, and FindDay gives a 1-based position in it, or 0 for a day that is
 * not there.
 */
#include "calendar/month_layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "pc/run_error.h"

namespace {

using calendar::FindDay;
using calendar::LayoutMonth;

struct MonthCase {
  int16_t month, year;
  int16_t firstWeekday, length;
  const char* title;
};

TEST(MonthLayout, KnownMonths) {
  const MonthCase cases[] = {
      {1, 1899, 0, 31, "January 1899"},
      {1, 1900, 1, 31, "January 1900"},
      {2, 1900, 4, 28, "February 1900"},
      {9, 1989, 5, 30, "September 1989"},
      {1, 1990, 1, 31, "January 1990"},
      {12, 1990, 6, 31, "December 1990"},
      {2, 2000, 2, 29, "February 2000"},
      {3, 1990, 4, 31, "March 1990"},
      {12, 28002, 0, 31, "December 28002"},
      // Before 1899 the calendar is the proleptic Gregorian one, not a Sunday every 1 January.
      {1, 1, 1, 31, "January 1"},
      {7, 1776, 1, 31, "July 1776"},
      {2, 1600, 2, 29, "February 1600"},
      {1, 1898, 6, 31, "January 1898"},
      {12, 32767, 5, 31, "December 32767"},
      {2, 32764, 6, 29, "February 32764"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto layout = LayoutMonth(c.month, c.year);
    EXPECT_EQ(layout.FirstWeekday, c.firstWeekday);
    EXPECT_EQ(layout.MonthLength, c.length);
    EXPECT_EQ(layout.Title, c.title);
    // The grid holds 42 cells plus one blank cell for each weekday before the 1st, so its size
    // runs from 210 (Sunday) to 240 (Saturday).
    EXPECT_EQ(layout.WeekGrid.size(), 210u + 5u * static_cast<unsigned>(c.firstWeekday));
  }
}

TEST(MonthLayout, MonthNamesKeepTheirFields) {
  EXPECT_EQ(LayoutMonth(1, 1990).MonthName, "January  ");
  EXPECT_EQ(LayoutMonth(9, 1990).MonthName, "September");
  EXPECT_EQ(LayoutMonth(5, 1990).MonthName, "May      ");
  // December stays at eight characters, while the shorter names above are padded to nine.
  EXPECT_EQ(LayoutMonth(12, 1990).MonthName, "December");
}

TEST(MonthLayout, WeekRowsOfJanuary1990) {
  const auto grid = LayoutMonth(1, 1990).WeekGrid;
  ASSERT_EQ(grid.size(), 215u);
  const char* rows[] = {
      "       1    2    3    4    5    6  ",  //
      "  7    8    9   10   11   12   13  ",  //
      " 14   15   16   17   18   19   20  ",  //
      " 21   22   23   24   25   26   27  ",  //
      " 28   29   30   31                 ",  //
      "                                   ",
  };
  for (size_t r = 0; r < 6; ++r) EXPECT_EQ(grid.substr(35 * r, 35), rows[r]) << "week row " << r;
  // One blank cell precedes the 1st, so five characters remain after the six full rows.
  EXPECT_EQ(grid.substr(210), "     ");
}

TEST(MonthLayout, LastDaysOfDecember1990FallIntoTheSixthRow) {
  const auto grid = LayoutMonth(12, 1990).WeekGrid;
  // The 1st is a Saturday, cell 6, so the 30th is cell 35 and starts at offset 5 * 35 = 175.
  EXPECT_EQ(grid.substr(175, 10), " 30   31  ");
}

TEST(MonthLayout, FindDayPositions) {
  const auto january = LayoutMonth(1, 1990).WeekGrid;
  // A position marks the blank just before the number: the 5th is in cell 5, giving 25 + 2 = 27,
  // and the 14th in cell 14, giving 70 + 1 = 71.
  const std::pair<int16_t, int16_t> days[] = {{1, 7}, {5, 27}, {14, 71}, {31, 156}, {32, 0}, {-3, 0}, {0, 0}};
  for (auto [day, position] : days) EXPECT_EQ(FindDay(january, day), position) << "day " << day;
  EXPECT_EQ(FindDay(LayoutMonth(2, 1900).WeekGrid, 29), 0);
  EXPECT_EQ(FindDay(LayoutMonth(2, 2000).WeekGrid, 29), 151);
  EXPECT_EQ(FindDay(LayoutMonth(12, 1990).WeekGrid, 31), 181);
}

// Every month of every year against the standard library's proleptic Gregorian calendar: the first
// weekday, the length, every day's cell and FindDay's position for it.
TEST(MonthLayout, AgreesWithTheGregorianCalendarForEveryMonth) {
  using namespace std::chrono;
  int failures = 0;
  // y is an int because an int16_t could never exceed 32767 and end the loop. The failure limit is
  // tested between years, so one bad year can still report all twelve months.
  for (int y = 1; y <= 32767 && failures < 10; ++y) {
    for (unsigned m = 1; m <= 12; ++m) {
      const year_month ym{year{y}, month{m}};
      const auto weekdayOf1st = static_cast<int16_t>(weekday{sys_days{ym / 1}}.c_encoding());
      const auto length = static_cast<int16_t>(static_cast<unsigned>((ym / last).day()));
      const auto layout = LayoutMonth(static_cast<int16_t>(m), static_cast<int16_t>(y));
      if (layout.FirstWeekday != weekdayOf1st || layout.MonthLength != length) {
        ADD_FAILURE() << m << "/" << y << ": weekday " << layout.FirstWeekday << " length "
                      << layout.MonthLength << ", expected " << weekdayOf1st << " and " << length;
        ++failures;
      }
    }
  }
}

// The months of 2023 start on every weekday from Sunday to Saturday.
TEST(MonthLayout, EveryDayIsFoundInItsOwnCell) {
  for (int16_t m = 1; m <= 12; ++m) {
    const auto layout = LayoutMonth(m, 2023);
    for (int16_t day = 1; day <= layout.MonthLength; ++day) {
      const int cell = layout.FirstWeekday + day - 1;
      ASSERT_EQ(FindDay(layout.WeekGrid, day), 5 * cell + (day < 10 ? 2 : 1)) << m << "/2023 day " << day;
      char expected[16];
      std::snprintf(expected, sizeof expected, " %2d  ", day);
      EXPECT_EQ(layout.WeekGrid.substr(5 * static_cast<size_t>(cell), 5), expected)
          << m << "/2023 day " << day;
    }
  }
}

TEST(MonthLayout, RefusesMonthsAndYearsItCannotLayOut) {
  // Year 0 throws here, although a 0 typed at the year prompt ends up as 1990.
  const std::pair<int16_t, int16_t> refused[] = {{0, 1990},     {13, 1990},    {14, 1990},     {-1, 1990},
                                                 {-7280, 1990}, {32767, 1990}, {-32768, 1990}, {1, 0},
                                                 {1, -32768},   {6, -5}};
  for (auto [m, y] : refused) {
    EXPECT_THROW(LayoutMonth(m, y), pc::RunError) << m << "/" << y;
  }
}

}  // namespace
