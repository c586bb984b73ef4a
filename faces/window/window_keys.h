// The window's key events as the PC's keyboard sees them, and the window's own keys.
//
// The window system's key presses, releases and text go through the PC keyboard (pc_keyboard.h)
// and the keys it makes are typed on the machine, whose shift-state byte follows the modifiers.
// A key the PC has no counterpart for rings the bell, as a terminal does. The window's own keys
// (full screen, picture) are not the PC's: the keys waiting for their text are let go first, and
// the window is told to act, once per press, not on the system's repeats.
#pragma once

#include <SDL2/SDL_events.h>

#include <functional>
#include <vector>

#include "faces/window/pc_keyboard.h"
#include "faces/window/window_plan.h"
#include "pc/machine.h"

namespace faces::window {

class WindowKeys {
 public:
  WindowKeys(pc::Machine& pc, std::function<void()> ringBell) : pc_(pc), ringBell_(std::move(ringBell)) {}

  struct Outcome {
    bool typed = false;             // keys went to the machine
    WindowKey own = WindowKey::Pc;  // the window's own key to act on, if any
  };
  Outcome KeyDown(const SDL_KeyboardEvent& key);
  void KeyUp(const SDL_KeyboardEvent& key);
  // Text the layout made of the keys (UTF-8); true when keys went to the machine.
  bool Text(const char* utf8);
  // The end of a batch of events: a key still waiting for its text had none.
  bool EndOfBatch();

 private:
  bool TypeKeys();
  void StoreShiftState() { pc_.SetShiftState(keyboard_.ShiftState()); }

  pc::Machine& pc_;
  std::function<void()> ringBell_;
  PcKeyboard keyboard_;
  std::vector<pc::KeyEvent> keys_;
};

}  // namespace faces::window
