// The opening screen of the main program: the fan of twelve month windows and the title window.
#pragma once

#include <cstdint>

namespace calendar {

// Fans out January to December of `year`, January at the back, each window one row lower and one
// column further right than the one before, nothing blinking.
void MonthCascade(int16_t year);

// Opens the title window at the top right and writes the title line in it through the console.
void TitleWindow();

// The cascade, then the title window: thirteen windows that stay open.
void OpeningScreen(int16_t year);

}  // namespace calendar
