// The date query loop of the main program and the way out of it.
#pragma once

#include <cstdint>
#include <string_view>

namespace calendar {

inline constexpr std::string_view kMonthPrompt = " Enter a month number ";
inline constexpr std::string_view kDayPrompt = " Enter a day number   ";
inline constexpr std::string_view kYearPrompt = " Enter Year (4 digit) ";
inline constexpr std::string_view kKeyPrompt = " Press ENTER> to replay or ESC to exit";
// Shown on the prompt window's bottom frame when an answer is refused.
inline constexpr std::string_view kMonthHint = " Month 1 to 12 ";
inline constexpr std::string_view kYearHint = " Year 1 to 32767 ";

// One pass: the prompt window, the three answers, the large month window with the key prompt, and
// the wait for ENTER or ESC. ENTER removes the two windows again and gives true; ESC gives false
// with them still open.
bool QueryPass();

// Asks for a month, a day and a year in a prompt window at the top right and shows that month in a
// large window with the day blinking, over and over: ENTER asks again, ESC leaves through
// `ExitSequence`. Never returns.
[[noreturn]] void QueryLoop();

// Takes every window away, clears the screen, shows the window library's credit box for three
// seconds (less when a key is pressed) and ends the program.
[[noreturn]] void ExitSequence();

}  // namespace calendar
