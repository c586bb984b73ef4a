/*
 * Turns the host's local time into a DOS date.
 */
#include "faces/host/real_time.h"

#include <ctime>

namespace faces {

pc::DosDate LocalDate() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return pc::DosDate{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                     static_cast<uint8_t>(tm.tm_mday), static_cast<uint8_t>(tm.tm_wday)};
}

}  // namespace faces
