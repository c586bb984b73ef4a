// Tones on the PC speaker, played in the background by the timer interrupt, and the console bell.
#pragma once

#include <cstdint>

#include "pc/source_location.h"

namespace console {

// Queues a tone of `frequency` Hz for `duration` clock ticks (18.2 per second).
void PlayTone(int16_t frequency, float duration, pc::SourceLocation where = pc::SourceLocation::current());
// Waits until every queued tone has played, then rings the console bell.
void Beep();
// Stops the player at once: queue emptied, speaker off, standard timer rate back.
void StopTones();

}  // namespace console
