// The VGA's timing in text mode 3, on the machine's PIT clock: its frames and the two blinks they
// drive. Every face that blinks (the terminal, the window, the page) takes its times from here, so
// that all of them turn on the same clocks as the PC's own card.
//
// Mode 3 runs the 28.322 MHz dot clock with 9-dot characters: 900 dots a line (100 character
// times), 449 lines a frame, 70.087 frames a second. The card's frame counter drives both blinks:
// the cursor shows for 8 frames and hides for 8 (1/16 of the frame rate), attribute bit 7 text
// shows for 16 and hides for 16 (1/32). Frame 0 starts at clock 0, both blinks in their shown half.
#pragma once

#include <cstdint>
#include <numeric>

#include "pc/clock.h"

namespace pc {

inline constexpr uint64_t kVgaDotClockHz = 28322000;
inline constexpr uint64_t kVgaDotsPerLine = 900, kVgaLinesPerFrame = 449;
inline constexpr uint64_t kVgaDotsPerFrame = kVgaDotsPerLine * kVgaLinesPerFrame;

// Frames per half period of the two blinks.
inline constexpr uint64_t kCursorBlinkFrames = 8;  // cursor: 8 frames shown, 8 hidden
inline constexpr uint64_t kTextBlinkFrames = 16;   // bit-7 text: 16 frames shown, 16 hidden

namespace vga_timing_detail {
// Frames per PIT clock = kVgaDotClockHz / (kVgaDotsPerFrame x kPitHz) = kNum / kDen, reduced so that
// the arithmetic below stays inside 64 bits for centuries of clocks.
inline constexpr uint64_t kGcd = std::gcd(kVgaDotClockHz, kVgaDotsPerFrame* kPitHz);
inline constexpr uint64_t kNum = kVgaDotClockHz / kGcd;
inline constexpr uint64_t kDen = kVgaDotsPerFrame * kPitHz / kGcd;
}  // namespace vga_timing_detail

// The VGA frame that `clock` lies in (frames since clock 0).
constexpr uint64_t VgaFrameOfClock(uint64_t clock) {
  using namespace vga_timing_detail;
  // Split so that the product cannot overflow.
  return clock / kDen * kNum + clock % kDen * kNum / kDen;
}

// The first clock of VGA frame `frame`: frame x kDen / kNum, rounded up.
constexpr uint64_t VgaClockOfFrame(uint64_t frame) {
  using namespace vga_timing_detail;
  const uint64_t whole = frame / kNum, part = frame % kNum;
  return whole * kDen + (part * kDen + kNum - 1) / kNum;
}

// Whether a blink of `halfFrames` frames a half is in its shown half at `clock`.
constexpr bool BlinkShownAt(uint64_t clock, uint64_t halfFrames) {
  return VgaFrameOfClock(clock) / halfFrames % 2 == 0;
}

// The first clock after `clock` at which a blink of `halfFrames` frames a half turns.
constexpr uint64_t NextBlinkTurn(uint64_t clock, uint64_t halfFrames) {
  return VgaClockOfFrame((VgaFrameOfClock(clock) / halfFrames + 1) * halfFrames);
}

}  // namespace pc
