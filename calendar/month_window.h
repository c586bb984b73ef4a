// The month calendar window (module CALANDER): one month of one year in an 11 x 38 window, the
// month and year on its top frame, the weekday names, six week rows and one day blinking.
#pragma once

#include <cstdint>

#include "screen/window_drawing.h"

namespace calendar {

// Opens the month window at (row, col) (moved onto the screen like any window) and fills it in from
// where it was placed. `day` blinks; 0, or a day the month does not have, blinks nothing. A blink bit
// in `attribute` is cleared in the caller's variable first: the window is drawn without it and only the
// chosen day blinks. `frameStyle` reads 17 afterwards when it was 256 or more. The window stays open.
void DrawMonth(int16_t row, int16_t col, int16_t month, int16_t day, int16_t year, int16_t& attribute,
               int16_t& frameStyle, int16_t shadow, int16_t effect);
// The same with the frame style, shadow and opening effect by name (a named style is never rewritten).
void DrawMonth(int16_t row, int16_t col, int16_t month, int16_t day, int16_t year, int16_t& attribute,
               screen::FrameStyle frame, screen::Shadow shadow, screen::Opening effect);

}  // namespace calendar
