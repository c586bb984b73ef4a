// BIOS key words (scan code << 8 | character) of the PC keyboard, US layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace pc::key {

inline constexpr uint16_t kEnter = 0x1C0D;
inline constexpr uint16_t kEsc = 0x011B;
inline constexpr uint16_t kBackspace = 0x0E08;
inline constexpr uint16_t kTab = 0x0F09;
inline constexpr uint16_t kCtrlEnter = 0x1C0A;  // line feed
inline constexpr uint16_t kUp = 0x4800;
inline constexpr uint16_t kDown = 0x5000;
inline constexpr uint16_t kLeft = 0x4B00;
inline constexpr uint16_t kRight = 0x4D00;
inline constexpr uint16_t kHome = 0x4700;
inline constexpr uint16_t kEnd = 0x4F00;
inline constexpr uint16_t kPgUp = 0x4900;
inline constexpr uint16_t kPgDn = 0x5100;
inline constexpr uint16_t kIns = 0x5200;
inline constexpr uint16_t kDel = 0x5300;
inline constexpr uint16_t kCtrlLeft = 0x7300;
inline constexpr uint16_t kCtrlRight = 0x7400;
inline constexpr uint16_t kCtrlEnd = 0x7500;
inline constexpr uint16_t kCtrlHome = 0x7700;
inline constexpr uint16_t kCtrlPgUp = 0x8400;
inline constexpr uint16_t kCtrlPgDn = 0x7600;
inline constexpr uint16_t kShiftTab = 0x0F00;
inline constexpr uint16_t kF1 = 0x3B00;  // F1..F10 are 3Bh..44h
inline constexpr uint16_t kF11 = 0x8500;
inline constexpr uint16_t kF12 = 0x8600;
inline constexpr uint16_t F(int n) {
  return n <= 10 ? static_cast<uint16_t>((0x3A + n) << 8) : static_cast<uint16_t>((0x84 + n - 10) << 8);
}

// A key word with no character of its own: a zero character, or E0h with a scan code (the grey
// cursor block of an enhanced keyboard).
constexpr bool IsExtendedKey(uint16_t word) {
  const uint8_t ch = static_cast<uint8_t>(word);
  return ch == 0 || (ch == 0xE0 && (word >> 8) != 0);
}

// The keys of the PC keyboard (the enhanced 102-key layout, US legends), by their place.
enum class PcKey : uint8_t {
  // clang-format off
  Esc, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0, Minus,
  Equals, Backspace, Tab, Q, W, E, R, T, Y, U, I, O, P, LeftBracket, RightBracket, Enter, A, S, D,
  F, G, H, J, K, L, Semicolon, Quote, Backquote, Backslash, Z, X, C, V, B, N, M, Comma, Period,
  Slash, Space, Intl102,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  // the grey cursor block
  Insert, Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right,
  // the keypad
  Keypad7, Keypad8, Keypad9, Keypad4, Keypad5, Keypad6, Keypad1, Keypad2, Keypad3, Keypad0,
  KeypadPeriod, KeypadDivide, KeypadMultiply, KeypadMinus, KeypadPlus, KeypadEnter,
  // clang-format on
  Count
};

// What INT 16h reads for a key alone, with Shift, with Ctrl and with Alt (0: the BIOS stores no
// word). The typing keys give their US character; a face whose host has another layout keeps the
// scan code and takes the character from the layout. The keypad's digit keys give the cursor
// block's words alone and their digits with Shift (Num Lock swaps the two); with Alt they compose
// a character code and store nothing. The grey block has E0h where the keypad has 00h.
struct KeyWords {
  PcKey key;
  uint16_t normal, shift, ctrl, alt;
};

