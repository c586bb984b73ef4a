#include "screen/dos_date.h"

#include "pc/machine.h"

namespace screen {

namespace {
// DOS hands day, month and weekday back in byte registers: only the low byte of each variable changes.
void StoreLowByte(int16_t& variable, uint8_t value) {
  variable = static_cast<int16_t>((static_cast<uint16_t>(variable) & 0xFF00u) | value);
}
}  // namespace

void GetDate(int16_t& day, int16_t& month, int16_t& year, int16_t& weekday) {
  const pc::DosDate date = pc::Current().GetDate();
  StoreLowByte(day, date.day);
  StoreLowByte(month, date.month);
  year = static_cast<int16_t>(date.year);
  StoreLowByte(weekday, date.weekday);
}

}  // namespace screen
