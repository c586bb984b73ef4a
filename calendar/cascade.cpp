#include "calendar/cascade.h"

#include "calendar/month_window.h"
#include "console/console.h"
#include "screen/color_fill.h"
#include "screen/window_drawing.h"
#include "windows/open_window.h"

namespace calendar {

namespace {

// January at the back to December in front.
constexpr int16_t kMonthAttr[12] = {0x1E, 0x1F, 0x20, 0x21, 0x24, 0x25, 0x26, 0x2F, 0x4E, 0x2E, 0x2B, 0x3F};

}  // namespace

void MonthCascade(int16_t year) {
  for (int16_t m = 1; m <= 12; ++m) {
    const int16_t place = static_cast<int16_t>(m + 1);
    int16_t attribute = kMonthAttr[m - 1];
    const int16_t noDay = 0;  // nothing blinks
    DrawMonth(place, place, m, noDay, year, attribute, screen::FrameStyle::Double, screen::Shadow::BelowRight,
              screen::Opening::AllAtOnce);
  }
}

void TitleWindow() {
  int16_t fore = 15, back = 2;
  const int16_t attr = screen::ColorAttr(fore, back);
  // Asked for at column 61, it is moved left onto the screen, to columns 49 to 79.
  windows::OpenWindow(2, 61, 3, 31, attr, screen::FrameStyle::DoubleTopBottom, screen::Shadow::BelowLeft,
                      screen::Opening::Down);
  console::Locate(3, 52);
  console::SetColor(14, 2);
  console::PrintLine("Tivrolan V1.0");
}

void OpeningScreen(int16_t year) {
  MonthCascade(year);
  TitleWindow();
}

}  // namespace calendar
