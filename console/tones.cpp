// Placeholder until the tone player lands.
#include "console/tones.h"

#include "platform/machine.h"

namespace console {

void PlayTone(int16_t, float, std::source_location) {}
void Beep() { platform::Current().DirectOutput(7); }
void StopTones() {}

}  // namespace console
