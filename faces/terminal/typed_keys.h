// The keys read from the terminal on their way to the PC's key feeder.
//
// The feeder hands keys to the BIOS as its buffer has room; what the user types while the program
// is busy waits there, in the order typed. Past `kLimit` keys waiting the terminal is not read
// until the program catches up, and the rest of a paste waits in the kernel.
//
// While the program's screen cannot be seen (the terminal is too small for it) no key reaches the
// program: keys typed blind are held here until the screen shows again, and Ctrl+C ends the run at
// once. The terminal is read on past the limit then, so that a Ctrl+C is seen however much was
// typed before it; the keys beyond the limit are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "faces/terminal/input.h"

namespace faces {

class TypedKeys {
 public:
  static constexpr size_t kLimit = 4096;
  static constexpr uint16_t kCtrlC = 0x2E03;

  // Appends to `type` the keys to type now, in the order typed, and holds the others. True when
  // one of them ends the run: a Ctrl+C while the screen cannot be seen (nothing after it is kept).
  bool Take(const std::vector<DecodedKey>& keys, std::vector<pc::KeyEvent>& type);
  // The screen can be seen, or not. Shown again, the held keys are appended to `type`.
  void SetScreenShown(bool shown, std::vector<pc::KeyEvent>& type);
  bool ScreenShown() const { return shown_; }
  // Whether the terminal should be read now, with `waiting` keys typed and not yet in the BIOS's
  // buffer.
  bool WantsInput(size_t waiting) const { return !shown_ || waiting < kLimit; }
  size_t Held() const { return held_.size(); }

 private:
  std::vector<pc::KeyEvent> held_;
  bool shown_ = true;
};

}  // namespace faces
