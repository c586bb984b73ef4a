// The machine tests' heap: guard bytes past every block (guarded_heap.cpp).
#pragma once

namespace tests {

// What the bytes just past every heap block hold.
inline constexpr unsigned char kHeapGuardByte = 0xA5;

// How many blocks freed so far had a guard byte changed.
int DamagedHeapGuards();

}  // namespace tests
