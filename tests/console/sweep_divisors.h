// The channel 2 divisors of the window manager's rising sweep, 0 Hz to 3500 Hz in steps of 250
// (a rest is divisor 18, every tone 1193180 / frequency): one list for every test that hears it.
#pragma once

#include <cstdint>
#include <vector>

inline const std::vector<uint32_t> kRisingSweepDivisors = {18,  4772, 2386, 1590, 1193, 954, 795, 681,
                                                           596, 530,  477,  433,  397,  367, 340};
