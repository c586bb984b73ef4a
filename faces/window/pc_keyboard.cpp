#include "faces/window/pc_keyboard.h"

#include <optional>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace faces::window {

namespace {

pc::KeyEvent Word(uint16_t w) {
  return pc::KeyEvent{pc::KeyEvent::Kind::Key, w};
}
// A press the BIOS stores nothing for: INT 09h runs all the same.
pc::KeyEvent Press() {
  return pc::KeyEvent{pc::KeyEvent::Kind::Modifier, 0};
}

using pc::key::Level;
using pc::key::PcKey;

// Where each key of the PC keyboard is among SDL's scan codes (the USB usages of the key places).
struct Place {
  SDL_Scancode sdl;
  PcKey key;
};
// clang-format off
constexpr Place kPlaces[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::Esc},
    {SDL_SCANCODE_1, PcKey::Digit1}, {SDL_SCANCODE_2, PcKey::Digit2}, {SDL_SCANCODE_3, PcKey::Digit3},
    {SDL_SCANCODE_4, PcKey::Digit4}, {SDL_SCANCODE_5, PcKey::Digit5}, {SDL_SCANCODE_6, PcKey::Digit6},
    {SDL_SCANCODE_7, PcKey::Digit7}, {SDL_SCANCODE_8, PcKey::Digit8}, {SDL_SCANCODE_9, PcKey::Digit9},
    {SDL_SCANCODE_0, PcKey::Digit0}, {SDL_SCANCODE_MINUS, PcKey::Minus}, {SDL_SCANCODE_EQUALS, PcKey::Equals},
    {SDL_SCANCODE_BACKSPACE, PcKey::Backspace}, {SDL_SCANCODE_TAB, PcKey::Tab},
    {SDL_SCANCODE_Q, PcKey::Q}, {SDL_SCANCODE_W, PcKey::W}, {SDL_SCANCODE_E, PcKey::E}, {SDL_SCANCODE_R, PcKey::R},
    {SDL_SCANCODE_T, PcKey::T}, {SDL_SCANCODE_Y, PcKey::Y}, {SDL_SCANCODE_U, PcKey::U}, {SDL_SCANCODE_I, PcKey::I},
    {SDL_SCANCODE_O, PcKey::O}, {SDL_SCANCODE_P, PcKey::P},
    {SDL_SCANCODE_LEFTBRACKET, PcKey::LeftBracket}, {SDL_SCANCODE_RIGHTBRACKET, PcKey::RightBracket},
    {SDL_SCANCODE_RETURN, PcKey::Enter},
    {SDL_SCANCODE_A, PcKey::A}, {SDL_SCANCODE_S, PcKey::S}, {SDL_SCANCODE_D, PcKey::D}, {SDL_SCANCODE_F, PcKey::F},
    {SDL_SCANCODE_G, PcKey::G}, {SDL_SCANCODE_H, PcKey::H}, {SDL_SCANCODE_J, PcKey::J}, {SDL_SCANCODE_K, PcKey::K},
    {SDL_SCANCODE_L, PcKey::L}, {SDL_SCANCODE_SEMICOLON, PcKey::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, PcKey::Quote}, {SDL_SCANCODE_GRAVE, PcKey::Backquote},
    {SDL_SCANCODE_BACKSLASH, PcKey::Backslash},
    {SDL_SCANCODE_Z, PcKey::Z}, {SDL_SCANCODE_X, PcKey::X}, {SDL_SCANCODE_C, PcKey::C}, {SDL_SCANCODE_V, PcKey::V},
    {SDL_SCANCODE_B, PcKey::B}, {SDL_SCANCODE_N, PcKey::N}, {SDL_SCANCODE_M, PcKey::M},
    {SDL_SCANCODE_COMMA, PcKey::Comma}, {SDL_SCANCODE_PERIOD, PcKey::Period}, {SDL_SCANCODE_SLASH, PcKey::Slash},
    {SDL_SCANCODE_SPACE, PcKey::Space}, {SDL_SCANCODE_NONUSBACKSLASH, PcKey::Intl102},
    {SDL_SCANCODE_F1, PcKey::F1}, {SDL_SCANCODE_F2, PcKey::F2}, {SDL_SCANCODE_F3, PcKey::F3},
    {SDL_SCANCODE_F4, PcKey::F4}, {SDL_SCANCODE_F5, PcKey::F5}, {SDL_SCANCODE_F6, PcKey::F6},
    {SDL_SCANCODE_F7, PcKey::F7}, {SDL_SCANCODE_F8, PcKey::F8}, {SDL_SCANCODE_F9, PcKey::F9},
    {SDL_SCANCODE_F10, PcKey::F10}, {SDL_SCANCODE_F11, PcKey::F11}, {SDL_SCANCODE_F12, PcKey::F12},
    {SDL_SCANCODE_INSERT, PcKey::Insert}, {SDL_SCANCODE_DELETE, PcKey::Delete}, {SDL_SCANCODE_HOME, PcKey::Home},
    {SDL_SCANCODE_END, PcKey::End}, {SDL_SCANCODE_PAGEUP, PcKey::PageUp}, {SDL_SCANCODE_PAGEDOWN, PcKey::PageDown},
    {SDL_SCANCODE_UP, PcKey::Up}, {SDL_SCANCODE_DOWN, PcKey::Down}, {SDL_SCANCODE_LEFT, PcKey::Left},
    {SDL_SCANCODE_RIGHT, PcKey::Right},
    {SDL_SCANCODE_KP_7, PcKey::Keypad7}, {SDL_SCANCODE_KP_8, PcKey::Keypad8}, {SDL_SCANCODE_KP_9, PcKey::Keypad9},
    {SDL_SCANCODE_KP_4, PcKey::Keypad4}, {SDL_SCANCODE_KP_5, PcKey::Keypad5}, {SDL_SCANCODE_KP_6, PcKey::Keypad6},
    {SDL_SCANCODE_KP_1, PcKey::Keypad1}, {SDL_SCANCODE_KP_2, PcKey::Keypad2}, {SDL_SCANCODE_KP_3, PcKey::Keypad3},
    {SDL_SCANCODE_KP_0, PcKey::Keypad0}, {SDL_SCANCODE_KP_PERIOD, PcKey::KeypadPeriod},
    {SDL_SCANCODE_KP_DIVIDE, PcKey::KeypadDivide}, {SDL_SCANCODE_KP_MULTIPLY, PcKey::KeypadMultiply},
    {SDL_SCANCODE_KP_MINUS, PcKey::KeypadMinus}, {SDL_SCANCODE_KP_PLUS, PcKey::KeypadPlus},
    {SDL_SCANCODE_KP_ENTER, PcKey::KeypadEnter},
};
// clang-format on

