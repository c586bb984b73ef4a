// The faces' own clock and calendar.
#include "faces/host/real_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The host's date as DOS reports it, checked in UTC against the day count since 1970.
TEST(RealTime, LocalDateIsTodaysDate) {
  const char* oldTz = std::getenv("TZ");
  const std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  // Civil date of a day count (days since 1970-01-01), by eras of 400 years.
  const auto civil = [](int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);
    const int64_t weekday = ((z - 719468) % 7 + 11) % 7;  // 1970-01-01 was a Thursday
    return pc::DosDate{static_cast<uint16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d),
                       static_cast<uint8_t>(weekday)};
  };
  const int64_t before = static_cast<int64_t>(std::time(nullptr)) / 86400;
  const pc::DosDate got = faces::LocalDate();
  const int64_t after = static_cast<int64_t>(std::time(nullptr)) / 86400;
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  const auto same = [&](const pc::DosDate& want) {
    return got.year == want.year && got.month == want.month && got.day == want.day &&
           got.weekday == want.weekday;
  };
  EXPECT_TRUE(same(civil(before)) || same(civil(after)))
      << got.year << "-" << int(got.month) << "-" << int(got.day) << " weekday " << int(got.weekday);
  // The day count itself, on days whose dates are known.
  const pc::DosDate known[] = {civil(0), civil(7377), civil(11016)};
  EXPECT_TRUE(known[0].year == 1970 && known[0].month == 1 && known[0].day == 1 && known[0].weekday == 4);
  EXPECT_TRUE(known[1].year == 1990 && known[1].month == 3 && known[1].day == 14 && known[1].weekday == 3);
  EXPECT_TRUE(known[2].year == 2000 && known[2].month == 2 && known[2].day == 29 && known[2].weekday == 2);
}

}  // namespace
