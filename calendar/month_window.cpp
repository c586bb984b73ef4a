#include "calendar/month_window.h"

#include "calendar/month_layout.h"
#include "console/text.h"
#include "screen/text_output.h"
#include "screen/wrap16.h"
#include "windows/labels.h"
#include "windows/open_window.h"
#include "windows/window_table.h"

namespace calendar {

namespace {

using screen::Wrap16;

constexpr int16_t kHeight = 11;
constexpr int16_t kWidth = 38;
constexpr int16_t kBlinkBit = 128;
constexpr int16_t kWeekRowLength = 35;
constexpr int16_t kShownRowLength = 34;  // the last cell's two trailing blanks would touch the frame
constexpr int16_t kWeekRows = 6;

// Window rows and columns of the contents, from the top frame row and the left frame column.
constexpr int16_t kHeaderRow = 2;
constexpr int16_t kFirstWeekRow = 4;
constexpr int16_t kTextCol = 2;

constexpr const char* kWeekdayHeader = "Sun  Mon  Tue  Wed  Thu  Fri  Sat ";

}  // namespace

void DrawMonth(int16_t row, int16_t col, int16_t month, int16_t day, int16_t year, int16_t& attribute,
               int16_t& frameStyle, int16_t shadow, int16_t effect) {
  // Only the chosen day may blink, so the window's own colours lose the blink bit.
  if (attribute > 127) attribute = static_cast<int16_t>(attribute - kBlinkBit);

  const MonthLayout layout = LayoutMonth(month, year);
  windows::OpenWindow(row, col, kHeight, kWidth, attribute, frameStyle, shadow, effect);
  windows::WindowLabel(windows::kLabelTopCentre, console::Concat(console::Concat("[ ", layout.Title), " ]"));

  // The window may have been moved onto the screen: place everything from where it landed.
  const windows::WindowRecord& w = windows::Shared().WindowTable.At(windows::Shared().WindowCount);
  const int16_t top = w.TopRow, left = w.LeftCol, attr = w.Attr;

  screen::PutText(Wrap16(top + kHeaderRow), Wrap16(left + kTextCol), attr, kWeekdayHeader,
                  windows::Shared().SnowCheck);
  for (int16_t r = 0; r < kWeekRows; ++r) {
    screen::PutText(
        Wrap16(top + kFirstWeekRow + r), Wrap16(left + kTextCol), attr,
        console::Substring(layout.WeekGrid, static_cast<int16_t>(kWeekRowLength * r + 1), kShownRowLength),
        windows::Shared().SnowCheck);
  }

  // FindDay gives 0 for day 0 and for a day the month does not have: nothing blinks then.
  const int16_t p = FindDay(layout.WeekGrid, day);
  if (p != 0) {
    // The number text begins with the blank before the digits: exactly the characters found.
    screen::PutText(Wrap16(top + kFirstWeekRow + p / kWeekRowLength), Wrap16(left + 1 + p % kWeekRowLength),
                    Wrap16(attr + kBlinkBit), console::NumberText(day), windows::Shared().SnowCheck);
  }
}

void DrawMonth(int16_t row, int16_t col, int16_t month, int16_t day, int16_t year, int16_t& attribute,
               screen::FrameStyle frame, screen::Shadow shadow, screen::Opening effect) {
  int16_t style = screen::Code(frame);
  DrawMonth(row, col, month, day, year, attribute, style, screen::Code(shadow), screen::Code(effect));
}

}  // namespace calendar
