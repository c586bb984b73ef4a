/*
 * Key presses, text and batch ends gather keys in the shared `keys_`, which `TypeKeys` empties
 * into the machine before they return.
 */
#include "faces/window/window_keys.h"

namespace faces::window {

WindowKeys::Outcome WindowKeys::KeyDown(const SDL_KeyboardEvent& k) {
  const WindowKey own = WindowKeyOf(k.keysym.scancode, k.keysym.mod);
  if (own != WindowKey::Pc) {
    keyboard_.Flush(keys_);
    return Outcome{TypeKeys(), k.repeat ? WindowKey::Pc : own};
  }
  keyboard_.KeyDown(k.keysym.scancode, k.keysym.sym, k.keysym.mod, keys_);
  // Stored ahead of `TypeKeys`, so the machine has the new modifiers before the keys arrive.
  StoreShiftState();
  return Outcome{TypeKeys(), WindowKey::Pc};
}

void WindowKeys::KeyUp(const SDL_KeyboardEvent& k) {
  keyboard_.KeyUp(k.keysym.mod);
  StoreShiftState();
}

bool WindowKeys::Text(const char* utf8) {
  keyboard_.Text(utf8, keys_);
  return TypeKeys();
}

bool WindowKeys::EndOfBatch() {
  keyboard_.Flush(keys_);
  return TypeKeys();
}

bool WindowKeys::TypeKeys() {
  // Strays don't count as typed: two strays and no keys ring twice and return false.
  for (int n = keyboard_.TakeStrays(); n > 0; --n) ringBell_();
  const bool any = !keys_.empty();
  for (const pc::KeyEvent& k : keys_) pc_.Type(k);
  keys_.clear();
  return any;
}

}  // namespace faces::window
