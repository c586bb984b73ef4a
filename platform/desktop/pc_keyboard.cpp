#include "platform/desktop/pc_keyboard.h"

#include <optional>

#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

namespace platform::desktop {

namespace {

KeyEvent Word(uint16_t w) {
  return KeyEvent{KeyEvent::Kind::Key, w};
}
// A press the BIOS stores nothing for: INT 09h runs all the same.
KeyEvent Press() {
  return KeyEvent{KeyEvent::Kind::Modifier, 0};
}

// The keys that type: the PC's scan code of each position and the word it gives with Ctrl (0:
// none). With Alt it gives its scan code and no character, the digit row its own codes.
struct TypingKey {
  SDL_Scancode sdl;
  uint8_t scan;
  uint16_t ctrl;
};
constexpr TypingKey kTypingKeys[] = {
    {SDL_SCANCODE_1, 0x02, 0},
    {SDL_SCANCODE_2, 0x03, 0x0300},
    {SDL_SCANCODE_3, 0x04, 0},
    {SDL_SCANCODE_4, 0x05, 0},
    {SDL_SCANCODE_5, 0x06, 0},
    {SDL_SCANCODE_6, 0x07, 0x071E},
    {SDL_SCANCODE_7, 0x08, 0},
    {SDL_SCANCODE_8, 0x09, 0},
    {SDL_SCANCODE_9, 0x0A, 0},
    {SDL_SCANCODE_0, 0x0B, 0},
    {SDL_SCANCODE_MINUS, 0x0C, 0x0C1F},
    {SDL_SCANCODE_EQUALS, 0x0D, 0},
    {SDL_SCANCODE_Q, 0x10, 0},
    {SDL_SCANCODE_W, 0x11, 0},
    {SDL_SCANCODE_E, 0x12, 0},
    {SDL_SCANCODE_R, 0x13, 0},
    {SDL_SCANCODE_T, 0x14, 0},
    {SDL_SCANCODE_Y, 0x15, 0},
    {SDL_SCANCODE_U, 0x16, 0},
    {SDL_SCANCODE_I, 0x17, 0},
    {SDL_SCANCODE_O, 0x18, 0},
    {SDL_SCANCODE_P, 0x19, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0x1A1B},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0x1B1D},
    {SDL_SCANCODE_A, 0x1E, 0},
    {SDL_SCANCODE_S, 0x1F, 0},
    {SDL_SCANCODE_D, 0x20, 0},
    {SDL_SCANCODE_F, 0x21, 0},
    {SDL_SCANCODE_G, 0x22, 0},
    {SDL_SCANCODE_H, 0x23, 0},
    {SDL_SCANCODE_J, 0x24, 0},
    {SDL_SCANCODE_K, 0x25, 0},
    {SDL_SCANCODE_L, 0x26, 0},
    {SDL_SCANCODE_SEMICOLON, 0x27, 0},
    {SDL_SCANCODE_APOSTROPHE, 0x28, 0},
    {SDL_SCANCODE_GRAVE, 0x29, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, 0x2B1C},
    {SDL_SCANCODE_Z, 0x2C, 0},
    {SDL_SCANCODE_X, 0x2D, 0},
    {SDL_SCANCODE_C, 0x2E, 0},
    {SDL_SCANCODE_V, 0x2F, 0},
    {SDL_SCANCODE_B, 0x30, 0},
    {SDL_SCANCODE_N, 0x31, 0},
    {SDL_SCANCODE_M, 0x32, 0},
    {SDL_SCANCODE_COMMA, 0x33, 0},
    {SDL_SCANCODE_PERIOD, 0x34, 0},
    {SDL_SCANCODE_SLASH, 0x35, 0},
    {SDL_SCANCODE_SPACE, 0x39, 0x3920},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0},  // the 102nd key of ISO keyboards
};

