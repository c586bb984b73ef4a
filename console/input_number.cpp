#include "console/input_number.h"

#include "console/console.h"
#include "console/error_report.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "platform/run_error.h"

namespace console {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Characters that do not end a decimal number.
bool IsFiller(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What may follow the number on an accepted line.
bool IsTrailing(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

bool IsTypeMark(char c) {
  return c == '%' || c == '&' || c == '!' || c == '#';
}

// The fixed message that asks for the line again.
constexpr uint16_t kRedoFromStart = 0x8000;

}  // namespace

size_t NumberEnd(std::string_view line) {
  size_t pos = 0;
  auto at = [&](size_t i) { return i < line.size() ? line[i] : '\0'; };
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\n')) ++pos;
  if (at(pos) == '&') {
    ++pos;
    bool hex = false;
    if (at(pos) == 'H' || at(pos) == 'h') {
      hex = true;
      ++pos;
    } else if (at(pos) == 'O' || at(pos) == 'o') {
      ++pos;
    }
    for (;; ++pos) {
      const char c = at(pos);
      const bool octal = c >= '0' && c <= '7';
      const bool hexOnly = IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
      if (!(hex ? hexOnly : octal)) break;
    }
  } else {
    auto skipFiller = [&] {
      while (pos < line.size() && IsFiller(line[pos])) ++pos;
    };
    if (at(pos) == '+' || at(pos) == '-') {
      ++pos;
      skipFiller();
    }
    bool point = false;
    for (;;) {
      const char c = at(pos);
      if (IsDigit(c)) {
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
      ++pos;
      skipFiller();
    }
    const char e = at(pos);
    if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
      ++pos;
      skipFiller();
      if (at(pos) == '+' || at(pos) == '-') {
        ++pos;
        skipFiller();
      }
      while (IsDigit(at(pos))) {
        ++pos;
        skipFiller();
      }
    }
  }
  if (IsTypeMark(at(pos))) ++pos;
  return pos;
}

void InputNumber(std::string_view prompt, int16_t& value, std::source_location where) {
  for (;;) {
    PrintText(prompt);
    PrintText("? ");
    const Text line = LineEditor(where);
    NewLine();
    try {
      const int16_t number = RealToInt(ParseNumber(line));
      bool alone = true;
      for (size_t i = NumberEnd(line); i < line.size(); ++i) alone = alone && IsTrailing(line[i]);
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