namespace detail {
// A typing key of the main block: `scan`, its two characters, its Ctrl word (0: none); Alt gives
// the scan code alone.
constexpr KeyWords Typing(PcKey k, uint8_t scan, char normal, char shift, uint16_t ctrl) {
  const auto w = [scan](char c) { return static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(c)); };
  return {k, w(normal), w(shift), ctrl, static_cast<uint16_t>(scan << 8)};
}
constexpr KeyWords Letter(PcKey k, uint8_t scan, char lower) {
  return Typing(k, scan, lower, static_cast<char>(lower - 0x20),
                static_cast<uint16_t>(scan << 8 | (lower - 'a' + 1)));
}
// A digit-row key: Alt gives 78h-83h for 1-9, 0, - and =.
constexpr KeyWords DigitRow(PcKey k, uint8_t scan, char normal, char shift, uint16_t ctrl) {
  KeyWords w = Typing(k, scan, normal, shift, ctrl);
  w.alt = static_cast<uint16_t>((scan - 0x02 + 0x78) << 8);
  return w;
}
// F1-F12: four rows of scan codes with nothing in the character byte.
constexpr KeyWords Function(PcKey k, int n) {
  const auto w = [n](int from1, int from11) {
    return static_cast<uint16_t>((n <= 10 ? from1 + n - 1 : from11 + n - 11) << 8);
  };
  return {k, w(0x3B, 0x85), w(0x54, 0x87), w(0x5E, 0x89), w(0x68, 0x8B)};
}
constexpr KeyWords Grey(PcKey k, uint8_t scan, uint8_t ctrl, uint8_t alt) {
  const auto e0 = static_cast<uint16_t>(scan << 8 | 0xE0);
  return {k, e0, e0, static_cast<uint16_t>(ctrl << 8 | 0xE0), static_cast<uint16_t>(alt << 8)};
}
constexpr KeyWords Keypad(PcKey k, uint8_t scan, char digit, uint8_t ctrl) {
  return {k, static_cast<uint16_t>(scan << 8), static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(digit)),
          static_cast<uint16_t>(ctrl << 8), 0};
}
}  // namespace detail

