// The system date, as DOS reports it.
#pragma once

#include <cstdint>

namespace screen {

// Only the low bytes of day (1-31), month (1-12) and weekday (0-6, 0 = Sunday) are written, their high
// bytes keep what they held; year (1980-2099) is written whole.
void GetDate(int16_t& day, int16_t& month, int16_t& year, int16_t& weekday);

}  // namespace screen
