// The VGA's frames and blinks on the PIT clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/machine.h"
#include "pc/vga_timing.h"

namespace {

using pc::kPitHz;
using pc::VgaClockOfFrame;
using pc::VgaFrameOfClock;

TEST(VgaTiming, FramesRunAtModeThreesRate) {
  // 28.322 MHz / (900 x 449) = 70.0866 frames a second: 17024.39 PIT clocks a frame.
  EXPECT_EQ(VgaFrameOfClock(0), 0u);
  EXPECT_EQ(VgaFrameOfClock(kPitHz), 70u);
  EXPECT_EQ(VgaFrameOfClock(kPitHz * 1000), 70086u);
  EXPECT_EQ(VgaFrameOfClock(kPitHz * 3600 * 24 * 365), 2210251403u);  // a year on, no overflow
  // The first clocks of some frames, worked out by hand: ceil(frame x 17024.3926).
  struct Case {
    uint64_t frame, clock;
  };
  for (const Case c :
       {Case{1, 17025}, Case{8, 136196}, Case{16, 272391}, Case{32, 544781}, Case{1000000, 17024392565}}) {
    EXPECT_EQ(VgaClockOfFrame(c.frame), c.clock) << c.frame;
  }
}

// Every frame's first clock is the smallest clock of that frame.
TEST(VgaTiming, ClockOfFrameIsTheFramesFirstClock) {
  for (uint64_t f = 1; f < 300000; ++f) {
    const uint64_t c = VgaClockOfFrame(f);
    ASSERT_EQ(VgaFrameOfClock(c), f) << f;
    ASSERT_EQ(VgaFrameOfClock(c - 1), f - 1) << f;
  }
  for (uint64_t f : {141610ull, 141611ull, 987654321ull, 2210251403ull}) {
    EXPECT_EQ(VgaFrameOfClock(VgaClockOfFrame(f)), f) << f;
    EXPECT_EQ(VgaFrameOfClock(VgaClockOfFrame(f) - 1), f - 1) << f;
  }
}

// The blinks' turns at a table of clocks are checked, face by face, by the terminal's tests
// (test_blink_agreement.cpp) and the page's.

}  // namespace
