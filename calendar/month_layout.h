// The month layout (module CALANDER): everything a month window shows, worked out from the month
// number and the year alone, and where a day stands in the week grid. Neither writes to the screen.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace calendar {

struct MonthLayout {
  console::Text MonthName;   // the month's 9-character field of the names text (8 for December)
  console::Text Title;       // the name without trailing blanks, then the year's number text
  int16_t FirstWeekday = 0;  // weekday of the 1st: 0 = Sunday .. 6 = Saturday
  int16_t MonthLength = 0;   // 28..31
  // Five characters per day cell, seven cells per week row of 35; 210 + 5 * FirstWeekday long.
  console::Text WeekGrid;
};

// Lays out `month` (1..12) of `year` (1..32767) in the proleptic Gregorian calendar. Months outside
// 1..12 and years below 1 are not laid out: they raise a run-time error.
MonthLayout LayoutMonth(int16_t month, int16_t year);

// 1-based position in `weekGrid` of the number text of `day`, 0 when it is not there (day 0, a
// negative day, a day past the month's end).
int16_t FindDay(const console::Text& weekGrid, int16_t day);

}  // namespace calendar
