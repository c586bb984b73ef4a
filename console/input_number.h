// Numeric line input: a prompt, one edited line, and its number as a signed 16-bit integer.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/source_location.h"

namespace console {

// Prints `prompt` and "? " at the console cursor, reads a line with the line editor and stores its
// number into `value`. A line that is not one number in range is answered with "Redo from start"
// (after "Overflow" or "Type mismatch" where that was the trouble) two rows below, and the prompt
// is asked again from column 1 of the next row. An empty line is 0. `where` is the caller's call
// site, named when redirected standard input has run out.
void InputNumber(std::string_view prompt, int16_t& value,
                 pc::SourceLocation where = pc::SourceLocation::current());

// What one typed line came to.
struct NumberAnswer {
  int16_t value = 0;
  // 0 when the line gave a number. Otherwise the message that refuses it: "Overflow" or "Type
  // mismatch" when the number itself does not convert, "Redo from start" when something other
  // than blanks follows it.
  uint16_t refusal = 0;
};

// One question of InputNumber for a caller that answers a refused line itself, in a field: prints
// `prompt` and "? " at the console cursor, reads one line from there to column `lastColumn` of the
// same row (a character past it is refused with the bell), starts a new line and converts the line
// as InputNumber does. Nothing else is printed and nothing is asked again.
NumberAnswer InputNumberInField(std::string_view prompt, int16_t lastColumn,
                                pc::SourceLocation where = pc::SourceLocation::current());

}  // namespace console
