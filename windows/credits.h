// The window library's credit box.
#pragma once

#include <cstdint>
#include <string_view>

namespace windows {

// The box's last line.
inline constexpr std::string_view kCopyrightNotice = "Copyright (C) Tivrolan window library";

// Opens the 8 x 43 credit box at (row, col) (moved onto the screen like any window) and fills in its
// lines. The box stays open on the window stack.
void ShowCredits(int16_t row, int16_t col);

}  // namespace windows
