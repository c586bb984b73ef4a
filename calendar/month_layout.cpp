#include "calendar/month_layout.h"

#include <string_view>

#include "console/bounded_array.h"
#include "console/text.h"
#include "pc/run_error.h"
#include "screen/wrap16.h"

namespace calendar {

namespace {

using console::Text;

// January first, two digits a month.
constexpr std::string_view kMonthLengths = "312831303130313130313031";
// Nine characters a month; December, the last, has no padding.
constexpr std::string_view kMonthNames =
    "January  February March    April    May      June     July     August   SeptemberOctober  November "
    "December";

using screen::Wrap16;

bool IsLeapYear(int32_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Leap years among the years 1..n (n >= 0).
int32_t LeapYearsThrough(int32_t n) {
  return n / 4 - n / 100 + n / 400;
}

// The weekday count for 1 January of `year` (>= 1): one day for every common year from 1899 up to
// the year before, two for every leap year (365 days are 52 weeks and a day). 1 January 1899 was
// a Sunday, so the count mod 7 is the weekday with 0 = Sunday. For 1899 to 28002 this is the
// 16-bit running count the calendar always kept (0 to 32767); it is counted in 32 bits and in
// closed form so that the years before 1899 come out negative (counted back from 1899) instead of
// all starting on a Sunday, and the years after 28002 do not overflow.
int32_t YearDayCount(int32_t year) {
  return (year - 1899) + LeapYearsThrough(year - 1) - LeapYearsThrough(1898);
}

}  // namespace

MonthLayout LayoutMonth(int16_t month, int16_t year) {
  // Years before the calendar's year 1 do not exist in it.
  if (year < 1) pc::RaiseError(pc::error::kIllegalFunctionCall);

  MonthLayout layout;
  console::BoundedArray<int16_t> monthLengths(0, 12);
  layout.WeekGrid = console::Blanks(210);
  int32_t dayCount = 0;

  // A month outside 1..12 stops here (no name field before January) or at the length table below,
  // with a run-time error: nothing is laid out for it.
  layout.MonthName = console::Substring(kMonthNames, Wrap16(9 * int32_t{month} - 8), 9);
  for (int16_t i = 1; i <= 12; ++i) {
    monthLengths.At(i) =
        console::RealToInt(console::ParseNumber(console::Substring(kMonthLengths, Wrap16(2 * i - 1), 2)));
  }

  dayCount += YearDayCount(year);
  const int16_t lastBefore = Wrap16(int32_t{month} - 1);
  for (int32_t i = 1; i <= lastBefore; ++i) dayCount += monthLengths.At(i);
  layout.MonthLength = monthLengths.At(month);
  if (IsLeapYear(year)) {
    if (month > 2) {
      ++dayCount;
    } else if (month == 2) {
      ++layout.MonthLength;
    }
  }
  // The count is negative before 1899: take the remainder that is never negative.
  layout.FirstWeekday = static_cast<int16_t>((dayCount % 7 + 7) % 7);

  layout.Title = console::Concat(console::TrimRight(layout.MonthName), console::NumberText(year));
  for (int16_t j = 1; j <= layout.MonthLength; ++j) {
    console::OverwriteText(layout.WeekGrid, Wrap16(5 * j - 3), 2,
                           console::RightPart(console::NumberText(j), 2));
  }
  layout.WeekGrid = console::Concat(console::Blanks(Wrap16(5 * layout.FirstWeekday)), layout.WeekGrid);
  return layout;
}

int16_t FindDay(const console::Text& weekGrid, int16_t day) {
  if (day == 0) return 0;
  return console::FindText(weekGrid, console::NumberText(day));
}

}  // namespace calendar
