#include "platform/web/browser_keys.h"

#include <array>

#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

namespace platform::web {

namespace {

KeyEvent Word(uint16_t w) {
  return KeyEvent{KeyEvent::Kind::Key, w};
}
KeyEvent Scan(int scan) {
  return Word(static_cast<uint16_t>(scan << 8));
}

struct Place {
  std::string_view code;
  uint8_t scan;
};

// Scan codes of the typing keys, by their place on the keyboard.
constexpr std::array<Place, 61> kTypingKeys{{
    {"Backquote", 0x29},    {"Digit1", 0x02},         {"Digit2", 0x03},    {"Digit3", 0x04},
    {"Digit4", 0x05},       {"Digit5", 0x06},         {"Digit6", 0x07},    {"Digit7", 0x08},
    {"Digit8", 0x09},       {"Digit9", 0x0A},         {"Digit0", 0x0B},    {"Minus", 0x0C},
    {"Equal", 0x0D},        {"KeyQ", 0x10},           {"KeyW", 0x11},      {"KeyE", 0x12},
    {"KeyR", 0x13},         {"KeyT", 0x14},           {"KeyY", 0x15},      {"KeyU", 0x16},
    {"KeyI", 0x17},         {"KeyO", 0x18},           {"KeyP", 0x19},      {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B}, {"KeyA", 0x1E},           {"KeyS", 0x1F},      {"KeyD", 0x20},
    {"KeyF", 0x21},         {"KeyG", 0x22},           {"KeyH", 0x23},      {"KeyJ", 0x24},
    {"KeyK", 0x25},         {"KeyL", 0x26},           {"Semicolon", 0x27}, {"Quote", 0x28},
    {"Backslash", 0x2B},    {"IntlBackslash", 0x56},  {"KeyZ", 0x2C},      {"KeyX", 0x2D},
    {"KeyC", 0x2E},         {"KeyV", 0x2F},           {"KeyB", 0x30},      {"KeyN", 0x31},
    {"KeyM", 0x32},         {"Comma", 0x33},          {"Period", 0x34},    {"Slash", 0x35},
    {"Space", 0x39},        {"NumpadMultiply", 0x37}, {"Numpad7", 0x47},   {"Numpad8", 0x48},
    {"Numpad9", 0x49},      {"NumpadSubtract", 0x4A}, {"Numpad4", 0x4B},   {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},      {"NumpadAdd", 0x4E},      {"Numpad1", 0x4F},   {"Numpad2", 0x50},
    {"Numpad3", 0x51},
}};
// The rest of the keypad (the grey / and the decimal key, and 0 beside them).
constexpr std::array<Place, 3> kMoreKeypad{
    {{"Numpad0", 0x52}, {"NumpadDecimal", 0x53}, {"NumpadDivide", 0x35}}};

uint8_t TypingScan(std::string_view code) {
  for (const Place& p : kTypingKeys)
    if (p.code == code) return p.scan;
  for (const Place& p : kMoreKeypad)
    if (p.code == code) return p.scan;
  return 0;
}

// The editing and cursor keys: plain (or with Shift), with Ctrl, with Alt; as INT 16h reads them.
enum class Nav : uint8_t { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Count };
constexpr uint8_t kNavPlain[] = {0x48, 0x50, 0x4B, 0x4D, 0x47, 0x4F, 0x49, 0x51, 0x52, 0x53};
constexpr uint8_t kNavCtrl[] = {0x8D, 0x91, 0x73, 0x74, 0x77, 0x75, 0x84, 0x76, 0x92, 0x93};
constexpr uint8_t kNavAlt[] = {0x98, 0xA0, 0x9B, 0x9D, 0x97, 0x9F, 0x99, 0xA1, 0xA2, 0xA3};
// KeyboardEvent.key names of those keys, in the order above; the same names come from the keypad
// with Num Lock off.
constexpr std::string_view kNavNames[] = {"ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home",
                                          "End",     "PageUp",    "PageDown",  "Insert",     "Delete"};

std::optional<Nav> NavFromKey(std::string_view key) {
  for (size_t i = 0; i < static_cast<size_t>(Nav::Count); ++i)
    if (kNavNames[i] == key) return static_cast<Nav>(i);
  return std::nullopt;
}

KeyEvent NavKey(Nav k, int mods) {
  const auto i = static_cast<size_t>(k);
  if (mods & mod::kCtrl) return Scan(kNavCtrl[i]);
  if (mods & mod::kAlt) return Scan(kNavAlt[i]);
  return Scan(kNavPlain[i]);
}

KeyEvent FunctionKey(int n, int mods) {
  if (mods & mod::kCtrl) return Scan(n <= 10 ? 0x5E + n - 1 : 0x89 + n - 11);
  if (mods & mod::kAlt) return Scan(n <= 10 ? 0x68 + n - 1 : 0x8B + n - 11);
  if (mods & mod::kShift) return Scan(n <= 10 ? 0x54 + n - 1 : 0x87 + n - 11);
  return Scan(n <= 10 ? 0x3B + n - 1 : 0x85 + n - 11);
}

// "F1".."F12" as 1..12; 0 for anything else.
int FunctionNumber(std::string_view code) {
  if (code.size() < 2 || code.size() > 3 || code[0] != 'F') return 0;
  int n = 0;
  for (char c : code.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 12 ? n : 0;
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

// Alt with a typing key: the scan code alone; the digits and - = have codes of their own.
std::optional<KeyEvent> AltKey(uint8_t scan) {
  if (scan >= 0x02 && scan <= 0x0D) return Scan(0x78 + scan - 0x02);  // 1..9, 0, -, =
  if (scan == 0x39 || scan >= 0x47) return std::nullopt;              // Alt+Space and Alt+keypad: no key word
  return Scan(scan);
}

// Ctrl with a typing key: the control characters the PC keyboard gives, nothing for the rest.
std::optional<KeyEvent> CtrlKey(uint8_t scan, char32_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
  if (ch >= 'a' && ch <= 'z') {
    // The letter's scan code on a US keyboard: the key that types it in the user's layout may lie
    // elsewhere (Z and Y swap places on a German one) and the control code follows the letter.
    const uint8_t letterScan = key::ScanCodeForChar(static_cast<uint8_t>(ch));
    return Word(static_cast<uint16_t>(letterScan << 8 | (ch - 'a' + 1)));
  }
  switch (scan) {
    case 0x1A:
      return Word(0x1A1B);  // Ctrl+[
    case 0x1B:
      return Word(0x1B1D);  // Ctrl+]
    case 0x2B:
      return Word(0x2B1C);  // Ctrl+backslash
    case 0x0C:
      return Word(0x0C1F);  // Ctrl+-
    case 0x07:
      return Word(0x071E);  // Ctrl+6
    case 0x03:
      return Word(0x0300);  // Ctrl+2: NUL
    case 0x39:
      return Word(0x3920);  // Ctrl+Space
    case 0x37:
      return Word(0x9600);  // Ctrl+keypad *
    case 0x4A:
      return Word(0x8E00);  // Ctrl+keypad -
    case 0x4E:
      return Word(0x9000);  // Ctrl+keypad +
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<KeyEvent> PcKeyFromBrowser(std::string_view code, std::string_view key, int mods) {
  // The system's own key and its combinations belong to the system and the browser.
  if (mods & mod::kMeta) return std::nullopt;
  if (IsModifierKey(code)) return KeyEvent{KeyEvent::Kind::Modifier, 0};
  // Ctrl+Pause is Ctrl+Break; browsers name that key "Cancel" where the system folds the two.
  if ((code == "Pause" && (mods & mod::kCtrl)) || key == "Cancel")
    return KeyEvent{KeyEvent::Kind::CtrlBreak, 0};
  if (code == "Pause") return std::nullopt;  // the PC's Pause holds the machine; not here

  const bool ctrl = (mods & mod::kCtrl) && !(mods & mod::kAltGraph);
  const bool alt = (mods & mod::kAlt) && !(mods & mod::kAltGraph);
  const int held = (mods & mod::kShift) | (ctrl ? mod::kCtrl : 0) | (alt ? mod::kAlt : 0);

  if (code == "Enter" || code == "NumpadEnter") {
    if (ctrl) return Word(key::kCtrlEnter);
    if (alt) return Word(code == "Enter" ? 0x1C00 : 0xA600);
    return Word(key::kEnter);
  }
  if (code == "Escape") return Word(alt ? 0x0100 : key::kEsc);
  if (code == "Backspace") return Word(ctrl ? 0x0E7F : alt ? 0x0E00 : key::kBackspace);
  if (code == "Tab") {
    if (ctrl) return Scan(0x94);
    if (alt) return Scan(0xA5);
    return Word((mods & mod::kShift) ? key::kShiftTab : key::kTab);
  }
  if (const int n = FunctionNumber(code)) return FunctionKey(n, held);
  // The cursor block, and the keypad with Num Lock off (its key then names the cursor key).
  if (const auto nav = NavFromKey(key)) return NavKey(*nav, held);

  const uint8_t scan = TypingScan(code);
  const std::optional<char32_t> ch = SingleCharacter(key);
  if (alt) return scan ? AltKey(scan) : std::nullopt;
  if (ctrl) {
    // A layout without Latin letters still has them on its letter keys for Ctrl.
    const bool latin = ch && ((*ch >= 'a' && *ch <= 'z') || (*ch >= 'A' && *ch <= 'Z'));
    if (!latin && code.size() == 4 && code.substr(0, 3) == "Key")
      return CtrlKey(scan, static_cast<char32_t>(code[3]));
    return ch ? CtrlKey(scan, *ch) : std::nullopt;
  }
  if (!ch) return std::nullopt;  // a named key the PC keyboard does not have
  const std::optional<uint8_t> c = Cp437FromUnicode(*ch);
  if (!c || *c < 0x20) return std::nullopt;
  const uint8_t wordScan = scan ? scan : key::ScanCodeForChar(*c);
  return Word(static_cast<uint16_t>(wordScan << 8 | *c));
}

namespace {

// The letter a shortcut names: browsers follow the layout's letter, and the key's place where the
// layout types no Latin letter there.
char ShortcutLetter(std::string_view code, std::string_view key) {
  if (key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= 'A' && key[0] <= 'Z')))
    return static_cast<char>(key[0] | 0x20);
  if (code.size() == 4 && code.substr(0, 3) == "Key") return static_cast<char>(code[3] | 0x20);
  return 0;
}

bool IsBrowserKey(std::string_view code, std::string_view key, int mods) {
  const int held = mods & (mod::kShift | mod::kCtrl | mod::kAlt);
  const bool ctrl = held & mod::kCtrl, alt = held & mod::kAlt;
  // Reload, fullscreen.
  if ((code == "F5" && !alt) || (code == "F11" && held == 0)) return true;
  if (ctrl && !alt) {
    // Zoom: Ctrl with - = + 0 on the main keys or the keypad.
    constexpr std::string_view kZoom[] = {"Minus", "Equal", "Digit0", "NumpadAdd", "NumpadSubtract", "Numpad0"};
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

}  // namespace

KeyRoute RouteKey(std::string_view code, std::string_view key, int mods) {
  if (code == "F6" && (mods & (mod::kShift | mod::kCtrl | mod::kAlt | mod::kMeta)) == 0) return KeyRoute::LeaveScreen;
  // AltGr types the layout's third level, whatever the Ctrl and Alt it reports beside it.
  if (!(mods & mod::kAltGraph) && IsBrowserKey(code, key, mods)) return KeyRoute::Browser;
  return PcKeyFromBrowser(code, key, mods) ? KeyRoute::Pc : KeyRoute::Browser;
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

}  // namespace platform::web
