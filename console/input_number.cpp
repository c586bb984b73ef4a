#include "console/input_number.h"

#include "console/console.h"
#include "console/error_report.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "platform/pc/run_error.h"

namespace console {

namespace {

// What may follow the number on an accepted line.
bool IsTrailing(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// The fixed message that asks for the line again.
constexpr uint16_t kRedoFromStart = 0x8000;

}  // namespace

void InputNumber(std::string_view prompt, int16_t& value, std::source_location where) {
  for (;;) {
    PrintText(prompt);
    PrintText("? ");
    const Text line = LineEditor(kMaxLineLength, where);
    NewLine();
    try {
      size_t end = 0;
      const int16_t number = RealToInt(ParseNumber(line, end));
      bool alone = true;
      for (size_t i = end; i < line.size(); ++i) alone = alone && IsTrailing(line[i]);
      if (alone) {
        value = number;
        return;
      }
      NewLine();
    } catch (const platform::RunError& error) {
      // The conversion's errors (Overflow, Type mismatch) name what went wrong before the request.
      NewLine();
      PrintText(ErrorText(error.Number));
      NewLine();
    }
    PrintText(ErrorText(kRedoFromStart));
    NewLine();
  }
}

}  // namespace console
