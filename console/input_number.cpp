#include "console/input_number.h"

#include <optional>

#include "console/console.h"
#include "console/error_report.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "pc/run_error.h"

namespace console {

namespace {

// What may follow the number on an accepted line.
bool IsTrailing(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// The fixed message that asks for the line again.
constexpr uint16_t kRedoFromStart = 0x8000;

NumberAnswer Convert(const Text& line) {
  try {
    size_t end = 0;
    const int16_t number = RealToInt(ParseNumber(line, end));
    for (size_t i = end; i < line.size(); ++i) {
      if (!IsTrailing(line[i])) return {0, kRedoFromStart};
    }
    return {number, 0};
  } catch (const pc::RunError& error) {
    // The conversion's own errors (Overflow, Type mismatch) are what the user is told.
    return {0, error.Number};
  }
}

// The prompt, one line (ending at `lastColumn` of its row, when given), the new line, its number.
NumberAnswer Ask(std::string_view prompt, std::optional<int16_t> lastColumn, pc::SourceLocation where) {
  PrintText(prompt);
  PrintText("? ");
  size_t length = kMaxLineLength;
  if (lastColumn) {
    const int first = State().CursorCol;
    length = *lastColumn >= first ? static_cast<size_t>(*lastColumn - first + 1) : 0;
  }
  const Text line = LineEditor(length, where);
  NewLine();
  return Convert(line);
}

}  // namespace

void InputNumber(std::string_view prompt, int16_t& value, pc::SourceLocation where) {
  for (;;) {
    const NumberAnswer answer = Ask(prompt, std::nullopt, where);
    if (answer.refusal == 0) {
      value = answer.value;
      return;
    }
    // Under the typed line one row is left alone, then the trouble and the request.
    NewLine();
    if (answer.refusal != kRedoFromStart) {
      PrintText(ErrorText(answer.refusal));
      NewLine();
    }
    PrintText(ErrorText(kRedoFromStart));
    NewLine();
  }
}

NumberAnswer InputNumberInField(std::string_view prompt, int16_t lastColumn, pc::SourceLocation where) {
  return Ask(prompt, lastColumn, where);
}

}  // namespace console
