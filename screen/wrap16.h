// Integers of the 16-bit program wrap. Arithmetic on them is done in 32 bits and narrowed back here,
// to what a 16-bit register would hold, so that no signed overflow ever happens.
#pragma once

#include <cstdint>

namespace screen {

inline int16_t Wrap16(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

}  // namespace screen
