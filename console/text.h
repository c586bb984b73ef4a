// Texts and numbers: the decimal text of a number, the number in a text, parts of texts, search,
// comparison, joining, and the conversions between integers and reals.
//
// A text is a counted string of 0 to 32767 bytes of code page 437; any byte may occur. Every
// operation that can be given an impossible argument raises its run-time error at `where`, the
// caller's call site, so the report names the module that made the call.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "pc/source_location.h"

namespace console {

// The longest text there can be.
inline constexpr int32_t kMaxTextLength = 32767;

// A sign character (a blank for n >= 0, "-" below) and the decimal digits of |n|: 7 -> " 7".
Text NumberText(int16_t n);

// The longest number at the start of `text`, as a double: decimal with an optional exponent
// (E or D) and type mark (% & ! #), or "&H" hexadecimal / "&O" octal. No number gives 0. A value
// beyond double range raises "Overflow"; a type mark the value does not fit, "Type mismatch".
double ParseNumber(std::string_view text, pc::SourceLocation where = pc::SourceLocation::current());
// The same, also telling where the number ends: just past its type mark, if any. The blanks, tabs
// and line feeds before it and the blanks inside a decimal number are part of it.
double ParseNumber(std::string_view text, size_t& end,
                   pc::SourceLocation where = pc::SourceLocation::current());

// The nearest integer, ties to even. Outside -32768..32767 (or not a number): "Overflow".
int16_t RealToInt(double x, pc::SourceLocation where = pc::SourceLocation::current());
// Exact.
inline double IntToReal(int16_t n) {
  return n;
}

// At most `length` characters from position `start` (1-based); empty past the end.
// length < 0 or start < 1: "Illegal function call".
Text Substring(std::string_view text, int16_t start, int16_t length,
               pc::SourceLocation where = pc::SourceLocation::current());
// The last `n` characters (the whole text when n >= its length). n < 0: "Illegal function call".
Text RightPart(std::string_view text, int16_t n, pc::SourceLocation where = pc::SourceLocation::current());
// Without its trailing blanks (character 32 only).
Text TrimRight(std::string_view text);
// `n` blanks. n < 0: "Illegal function call".
Text Blanks(int16_t n, pc::SourceLocation where = pc::SourceLocation::current());
// `n` copies of the first character of `text`. Empty text or n < 0: "Illegal function call".
Text RepeatChar(int16_t n, std::string_view text, pc::SourceLocation where = pc::SourceLocation::current());
// 1-based position of the first occurrence of `pattern` in `text`, 0 when none. An empty text
// gives 0, an empty pattern (in a non-empty text) 1.
int16_t FindText(std::string_view text, std::string_view pattern);
int16_t TextLength(std::string_view text);
// The one character with `code`. Outside 0..255: "Illegal function call".
Text CharText(int16_t code, pc::SourceLocation where = pc::SourceLocation::current());
// Same length and same bytes.
bool TextEquals(std::string_view a, std::string_view b);
// `a` followed by `b`. Longer than 32767 characters: "Illegal function call".
Text Concat(std::string_view a, std::string_view b, pc::SourceLocation where = pc::SourceLocation::current());
// Replaces, in place, up to `length` characters of `variable` from position `start` with the
// first characters of `source`; the variable's length never changes. start < 1, length < 0 or
// start past the end of the variable: "Illegal function call".
void OverwriteText(Text& variable, int16_t start, int16_t length, std::string_view source,
                   pc::SourceLocation where = pc::SourceLocation::current());

}  // namespace console
