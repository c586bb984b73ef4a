#include "faces/page/browser_keys.h"

#include <array>
#include <span>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace faces::page {

namespace {

using pc::key::Level;
using pc::key::PcKey;

pc::KeyEvent Word(uint16_t w) {
  return pc::KeyEvent{pc::KeyEvent::Kind::Key, w};
}

struct Place {
  std::string_view code;
  PcKey key;
};

// The typing keys and the keypad by their KeyboardEvent.code, the key's place on the keyboard.
// The grey / types as the BIOS's plain word for it, that of the / key (35h).
constexpr std::array<Place, 64> kTypingKeys{{
    {"Backquote", PcKey::Backquote},
    {"Digit1", PcKey::Digit1},
    {"Digit2", PcKey::Digit2},
    {"Digit3", PcKey::Digit3},
    {"Digit4", PcKey::Digit4},
    {"Digit5", PcKey::Digit5},
    {"Digit6", PcKey::Digit6},
    {"Digit7", PcKey::Digit7},
    {"Digit8", PcKey::Digit8},
    {"Digit9", PcKey::Digit9},
    {"Digit0", PcKey::Digit0},
    {"Minus", PcKey::Minus},
    {"Equal", PcKey::Equals},
    {"KeyQ", PcKey::Q},
    {"KeyW", PcKey::W},
    {"KeyE", PcKey::E},
    {"KeyR", PcKey::R},
    {"KeyT", PcKey::T},
    {"KeyY", PcKey::Y},
    {"KeyU", PcKey::U},
    {"KeyI", PcKey::I},
    {"KeyO", PcKey::O},
    {"KeyP", PcKey::P},
    {"BracketLeft", PcKey::LeftBracket},
    {"BracketRight", PcKey::RightBracket},
    {"KeyA", PcKey::A},
    {"KeyS", PcKey::S},
    {"KeyD", PcKey::D},
    {"KeyF", PcKey::F},
    {"KeyG", PcKey::G},
    {"KeyH", PcKey::H},
    {"KeyJ", PcKey::J},
    {"KeyK", PcKey::K},
    {"KeyL", PcKey::L},
    {"Semicolon", PcKey::Semicolon},
    {"Quote", PcKey::Quote},
    {"Backslash", PcKey::Backslash},
    {"IntlBackslash", PcKey::Intl102},
    {"KeyZ", PcKey::Z},
    {"KeyX", PcKey::X},
    {"KeyC", PcKey::C},
    {"KeyV", PcKey::V},
    {"KeyB", PcKey::B},
    {"KeyN", PcKey::N},
    {"KeyM", PcKey::M},
    {"Comma", PcKey::Comma},
    {"Period", PcKey::Period},
    {"Slash", PcKey::Slash},
    {"Space", PcKey::Space},
    {"NumpadMultiply", PcKey::KeypadMultiply},
    {"Numpad7", PcKey::Keypad7},
    {"Numpad8", PcKey::Keypad8},
    {"Numpad9", PcKey::Keypad9},
    {"NumpadSubtract", PcKey::KeypadMinus},
    {"Numpad4", PcKey::Keypad4},
    {"Numpad5", PcKey::Keypad5},
    {"Numpad6", PcKey::Keypad6},
    {"NumpadAdd", PcKey::KeypadPlus},
    {"Numpad1", PcKey::Keypad1},
    {"Numpad2", PcKey::Keypad2},
    {"Numpad3", PcKey::Keypad3},
    {"Numpad0", PcKey::Keypad0},
    {"NumpadDecimal", PcKey::KeypadPeriod},
    {"NumpadDivide", PcKey::Slash},
}};

std::optional<PcKey> TypingKey(std::string_view code) {
  for (const Place& p : kTypingKeys)
    if (p.code == code) return p.key;
  return std::nullopt;
}

// The editing and cursor keys by their KeyboardEvent.key names; the same names come from the
// keypad with Num Lock off.
constexpr std::array<Place, 10> kNavKeys{{
    {"ArrowUp", PcKey::Up},
    {"ArrowDown", PcKey::Down},
    {"ArrowLeft", PcKey::Left},
    {"ArrowRight", PcKey::Right},
    {"Home", PcKey::Home},
    {"End", PcKey::End},
    {"PageUp", PcKey::PageUp},
    {"PageDown", PcKey::PageDown},
    {"Insert", PcKey::Insert},
    {"Delete", PcKey::Delete},
}};

// The special keys by their KeyboardEvent.code.
constexpr std::array<Place, 16> kSpecialKeys{{
    {"Escape", PcKey::Esc},
    {"Backspace", PcKey::Backspace},
    {"Tab", PcKey::Tab},
    {"Enter", PcKey::Enter},
    {"F1", PcKey::F1},
    {"F2", PcKey::F2},
    {"F3", PcKey::F3},
    {"F4", PcKey::F4},
    {"F5", PcKey::F5},
    {"F6", PcKey::F6},
    {"F7", PcKey::F7},
    {"F8", PcKey::F8},
    {"F9", PcKey::F9},
    {"F10", PcKey::F10},
    {"F11", PcKey::F11},
    {"F12", PcKey::F12},
}};

std::optional<PcKey> Find(std::span<const Place> places, std::string_view name) {
  for (const Place& p : places)
    if (p.code == name) return p.key;
  return std::nullopt;
}

// The one code point of `key` (UTF-8), or nullopt when it is a name or several characters.
std::optional<char32_t> SingleCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(key[0]);
  size_t len = b0 < 0x80             ? 1
               : (b0 & 0xE0) == 0xC0 ? 2
               : (b0 & 0xF0) == 0xE0 ? 3
               : (b0 & 0xF8) == 0xF0 ? 4
                                     : 0;
  if (len == 0 || key.size() != len) return std::nullopt;
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(key[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return cp;
}

bool IsModifierKey(std::string_view code) {
  constexpr std::string_view kModifiers[] = {"ShiftLeft",    "ShiftRight", "ControlLeft",
                                             "ControlRight", "AltLeft",    "AltRight",
                                             "CapsLock",     "NumLock",    "ScrollLock"};
  for (std::string_view m : kModifiers)
    if (m == code) return true;
  return false;
}

std::optional<pc::KeyEvent> WordOf(PcKey k, Level level) {
  const uint16_t word = pc::key::WithoutE0(pc::key::KeyWord(k, level));
  if (!word) return std::nullopt;
  return Word(word);
}

bool IsLatinLetter(char32_t ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// Ctrl with a typing key. A Latin letter gives the control code of the letter the layout types
// (Z and Y swap places on a German keyboard, and the code follows the letter) with that letter's
// US scan code; any other character that of the key's place, which a layout without Latin letters
// has on its letter keys.
std::optional<pc::KeyEvent> CtrlKey(std::optional<PcKey> place, std::optional<char32_t> ch) {
  if (!ch) return std::nullopt;
  if (IsLatinLetter(*ch)) {
    const char name[] = {'K', 'e', 'y', static_cast<char>(*ch & ~0x20)};
    return WordOf(*TypingKey(std::string_view(name, 4)), Level::Ctrl);
  }
  return place ? WordOf(*place, Level::Ctrl) : std::nullopt;
}

// A typed character: the layout's character in code page 437 with the scan code of the key's place
// (or of the US key that types it, where the key has no place of its own).
std::optional<pc::KeyEvent> TypedCharacter(std::optional<PcKey> place, std::optional<char32_t> ch) {
  if (!ch) return std::nullopt;                                // a named key the PC keyboard does not have
  const std::optional<uint8_t> c = pc::Cp437FromUnicode(*ch);  // printable characters only
  if (!c) return std::nullopt;
  const uint8_t scan = place ? pc::key::ScanCodeOf(*place) : pc::key::ScanCodeForChar(*c);
  return Word(static_cast<uint16_t>(scan << 8 | *c));
}

}  // namespace

bool IsAnswer(const pc::KeyEvent& event) {
  return event.kind == pc::KeyEvent::Kind::Key && static_cast<uint8_t>(event.word) == '\r';
}

std::optional<pc::KeyEvent> PcKeyFromBrowser(std::string_view code, std::string_view key, int mods) {
  // The system's own key and its combinations belong to the system and the browser.
  if (mods & mod::kMeta) return std::nullopt;
  if (IsModifierKey(code)) return pc::KeyEvent{pc::KeyEvent::Kind::Modifier, 0};
  // Ctrl+Pause is Ctrl+Break; browsers name that key "Cancel" where the system folds the two.
  if ((code == "Pause" && (mods & mod::kCtrl)) || key == "Cancel")
    return pc::KeyEvent{pc::KeyEvent::Kind::CtrlBreak, 0};

  const bool ctrl = (mods & mod::kCtrl) && !(mods & mod::kAltGraph);
  const bool alt = (mods & mod::kAlt) && !(mods & mod::kAltGraph);
  // Ctrl before Alt before Shift, as browsers report a key with several held.
  const Level level = ctrl                   ? Level::Ctrl
                      : alt                  ? Level::Alt
                      : (mods & mod::kShift) ? Level::Shift
                                             : Level::Normal;

  // The keypad's Enter gives the main Enter's words, and its own with Alt.
  if (code == "NumpadEnter") return WordOf(level == Level::Alt ? PcKey::KeypadEnter : PcKey::Enter, level);
  if (const auto special = Find(kSpecialKeys, code)) return WordOf(*special, level);
  // The cursor block, and the keypad with Num Lock off (its key then names the cursor key).
  if (const auto nav = Find(kNavKeys, key))
    return WordOf(*nav, level == Level::Shift ? Level::Normal : level);

  const std::optional<PcKey> place = TypingKey(code);
  const std::optional<char32_t> ch = SingleCharacter(key);
  if (alt) {
    // Alt+Space opens the system's window menu; Alt with the keypad composes a code.
    if (!place || *place == PcKey::Space) return std::nullopt;
    return WordOf(*place, Level::Alt);
  }
  if (ctrl) return CtrlKey(place, ch);
  return TypedCharacter(place, ch);
}

namespace {

// The letter a shortcut names: browsers follow the layout's letter, and the key's place where the
// layout types no Latin letter there.
char ShortcutLetter(std::string_view code, std::string_view key) {
  if (key.size() == 1 && IsLatinLetter(static_cast<unsigned char>(key[0])))
    return static_cast<char>(key[0] | 0x20);
  if (code.size() == 4 && code.substr(0, 3) == "Key") return static_cast<char>(code[3] | 0x20);
  return 0;
}

bool IsBrowserKey(std::string_view code, std::string_view key, int mods) {
  const int held = mods & (mod::kShift | mod::kCtrl | mod::kAlt);
  const bool ctrl = held & mod::kCtrl, alt = held & mod::kAlt;
  // Reload, fullscreen, the developer tools.
  if ((code == "F5" && !alt) || ((code == "F11" || code == "F12") && held == 0)) return true;
  if (held == (mod::kCtrl | mod::kShift)) {
    switch (ShortcutLetter(code, key)) {
      case 'i':  // the developer tools, the console, the element picker (Firefox's console: K)
      case 'j':
      case 'c':
      case 'k':
        return true;
      default:
        break;
    }
  }
  if (ctrl && !alt) {
    // Zoom: Ctrl with - = + 0 on the main keys or the keypad.
    constexpr std::string_view kZoom[] = {"Minus",     "Equal",          "Digit0",
                                          "NumpadAdd", "NumpadSubtract", "Numpad0"};
    for (std::string_view z : kZoom)
      if (code == z) return true;
    // Tabs and pages.
    if (code == "PageUp" || code == "PageDown" || code == "Tab") return true;
    switch (ShortcutLetter(code, key)) {
      case 'r':  // reload
      case 'f':  // find, find next
      case 'g':
      case 'l':  // the address bar
      case 't':  // a new tab, a new window, closing the tab (browsers never give a page these)
      case 'n':
      case 'w':
        return true;
      case 'c':  // copy, while something of the page is selected
        return (mods & mod::kSelection) != 0;
      default:
        break;
    }
    if (code == "Insert") return (mods & mod::kSelection) != 0;
  }
  // Back, forward, the home page.
  if (alt && !ctrl && (code == "ArrowLeft" || code == "ArrowRight" || code == "Home")) return true;
  return false;
}

// The browser's shortcuts that are keys of the PC's too: the browser's while the program would do
// nothing with them.
bool IsBrowserShortcut(std::string_view code, std::string_view key, int mods) {
  const int held = mods & (mod::kShift | mod::kCtrl | mod::kAlt);
  const char letter = ShortcutLetter(code, key);
  if (held == mod::kCtrl) {
    switch (letter) {
      case 'p':  // print
      case 's':  // save the page
      case 'd':  // bookmark it
      case 'u':  // its source
      case 'h':  // history
      case 'j':  // downloads
      case 'o':  // open a file
        return true;
      default:
        return false;
    }
  }
  // The address bar and the browser's menu.
  return held == mod::kAlt && (letter == 'd' || letter == 'f');
}

}  // namespace

KeyRoute RouteKey(std::string_view code, std::string_view key, int mods, bool (*uses)(uint16_t word)) {
  if (mods & mod::kOnScreen) return PcKeyFromBrowser(code, key, mods) ? KeyRoute::Pc : KeyRoute::Browser;
  if (code == "F6" && (mods & (mod::kShift | mod::kCtrl | mod::kAlt | mod::kMeta)) == 0)
    return KeyRoute::LeaveScreen;
  // AltGr types the layout's third level, whatever the Ctrl and Alt it reports beside it.
  if (!(mods & mod::kAltGraph) && IsBrowserKey(code, key, mods)) return KeyRoute::Browser;
  const std::optional<pc::KeyEvent> event = PcKeyFromBrowser(code, key, mods);
  if (!event) return KeyRoute::Browser;
  if (uses && !(mods & mod::kAltGraph) && event->kind == pc::KeyEvent::Kind::Key &&
      IsBrowserShortcut(code, key, mods) && !uses(event->word))
    return KeyRoute::Browser;
  return KeyRoute::Pc;
}

uint8_t ShiftStateFromBrowser(int mods) {
  uint8_t flags = 0;
  if (mods & mod::kShift) flags |= 0x02;  // left Shift: the browser does not say which one is held
  if (mods & mod::kCtrl) flags |= 0x04;
  if (mods & mod::kAlt) flags |= 0x08;
  if (mods & mod::kScrollLock) flags |= 0x10;
  if (mods & mod::kNumLock) flags |= 0x20;
  if (mods & mod::kCapsLock) flags |= 0x40;
  return flags;
}

}  // namespace faces::page