std::optional<PcKey> PcKeyOf(SDL_Scancode s) {
  for (const Place& p : kPlaces)
    if (p.sdl == s) return p.key;
  return std::nullopt;
}

// The keys whose character comes from the user's layout: the main block but for Esc, Backspace,
// Tab and Enter.
bool TypesFromLayout(PcKey k) {
  return k <= PcKey::Intl102 && k != PcKey::Esc && k != PcKey::Backspace && k != PcKey::Tab &&
         k != PcKey::Enter;
}
bool IsKeypadDigit(PcKey k) {
  return k >= PcKey::Keypad7 && k <= PcKey::KeypadPeriod;
}
bool IsKeypadOperator(PcKey k) {
  return k >= PcKey::KeypadDivide && k <= PcKey::KeypadPlus;
}
uint8_t ScanOf(PcKey k) {
  return pc::key::ScanCodeOf(k);
}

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

// The keys the 104-key PC keyboard added (the two Windows keys and the menu key): INT 09h runs for
// them, and the BIOS stores no word.
bool IsWindowsKey(SDL_Scancode s) {
  return s == SDL_SCANCODE_LGUI || s == SDL_SCANCODE_RGUI || s == SDL_SCANCODE_APPLICATION;
}

}  // namespace

std::vector<char32_t> DecodeUtf8(std::string_view s) {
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

namespace {}  // namespace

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

void PcKeyboard::Release(std::vector<pc::KeyEvent>& out) {
  if (!held_.waiting) return;
  if (held_.hasFallback)
    out.push_back(Word(held_.fallback));
  else if (held_.high)
    out.push_back(Press());
  else
    ++strays_;  // no place on a PC keyboard and no text: a key the PC does not have
  held_ = Held{};
}

int PcKeyboard::TakeStrays() {
  const int n = strays_;
  strays_ = 0;
  return n;
}

void PcKeyboard::Flush(std::vector<pc::KeyEvent>& out) {
  Release(out);
  // A key's text comes in the batch of its key, while it is down: text in a later batch, or after
  // the key went up (an input method's, a paste), is text of its own, whatever key came before.
  swallowText_ = false;
}

void PcKeyboard::KeyUp(uint16_t mod) {
  SetMod(mod);
  swallowText_ = false;  // a key's text comes while it is down
}

void PcKeyboard::KeyDown(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t mod,
                         std::vector<pc::KeyEvent>& out) {
  Release(out);
  SetMod(mod);
  swallowText_ = true;
  const bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;

  if (IsModifierKey(scancode) || IsWindowsKey(scancode)) return out.push_back(Press());
  if (scancode == SDL_SCANCODE_PAUSE) {
    // Ctrl+Pause is Ctrl+Break; Pause alone holds a PC until the next key, which the BIOS does in
    // its own keyboard handler: this one has nothing to pass on for it.
    return out.push_back(ctrl ? pc::KeyEvent{pc::KeyEvent::Kind::CtrlBreak, 0} : Press());
  }

  const std::optional<PcKey> key = PcKeyOf(scancode);
  if (!key) {
    // A key the PC has no place for (a layout's extra key, or one a program such as xdotool made
    // up for a character): it counts by its text, with the scan code of the US key for it.
    held_ = Held{true, 0, 0, false, keycode};
    swallowText_ = false;
    return;
  }
  if (TypesFromLayout(*key)) return LayoutKey(*key, keycode, mod, out);
  if (IsKeypadDigit(*key) && !alt && !ctrl && ((mod & KMOD_NUM) != 0) != shift) return Hold(ScanOf(*key));
  if (IsKeypadOperator(*key) && !alt && !ctrl)
    return Hold(static_cast<uint8_t>(pc::key::WordsOf(*key).normal >> 8));
  // A keypad digit that does not type is the cursor block's key, with Shift too (Shift is what
  // made it so under Num Lock). With Alt it composes a code on the PC: nothing is kept here.
  const uint16_t word = pc::key::KeyWord(*key, pc::key::LevelOf(shift && !IsKeypadDigit(*key), ctrl, alt));
  const bool insertKey = *key == PcKey::Insert || *key == PcKey::Keypad0;
  if (insertKey && !alt && !ctrl) insert_ = !insert_;
  out.push_back(word ? Word(word) : Press());
}

void PcKeyboard::Hold(uint8_t high, SDL_Keycode keycode) {
  held_ = Held{true, high, 0, false, keycode};
  swallowText_ = false;
}

void PcKeyboard::LayoutKey(PcKey key, SDL_Keycode keycode, uint16_t mod, std::vector<pc::KeyEvent>& out) {
  const pc::key::KeyWords& words = pc::key::WordsOf(key);
  if (mod & KMOD_LALT) return out.push_back(Word(words.alt));
  if (mod & KMOD_CTRL) {
    // Ctrl+letter by the letter the layout puts on the key; the others by their place.
    if (keycode >= 'a' && keycode <= 'z')
      return out.push_back(Word(static_cast<uint16_t>(ScanOf(key) << 8 | (keycode - 'a' + 1))));
    return out.push_back(words.ctrl ? Word(words.ctrl) : Press());
  }
  Hold(ScanOf(key), keycode);
  // The right Alt is AltGr on many layouts: what it types, when that is another character than
  // the key's own, is the character; otherwise it is Alt.
  if (mod & KMOD_RALT) held_.fallback = words.alt, held_.hasFallback = true;
}

void PcKeyboard::Text(std::string_view utf8, std::vector<pc::KeyEvent>& out) {
  if (swallowText_ && !held_.waiting) {
    swallowText_ = false;  // the text of a key answered already: not a key of its own
    return;
  }
  bool first = true;
  for (const char32_t c : DecodeUtf8(utf8)) {
    const std::optional<uint8_t> code = pc::Cp437FromUnicode(c);
    if (first && held_.waiting) {
      // The key's own character: the one on it, or one it types with Shift (US positions).
      const bool ownCharacter =
          c < 0x80 && (c == static_cast<char32_t>(held_.keycode) ||
                       (c >= 'A' && c <= 'Z' && c + 0x20 == static_cast<char32_t>(held_.keycode)) ||
                       pc::key::ScanCodeForChar(static_cast<uint8_t>(c)) == held_.high);
      if (held_.hasFallback && ownCharacter) {
        out.push_back(Word(held_.fallback));
      } else if (code) {
        const uint8_t high = held_.high ? held_.high : pc::key::ScanCodeForChar(*code);
        out.push_back(Word(static_cast<uint16_t>(high << 8 | *code)));
      } else {
        // The PC has no such character: its key (where it has one) was pressed all the same.
        if (held_.high) out.push_back(Press());
        ++strays_;
      }
      held_ = Held{};
    } else if (code) {
      out.push_back(Word(pc::KeyWordForChar(*code)));
    } else {
      ++strays_;
    }
    first = false;
  }
  swallowText_ = false;
}

}  // namespace faces::window
