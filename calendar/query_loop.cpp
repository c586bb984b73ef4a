#include "calendar/query_loop.h"

#include "calendar/month_window.h"
#include "console/console.h"
#include "console/input_number.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "console/tones.h"
#include "platform/pc/machine.h"
#include "screen/color_fill.h"
#include "windows/credits.h"
#include "windows/labels.h"
#include "windows/open_window.h"
#include "windows/remove_window.h"
#include "windows/window_table.h"

namespace calendar {

namespace {

// The prompt window at the top right: asked for at column 61, placed at column 49 by OpenWindow.
constexpr int16_t kPromptRow = 6, kPromptCol = 61, kPromptHeight = 5, kPromptWidth = 31;
// Each prompt's place: column 50 of the prompt window's inside rows 7, 8 and 9.
constexpr int16_t kPromptTextCol = 50;
constexpr int16_t kMonthRow = 7, kDayRow = 8, kYearRow = 9;

void OpenPromptWindow() {
  int16_t fore = 11, back = 1;  // light cyan on blue
  const int16_t attr = screen::ColorAttr(fore, back);
  int16_t frame = 2;         // double line
  const int16_t shadow = 1;  // below left
  const int16_t effect = 1;  // explode from the centre
  windows::OpenWindow(kPromptRow, kPromptCol, kPromptHeight, kPromptWidth, attr, frame, shadow, effect);
}

// Asks at the prompt's own place until the answer lies in [low, high]. A refused answer rings the
// bell, is wiped from the window and the accepted range is named on the window's bottom frame, so
// that nothing the calendar cannot show ever reaches the month window.
int16_t Ask(int16_t row, std::string_view prompt, int16_t low, int16_t high, std::string_view hint,
            bool zeroIsDefaultYear) {
  const int16_t windowRow = static_cast<int16_t>(row - windows::WindowTable.At(windows::WindowCount).TopRow);
  const int16_t inside = static_cast<int16_t>(windows::WindowTable.At(windows::WindowCount).Width - 2);
  for (;;) {
    console::Locate(row, kPromptTextCol);
    int16_t answer = 0;
    console::InputNumber(prompt, answer);
    // An empty year answer is 0: the year the program was made for.
    if (zeroIsDefaultYear && answer == 0) answer = 1990;
    if (answer >= low && answer <= high) return answer;
    console::Beep();
    windows::WindowPrint(windowRow, 1, console::Blanks(inside));
    windows::WindowLabel(windows::kLabelBottomCentre, hint);
  }
}

// One query: prompt window, three answers, the month window with the day blinking and the key
// prompt on its bottom frame.
void ShowQuery() {
  windows::SoundEffect = 0;
  OpenPromptWindow();
  console::SetColor(14, 1);  // yellow on blue
  const int16_t month = Ask(kMonthRow, kMonthPrompt, 1, 12, kMonthHint, false);
  // Every day is taken: one the month does not have just blinks nothing.
  console::Locate(kDayRow, kPromptTextCol);
  int16_t day = 0;
  console::InputNumber(kDayPrompt, day);
  const int16_t year = Ask(kYearRow, kYearPrompt, 1, 32767, kYearHint, true);

  windows::SoundEffect = 3;  // the rising tone sweep
  int16_t attribute = 0x1E;  // yellow on blue
  int16_t frame = 2;         // double line
  const int16_t shadow = 2;  // below right
  const int16_t effect = 1;  // explode from the centre
  DrawMonth(13, 40, month, day, year, attribute, frame, shadow, effect);
  windows::SoundEffect = 0;
  windows::WindowLabel(windows::kLabelBottomCentre, kKeyPrompt);
}

// Waits for ENTER (true) or ESC (false); every other key is taken and ignored. An empty poll
// yields to the machine until something happens, so the wait costs nothing.
bool WaitEnterOrEsc() {
  const console::Text enter = console::CharText(13);
  const console::Text esc = console::CharText(27);
  for (;;) {
    const console::Text key = console::PollKeyOrLineEnd();
    if (console::TextEquals(key, enter)) return true;
    if (console::TextEquals(key, esc)) return false;
    if (key.empty()) platform::Idle();
  }
}

}  // namespace

bool QueryPass() {
  ShowQuery();
  if (!WaitEnterOrEsc()) return false;
  windows::RemoveWindow();  // the month window
  windows::RemoveWindow();  // the prompt window
  return true;
}

void QueryLoop() {
  while (QueryPass()) {
  }
  ExitSequence();
}

void ExitSequence() {
  windows::SoundEffect = 0;
  while (windows::WindowCount != 0) windows::RemoveWindow();
  // The console colour is still the prompts' yellow on blue: the whole screen turns blue.
  console::ClearScreen();
  windows::ShowCredits(8, 19);
  console::PauseSeconds(3);
  console::EndProgram();
}

}  // namespace calendar
