// The start-up screen of the main program: the window manager's arrays, the date, the three
// background bands and the one-second pause.
#pragma once

#include <cstdint>

namespace calendar {

// Runs the start-up and returns the current year for the month cascade.
int16_t StartupScreen();

}  // namespace calendar
