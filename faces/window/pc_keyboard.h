// The window's keyboard as a PC keyboard: what the window system reports (physical keys with the
// modifier state, and the text the user's layout makes of them) turned into what INT 09h sees.
//
// Every press of a key a PC keyboard has gives a keyboard interrupt. A key with a BIOS key word gives that
// word: the PC's scan code of the physical key and, for the keys that type, the character of the user's
// layout (in code page 437); the enhanced BIOS's words for everything else (F-keys, the grey cursor block as
// E0h, keypad, Ctrl and Alt forms). Shift, Ctrl, Alt and the lock keys alone give an interrupt with no word,
// as do presses the BIOS has no word for (Ctrl+1, a dead key). Ctrl+Pause is Ctrl+Break. The BIOS shift-state
// byte (0040:0017h) follows the modifiers.
//
// The character of a typing key comes in a text event after its key event, so such a key is held
// until its text comes, or until `Flush` at the end of the batch of events that brought it.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/keys.h"
#include "pc/machine.h"

namespace faces::window {

// The Unicode characters of UTF-8 text; a malformed byte stands for nothing.
std::vector<char32_t> DecodeUtf8(std::string_view utf8);

class PcKeyboard {
 public:
  // A key pressed or repeated by the system, with the modifier state the event carries.
  void KeyDown(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t mod, std::vector<pc::KeyEvent>& out);
  void KeyUp(uint16_t mod);
  // Text the layout made of the keys (UTF-8).
  void Text(std::string_view utf8, std::vector<pc::KeyEvent>& out);
  // The end of a batch of events: a key still waiting for its text had none.
  void Flush(std::vector<pc::KeyEvent>& out);

  // How many keys and characters since the last call the PC has no counterpart for (a key no PC
  // keyboard has, a character code page 437 lacks): each gets the bell, and no key word.
  int TakeStrays();

  // The BIOS shift-state byte: bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt, 4 Scroll Lock, 5 Num
  // Lock, 6 Caps Lock, 7 insert mode (switched by Ins).
  uint8_t ShiftState() const;

 private:
  struct Held {
    bool waiting = false;
    uint8_t high = 0;       // the high byte of the word the text gets (the scan code, E0h, or 0)
    uint16_t fallback = 0;  // the word when no text comes (0: an interrupt with no word)
    bool hasFallback = false;
    SDL_Keycode keycode = SDLK_UNKNOWN;  // what the layout has on the key
  };
  void Release(std::vector<pc::KeyEvent>& out);
  void Hold(uint8_t high, SDL_Keycode keycode = SDLK_UNKNOWN);
  void LayoutKey(pc::key::PcKey key, SDL_Keycode keycode, uint16_t mod, std::vector<pc::KeyEvent>& out);
  void SetMod(uint16_t mod) { mod_ = mod; }

  Held held_;
  bool swallowText_ = false;  // the last key was answered without its text: that text is no key
  uint16_t mod_ = 0;
  int strays_ = 0;
  bool insert_ = false;
};

}  // namespace faces::window
