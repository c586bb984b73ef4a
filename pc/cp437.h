// Code page 437: the PC's character set, mapped to Unicode for display and for typed input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

// The UTF-8 text of the glyph the PC shows for `code` (0x00 as a blank, 0x01-0x1F and 0x7F as
// their pictures, never a control character).
std::string_view Cp437Glyph(uint8_t code);

// The code page 437 code of a typed Unicode character, if the code page has it (printable only).
std::optional<uint8_t> Cp437FromUnicode(char32_t codepoint);

}  // namespace pc
