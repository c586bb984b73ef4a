#include "calendar/query_loop.h"

#include <cstdint>

#include "calendar/month_window.h"
#include "console/console.h"
#include "console/error_report.h"
#include "console/input_number.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "console/tones.h"
#include "pc/machine.h"
#include "screen/color_fill.h"
#include "screen/window_drawing.h"
#include "windows/credits.h"
#include "windows/labels.h"
#include "windows/open_window.h"
#include "windows/remove_window.h"
#include "windows/sound.h"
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
  windows::OpenWindow(kPromptRow, kPromptCol, kPromptHeight, kPromptWidth, attr, screen::FrameStyle::Double,
                      screen::Shadow::BelowLeft, screen::Opening::Explode);
}

// One of the three questions and what it takes.
struct Question {
  int16_t row;
  std::string_view prompt;
  int16_t low, high;  // the answers the calendar can show
  std::string_view rangeHint;
  bool zeroIsDefaultYear;
};

constexpr Question kMonthQuestion{kMonthRow, kMonthPrompt, 1, 12, kMonthHint, false};
// Every day is taken: one the month does not have just blinks nothing.
constexpr Question kDayQuestion{kDayRow, kDayPrompt, INT16_MIN, INT16_MAX, {}, false};
constexpr Question kYearQuestion{kYearRow, kYearPrompt, 1, 32767, kYearHint, true};

// The prompt window's frame as it was drawn, without a hint on it.
void RedrawPromptFrame() {
  const windows::WindowRecord& w = windows::Shared().WindowTable.At(windows::Shared().WindowCount);
  int16_t frame = w.Frame;
  screen::DrawBorder(w.TopRow, w.LeftCol, w.Height, w.Width, w.Attr, frame, windows::Shared().SnowCheck);
}

// An answer as the month window takes it, the way it would be typed: "1990", "-3".
console::Text AnswerText(int16_t value) {
  const console::Text text = console::NumberText(value);
  return value < 0 ? text : text.substr(1);
}

// Asks at the question's own place until the answer converts and lies in its range. The answer
// is typed in a field from the cell after "? " to the cell before the right frame, so neither it
// nor any message ever leaves the prompt window. A refused answer rings the bell, is wiped, and the
// reason (what did not convert, or the range taken) goes on the window's bottom frame until an
// answer is taken. The answer taken is shown as the month window uses it: an empty year as 1990.
int16_t Ask(const Question& q) {
  const windows::WindowRecord& w = windows::Shared().WindowTable.At(windows::Shared().WindowCount);
  const int16_t windowRow = static_cast<int16_t>(q.row - w.TopRow);
  const int16_t firstCol = static_cast<int16_t>(kPromptTextCol + q.prompt.size() + 2);
  const int16_t lastCol = static_cast<int16_t>(w.LeftCol + w.Width - 2);
  const int16_t fieldOffset = static_cast<int16_t>(firstCol - w.LeftCol);
  const int16_t fieldWidth = static_cast<int16_t>(lastCol - firstCol + 1);
  auto wipeField = [&] { windows::WindowPrint(windowRow, fieldOffset, console::Blanks(fieldWidth)); };
  bool hinted = false;
  for (;;) {
    console::Locate(q.row, kPromptTextCol);
    const console::NumberAnswer answer = console::InputNumberInField(q.prompt, lastCol);
    int16_t value = answer.value;
    console::Text hint;
    if (answer.refusal != 0) {
      hint = console::Concat(console::Concat(" ", console::ErrorText(answer.refusal)), " ");
    } else {
      // An empty year answer is 0: the year the program was made for.
      if (q.zeroIsDefaultYear && value == 0) value = 1990;
      if (value < q.low || value > q.high) hint = q.rangeHint;
    }
    if (hint.empty()) {
      // A number too long for the field (a day of -30000 typed as -3E4) stays as it was typed.
      const console::Text shown = AnswerText(value);
      if (console::TextLength(shown) <= fieldWidth) {
        wipeField();
        windows::WindowPrintAt(windowRow, fieldOffset, console::State().TextAttr, shown);
      }
      if (hinted) RedrawPromptFrame();
      return value;
    }
    console::Beep();
    wipeField();
    RedrawPromptFrame();
    windows::WindowLabel(windows::kLabelBottomCentre, hint);
    hinted = true;
  }
}

// One query: prompt window, three answers, the month window with the day blinking and the key
// prompt on its bottom frame.
void ShowQuery() {
  windows::UseSound(windows::Sound::Silent);
  OpenPromptWindow();
  console::SetColor(14, 1);  // yellow on blue
  const int16_t month = Ask(kMonthQuestion);
  const int16_t day = Ask(kDayQuestion);
  const int16_t year = Ask(kYearQuestion);

  windows::UseSound(windows::Sound::Sweep);  // rising as the month window opens
  int16_t attribute = 0x1E;                  // yellow on blue
  DrawMonth(13, 40, month, day, year, attribute, screen::FrameStyle::Double, screen::Shadow::BelowRight,
            screen::Opening::Explode);
  windows::UseSound(windows::Sound::Silent);
  windows::WindowLabel(windows::kLabelBottomCentre, kKeyPrompt);
}

// Waits for ENTER (true) or ESC (false); every other key is taken and ignored. An empty poll
// yields to the machine until something happens, so the wait costs nothing.
bool WaitEnterOrEsc() {
  const console::Text enter = console::CharText(13);
  const console::Text esc = console::CharText(27);
  pc::Current().SetKeyUse([](uint16_t word) {
    const auto ch = static_cast<uint8_t>(word);
    return ch == 13 || ch == 27;
  });
  for (;;) {
    const console::Text key = console::PollKeyOrLineEnd();
    const bool answered = console::TextEquals(key, enter) || console::TextEquals(key, esc);
    if (answered) {
      pc::Current().SetKeyUse(nullptr);
      return console::TextEquals(key, enter);
    }
    if (key.empty()) pc::Idle();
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
  windows::UseSound(windows::Sound::Silent);
  while (windows::Shared().WindowCount != 0) windows::RemoveWindow();
  // The console colour is still the prompts' yellow on blue: the whole screen turns blue.
  console::ClearScreen();
  windows::ShowCredits(8, 19);
  console::PauseSeconds(3);
  console::EndProgram();
}

}  // namespace calendar
