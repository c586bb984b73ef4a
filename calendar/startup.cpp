#include "calendar/startup.h"

#include "console/console.h"
#include "pc/text_mode.h"
#include "screen/color_fill.h"
#include "screen/dos_date.h"
#include "windows/window_table.h"

namespace calendar {

namespace {

struct Band {
  int16_t row, column, height, width, attribute, character;
};

// Blue dark shade at the top, red medium shade in the middle, magenta dark shade at the bottom;
// each band overwrites the rows it shares with the one before.
constexpr Band kBands[] = {
    {1, 1, 6, pc::kColumns, 0x01, 178},
    {6, 1, 19, pc::kColumns, 0x04, 177},
    {21, 1, 5, pc::kColumns, 0x05, 178},
};

}  // namespace

int16_t StartupScreen() {
  windows::CreateWindowArrays();

  int16_t day = 0, month = 0, year = 0, weekday = 0;
  screen::GetDate(day, month, year, weekday);

  console::ClearScreen();
  const int16_t noRetrace = 0;  // the background is painted at full speed
  for (const Band& b : kBands)
    screen::FillBox(b.row, b.column, b.height, b.width, b.attribute, b.character, noRetrace);

  console::PauseSeconds(1);
  return year;
}

}  // namespace calendar