// Every other key: its words alone, with Shift, with Ctrl and with Alt (0: no word).
struct OtherKey {
  SDL_Scancode sdl;
  uint16_t plain, shift, ctrl, alt;
};
constexpr OtherKey kOtherKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x011B, 0x011B, 0x011B, 0x0100},
    {SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {SDL_SCANCODE_TAB, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {SDL_SCANCODE_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {SDL_SCANCODE_F1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_F11, 0x8500, 0x8700, 0x8900, 0x8B00},
    {SDL_SCANCODE_F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    // The grey block of the enhanced keyboard: E0h where the keypad's keys have 00h.
    {SDL_SCANCODE_INSERT, 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {SDL_SCANCODE_DELETE, 0x53E0, 0x53E0, 0x93E0, 0xA300},
    {SDL_SCANCODE_HOME, 0x47E0, 0x47E0, 0x77E0, 0x9700},
    {SDL_SCANCODE_END, 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {SDL_SCANCODE_PAGEUP, 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {SDL_SCANCODE_PAGEDOWN, 0x51E0, 0x51E0, 0x76E0, 0xA100},
    {SDL_SCANCODE_UP, 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {SDL_SCANCODE_DOWN, 0x50E0, 0x50E0, 0x91E0, 0xA000},
    {SDL_SCANCODE_LEFT, 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {SDL_SCANCODE_RIGHT, 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {SDL_SCANCODE_KP_ENTER, 0xE00D, 0xE00D, 0xE00A, 0xA600},
};

// The keypad's digit keys: with Num Lock (and no Shift) they type, else they are the cursor block.
struct KeypadKey {
  SDL_Scancode sdl;
  uint8_t scan;
  uint16_t ctrl;
};
constexpr KeypadKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_7, 0x47, 0x7700},      {SDL_SCANCODE_KP_8, 0x48, 0x8D00},
    {SDL_SCANCODE_KP_9, 0x49, 0x8400},      {SDL_SCANCODE_KP_4, 0x4B, 0x7300},
    {SDL_SCANCODE_KP_5, 0x4C, 0x8F00},      {SDL_SCANCODE_KP_6, 0x4D, 0x7400},
    {SDL_SCANCODE_KP_1, 0x4F, 0x7500},      {SDL_SCANCODE_KP_2, 0x50, 0x9100},
    {SDL_SCANCODE_KP_3, 0x51, 0x7600},      {SDL_SCANCODE_KP_0, 0x52, 0x9200},
    {SDL_SCANCODE_KP_PERIOD, 0x53, 0x9300},
};

// The keypad's operators always type; the high byte their text gets, with Ctrl and Alt.
struct KeypadOperator {
  SDL_Scancode sdl;
  uint8_t high;
  uint16_t ctrl, alt;
};
constexpr KeypadOperator kKeypadOperators[] = {
    {SDL_SCANCODE_KP_DIVIDE, 0xE0, 0x9500, 0xA400},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x9600, 0x3700},
    {SDL_SCANCODE_KP_MINUS, 0x4A, 0x8E00, 0x4A00},
    {SDL_SCANCODE_KP_PLUS, 0x4E, 0x9000, 0x4E00},
};

bool IsModifierKey(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

uint16_t AltOfTyping(const TypingKey& k) {
  if (k.scan >= 0x02 && k.scan <= 0x0D)
    return static_cast<uint16_t>((k.scan - 0x02 + 0x78) << 8);  // 1..0 - =
  if (k.scan == 0x39) return 0x3920;                            // Alt+Space types a space
  return static_cast<uint16_t>(k.scan << 8);
}

// The Unicode characters of UTF-8 text; a malformed byte stands for nothing.
std::vector<char32_t> Decode(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + static_cast<size_t>(n) > s.size()) {
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int j = 1; j < n; ++j)
      c = c << 6 | (static_cast<unsigned char>(s[i + static_cast<size_t>(j)]) & 0x3F);
    out.push_back(c);
    i += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace

uint8_t PcKeyboard::ShiftState() const {
  uint8_t s = 0;
  if (mod_ & KMOD_RSHIFT) s |= 0x01;
  if (mod_ & KMOD_LSHIFT) s |= 0x02;
  if (mod_ & KMOD_CTRL) s |= 0x04;
  if (mod_ & KMOD_ALT) s |= 0x08;
  if (mod_ & KMOD_SCROLL) s |= 0x10;
  if (mod_ & KMOD_NUM) s |= 0x20;
  if (mod_ & KMOD_CAPS) s |= 0x40;
  if (insert_) s |= 0x80;
  return s;
}

void PcKeyboard::Release(std::vector<KeyEvent>& out) {
  if (!held_.waiting) return;
  out.push_back(held_.hasFallback ? Word(held_.fallback) : Press());
  held_ = Held{};
}

void PcKeyboard::Flush(std::vector<KeyEvent>& out) {
  Release(out);
}

void PcKeyboard::KeyUp(uint16_t mod) {
  SetMod(mod);
}

void PcKeyboard::KeyDown(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t mod,
                         std::vector<KeyEvent>& out) {
  Release(out);
  SetMod(mod);
  swallowText_ = true;
  const bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;

  if (IsModifierKey(scancode)) return out.push_back(Press());
  if (scancode == SDL_SCANCODE_PAUSE) {
    // Ctrl+Pause is Ctrl+Break; Pause alone holds a PC until the next key, which the BIOS does in
    // its own keyboard handler: this one has nothing to pass on for it.
    return out.push_back(ctrl ? KeyEvent{KeyEvent::Kind::CtrlBreak, 0} : Press());
  }

  for (const OtherKey& k : kOtherKeys) {
    if (k.sdl != scancode) continue;
    const uint16_t w = alt ? k.alt : ctrl ? k.ctrl : shift ? k.shift : k.plain;
    if (k.sdl == SDL_SCANCODE_INSERT && !alt && !ctrl) insert_ = !insert_;
    return out.push_back(w ? Word(w) : Press());
  }

  for (const KeypadKey& k : kKeypadKeys) {
    if (k.sdl != scancode) continue;
    if (alt) return out.push_back(Press());  // Alt with keypad digits composes a code: not kept here
    if (ctrl) return out.push_back(Word(k.ctrl));
    const bool digits = ((mod & KMOD_NUM) != 0) != shift;
    if (digits) {
      held_ = Held{true, k.scan, 0, false};
      swallowText_ = false;
      return;
    }
    if (k.scan == 0x52) insert_ = !insert_;
    return out.push_back(Word(static_cast<uint16_t>(k.scan << 8)));
  }

  for (const KeypadOperator& k : kKeypadOperators) {
    if (k.sdl != scancode) continue;
    if (alt) return out.push_back(Word(k.alt));
    if (ctrl) return out.push_back(Word(k.ctrl));
    held_ = Held{true, k.high, 0, false};
    swallowText_ = false;
    return;
  }

  const TypingKey* typing = nullptr;
  for (const TypingKey& k : kTypingKeys)
    if (k.sdl == scancode) typing = &k;
  if (typing) {
    if (mod & KMOD_LALT) return out.push_back(Word(AltOfTyping(*typing)));
    if (ctrl) {
      // Ctrl+letter by the letter the layout puts on the key; the others by their position.
      if (keycode >= 'a' && keycode <= 'z')
        return out.push_back(Word(static_cast<uint16_t>(typing->scan << 8 | (keycode - 'a' + 1))));
      return out.push_back(typing->ctrl ? Word(typing->ctrl) : Press());
    }
    held_ = Held{true, typing->scan, 0, false, keycode};
    // The right Alt is AltGr on many layouts: what it types, when that is another character than
    // the key's own, is the character; otherwise it is Alt.
    if (mod & KMOD_RALT) held_.fallback = AltOfTyping(*typing), held_.hasFallback = true;
    swallowText_ = false;
    return;
  }

  // A key the PC has no position for (a layout's extra key, or one a program such as xdotool made
  // up for a character): it counts by its text, with the scan code of the US key for it.
  held_ = Held{true, 0, 0, false, keycode};
  swallowText_ = false;
}

void PcKeyboard::Text(std::string_view utf8, std::vector<KeyEvent>& out) {
  if (swallowText_ && !held_.waiting) {
    swallowText_ = false;  // the text of a key answered already: not a key of its own
    return;
  }
  bool first = true;
  for (const char32_t c : Decode(utf8)) {
    const std::optional<uint8_t> code = Cp437FromUnicode(c);
    if (first && held_.waiting) {
      // The key's own character: the one on it, or one it types with Shift (US positions).
      const bool ownCharacter =
          c < 0x80 && (c == static_cast<char32_t>(held_.keycode) ||
                       (c >= 'A' && c <= 'Z' && c + 0x20 == static_cast<char32_t>(held_.keycode)) ||
                       key::ScanCodeForChar(static_cast<uint8_t>(c)) == held_.high);
      if (held_.hasFallback && ownCharacter) {
        out.push_back(Word(held_.fallback));
      } else if (code) {
        const uint8_t high = held_.high ? held_.high : key::ScanCodeForChar(*code);
        out.push_back(Word(static_cast<uint16_t>(high << 8 | *code)));
      } else {
        out.push_back(Press());  // the key was pressed; the PC has no such character
      }
      held_ = Held{};
    } else if (code) {
      out.push_back(Word(KeyWordForChar(*code)));
    }
    first = false;
  }
  swallowText_ = false;
}

}  // namespace platform::desktop