// clang-format off
inline constexpr KeyWords kPcKeyboard[] = {
    {PcKey::Esc, 0x011B, 0x011B, 0x011B, 0x0100},
    detail::DigitRow(PcKey::Digit1, 0x02, '1', '!', 0),
    detail::DigitRow(PcKey::Digit2, 0x03, '2', '@', 0x0300),
    detail::DigitRow(PcKey::Digit3, 0x04, '3', '#', 0),
    detail::DigitRow(PcKey::Digit4, 0x05, '4', '$', 0),
    detail::DigitRow(PcKey::Digit5, 0x06, '5', '%', 0),
    detail::DigitRow(PcKey::Digit6, 0x07, '6', '^', 0x071E),
    detail::DigitRow(PcKey::Digit7, 0x08, '7', '&', 0),
    detail::DigitRow(PcKey::Digit8, 0x09, '8', '*', 0),
    detail::DigitRow(PcKey::Digit9, 0x0A, '9', '(', 0),
    detail::DigitRow(PcKey::Digit0, 0x0B, '0', ')', 0),
    detail::DigitRow(PcKey::Minus, 0x0C, '-', '_', 0x0C1F),
    detail::DigitRow(PcKey::Equals, 0x0D, '=', '+', 0),
    {PcKey::Backspace, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {PcKey::Tab, 0x0F09, 0x0F00, 0x9400, 0xA500},
    detail::Letter(PcKey::Q, 0x10, 'q'), detail::Letter(PcKey::W, 0x11, 'w'),
    detail::Letter(PcKey::E, 0x12, 'e'), detail::Letter(PcKey::R, 0x13, 'r'),
    detail::Letter(PcKey::T, 0x14, 't'), detail::Letter(PcKey::Y, 0x15, 'y'),
    detail::Letter(PcKey::U, 0x16, 'u'), detail::Letter(PcKey::I, 0x17, 'i'),
    detail::Letter(PcKey::O, 0x18, 'o'), detail::Letter(PcKey::P, 0x19, 'p'),
    detail::Typing(PcKey::LeftBracket, 0x1A, '[', '{', 0x1A1B),
    detail::Typing(PcKey::RightBracket, 0x1B, ']', '}', 0x1B1D),
    {PcKey::Enter, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    detail::Letter(PcKey::A, 0x1E, 'a'), detail::Letter(PcKey::S, 0x1F, 's'),
    detail::Letter(PcKey::D, 0x20, 'd'), detail::Letter(PcKey::F, 0x21, 'f'),
    detail::Letter(PcKey::G, 0x22, 'g'), detail::Letter(PcKey::H, 0x23, 'h'),
    detail::Letter(PcKey::J, 0x24, 'j'), detail::Letter(PcKey::K, 0x25, 'k'),
    detail::Letter(PcKey::L, 0x26, 'l'),
    detail::Typing(PcKey::Semicolon, 0x27, ';', ':', 0),
    detail::Typing(PcKey::Quote, 0x28, '\'', '"', 0),
    detail::Typing(PcKey::Backquote, 0x29, '`', '~', 0),
    detail::Typing(PcKey::Backslash, 0x2B, '\\', '|', 0x2B1C),
    detail::Letter(PcKey::Z, 0x2C, 'z'), detail::Letter(PcKey::X, 0x2D, 'x'),
    detail::Letter(PcKey::C, 0x2E, 'c'), detail::Letter(PcKey::V, 0x2F, 'v'),
    detail::Letter(PcKey::B, 0x30, 'b'), detail::Letter(PcKey::N, 0x31, 'n'),
    detail::Letter(PcKey::M, 0x32, 'm'),
    detail::Typing(PcKey::Comma, 0x33, ',', '<', 0),
    detail::Typing(PcKey::Period, 0x34, '.', '>', 0),
    detail::Typing(PcKey::Slash, 0x35, '/', '?', 0),
    {PcKey::Space, 0x3920, 0x3920, 0x3920, 0x3920},
    // The 102nd key of ISO keyboards, beside the left Shift: its characters are the layout's.
    detail::Typing(PcKey::Intl102, 0x56, '\\', '|', 0),
    detail::Function(PcKey::F1, 1), detail::Function(PcKey::F2, 2), detail::Function(PcKey::F3, 3),
    detail::Function(PcKey::F4, 4), detail::Function(PcKey::F5, 5), detail::Function(PcKey::F6, 6),
    detail::Function(PcKey::F7, 7), detail::Function(PcKey::F8, 8), detail::Function(PcKey::F9, 9),
    detail::Function(PcKey::F10, 10), detail::Function(PcKey::F11, 11), detail::Function(PcKey::F12, 12),
    detail::Grey(PcKey::Insert, 0x52, 0x92, 0xA2), detail::Grey(PcKey::Delete, 0x53, 0x93, 0xA3),
    detail::Grey(PcKey::Home, 0x47, 0x77, 0x97), detail::Grey(PcKey::End, 0x4F, 0x75, 0x9F),
    detail::Grey(PcKey::PageUp, 0x49, 0x84, 0x99), detail::Grey(PcKey::PageDown, 0x51, 0x76, 0xA1),
    detail::Grey(PcKey::Up, 0x48, 0x8D, 0x98), detail::Grey(PcKey::Down, 0x50, 0x91, 0xA0),
    detail::Grey(PcKey::Left, 0x4B, 0x73, 0x9B), detail::Grey(PcKey::Right, 0x4D, 0x74, 0x9D),
    detail::Keypad(PcKey::Keypad7, 0x47, '7', 0x77), detail::Keypad(PcKey::Keypad8, 0x48, '8', 0x8D),
    detail::Keypad(PcKey::Keypad9, 0x49, '9', 0x84), detail::Keypad(PcKey::Keypad4, 0x4B, '4', 0x73),
    detail::Keypad(PcKey::Keypad5, 0x4C, '5', 0x8F), detail::Keypad(PcKey::Keypad6, 0x4D, '6', 0x74),
    detail::Keypad(PcKey::Keypad1, 0x4F, '1', 0x75), detail::Keypad(PcKey::Keypad2, 0x50, '2', 0x91),
    detail::Keypad(PcKey::Keypad3, 0x51, '3', 0x76), detail::Keypad(PcKey::Keypad0, 0x52, '0', 0x92),
    detail::Keypad(PcKey::KeypadPeriod, 0x53, '.', 0x93),
    {PcKey::KeypadDivide, 0xE02F, 0xE02F, 0x9500, 0xA400},
    {PcKey::KeypadMultiply, 0x372A, 0x372A, 0x9600, 0x3700},
    {PcKey::KeypadMinus, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {PcKey::KeypadPlus, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {PcKey::KeypadEnter, 0xE00D, 0xE00D, 0xE00A, 0xA600},
};
// clang-format on

namespace detail {
constexpr bool InKeyOrder() {
  for (size_t i = 0; i < std::size(kPcKeyboard); ++i)
    if (static_cast<size_t>(kPcKeyboard[i].key) != i) return false;
  return std::size(kPcKeyboard) == static_cast<size_t>(PcKey::Count);
}
static_assert(InKeyOrder(), "kPcKeyboard has one row per key, in the order of PcKey");
}  // namespace detail

constexpr const KeyWords& WordsOf(PcKey k) {
  return kPcKeyboard[static_cast<size_t>(k)];
}

// Which of a key's words the modifiers held select.
enum class Level : uint8_t { Normal, Shift, Ctrl, Alt };
// As the BIOS decides: Alt before Ctrl before Shift.
constexpr Level LevelOf(bool shift, bool ctrl, bool alt) {
  return alt ? Level::Alt : ctrl ? Level::Ctrl : shift ? Level::Shift : Level::Normal;
}
constexpr uint16_t KeyWord(PcKey k, Level level) {
  const KeyWords& w = WordsOf(k);
  switch (level) {
    case Level::Shift:
      return w.shift;
    case Level::Ctrl:
      return w.ctrl;
    case Level::Alt:
      return w.alt;
    default:
      return w.normal;
  }
}
constexpr uint8_t ScanCodeOf(PcKey k) {
  return static_cast<uint8_t>(WordsOf(k).normal >> 8);
}

// A grey key's word as its keypad twin gives it (E0h in the character byte becomes 00h): what a
// face whose host does not tell the two blocks apart hands over.
constexpr uint16_t WithoutE0(uint16_t word) {
  return (word & 0xFF) == 0xE0 && (word >> 8) != 0 ? static_cast<uint16_t>(word & 0xFF00) : word;
}

// Scan code of the key that types `ch` on a US keyboard (0 where no key does): the first of the
// main block's keys, up to the space bar, that has it alone or with Shift.
constexpr uint8_t ScanCodeForChar(uint8_t ch) {
  for (const KeyWords& w : kPcKeyboard) {
    if (w.key > PcKey::Space) break;
    const bool types = (w.normal & 0xFF) >= 0x20 && (w.normal & 0xFF) < 0x7F;
    if (types && ((w.normal & 0xFF) == ch || (w.shift & 0xFF) == ch))
      return static_cast<uint8_t>(w.normal >> 8);
  }
  return 0;
}

// The key word of a typed character: Ctrl+letter for codes 1-26, ENTER, ESC, Tab and Backspace
// with their own scan codes, other characters with the scan code of their key (0 for the ones no
// key types, as with Alt+numpad entry).
constexpr uint16_t KeyWordForChar(uint8_t ch) {
  switch (ch) {
    case 13:
      return kEnter;
    case 27:
      return kEsc;
    case 9:
      return kTab;
    case 8:
      return kBackspace;
    case 10:
      return kCtrlEnter;
    case 28:
      return 0x2B1C;  // Ctrl+backslash
    case 29:
      return 0x1B1D;  // Ctrl+]
    case 30:
      return 0x071E;  // Ctrl+^
    case 31:
      return 0x0C1F;  // Ctrl+_
    default:
      break;
  }
  if (ch >= 1 && ch <= 26)
    return static_cast<uint16_t>(ScanCodeForChar(static_cast<uint8_t>('a' + ch - 1)) << 8 | ch);
  return static_cast<uint16_t>(ScanCodeForChar(ch) << 8 | ch);
}

}  // namespace pc::key

namespace pc {
using key::KeyWordForChar;
}
