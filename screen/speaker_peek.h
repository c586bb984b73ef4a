// The speaker click and the byte peek.
#pragma once

#include <cstdint>

namespace screen {

// Clicks the PC speaker: speaker off, 25 quick inversions of port 61h bits 0 and 1, speaker off again.
// The other bits of the port are kept.
void SpeakerClick();

// The byte at segment:offset (both unsigned 16-bit), 0 to 255.
int16_t PeekByte(int16_t segment, int16_t offset);

}  // namespace screen
