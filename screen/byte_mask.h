// Sixteen bytes compared at once, and the top bit of each gathered into a mask (bit k from byte k),
// as SSE2's pmovmskb gives it. Machines without SSE2 (WebAssembly) gather the bits with one
// multiplication per eight bytes: byte i's top bit, at 8i + 7, times 2^(7(7 - i)) lands at 56 + i,
// and no two products meet anywhere else, so nothing carries into the top byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace screen {

using Bytes16 = uint8_t __attribute__((vector_size(16)));

inline uint32_t PortableMask(Bytes16 v) {
  uint64_t low, high;
  std::memcpy(&low, &v, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof low, sizeof high);
  constexpr uint64_t kTops = 0x8080808080808080ull, kGather = 0x0002040810204081ull;
  return static_cast<uint32_t>((low & kTops) * kGather >> 56) |
         static_cast<uint32_t>((high & kTops) * kGather >> 56) << 8;
}

inline uint32_t Mask(Bytes16 v) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(
      __builtin_ia32_pmovmskb128(reinterpret_cast<__attribute__((vector_size(16))) char&>(v)));
#else
  return PortableMask(v);
#endif
}

}  // namespace screen
