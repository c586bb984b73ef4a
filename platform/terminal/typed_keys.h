// The keys read from the terminal on their way to the PC.
//
// Keys are handed to the PC only as fast as its keyboard buffer has room for them; what the user
// types while the program is busy waits here, in the order typed. Past `kLimit` keys the terminal
// is not read until the program catches up, and the rest of a paste waits in the kernel.
//
// While the program's screen cannot be seen (the terminal is too small for it) no key reaches the
// program: keys typed blind are held until the screen shows again, and Ctrl+C ends the run at once.
// The terminal is read on past the limit then, so that a Ctrl+C is seen however much was typed
// before it; the keys beyond the limit are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/terminal/input.h"

namespace platform {

class TypedKeys {
 public:
  static constexpr size_t kLimit = 4096;
  static constexpr uint16_t kCtrlC = 0x2E03;

  // The screen can be seen (keys are handed over) or not (they are held, Ctrl+C ends the run).
  void SetScreenShown(bool shown) { shown_ = shown; }
  bool ScreenShown() const { return shown_; }

  // Keeps decoded keys. True when one of them ends the run: a typed Ctrl+C while the screen
  // cannot be seen (the keys after it are not kept).
  bool Take(const std::vector<DecodedKey>& keys);
  // Whether the terminal should be read now.
  bool WantsInput() const { return !shown_ || keys_.size() < kLimit; }
  // Hands over the keys that `room` places in the keyboard buffer allow (a modifier alone takes
  // none) through `give`, in the order typed; nothing while the screen cannot be seen. True when
  // something was handed over.
  template <typename Give>
  bool HandOver(int room, Give&& give) {
    bool handed = false;
    while (shown_ && !keys_.empty()) {
      const bool needsRoom = keys_.front().kind != KeyEvent::Kind::Modifier;
      if (needsRoom && room <= 0) break;
      give(keys_.front());
      keys_.pop_front();
      if (needsRoom) --room;
      handed = true;
    }
    return handed;
  }
  size_t Size() const { return keys_.size(); }
  bool Empty() const { return keys_.empty(); }

 private:
  std::deque<KeyEvent> keys_;
  bool shown_ = true;
};

}  // namespace platform
