// BIOS key words (scan code << 8 | character) of the PC keyboard, US layout.
#pragma once

#include <cstdint>

namespace platform::key {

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

// Scan code of the key that types `ch` on a US keyboard (0 where no key does).
constexpr uint8_t ScanCodeForChar(uint8_t ch) {
  constexpr const char* rows[] = {
      "\x02"
      "1!",
      "\x03"
      "2@",
      "\x04"
      "3#",
      "\x05"
      "4$",
      "\x06"
      "5%",
      "\x07"
      "6^",
      "\x08"
      "7&",
      "\x09"
      "8*",
      "\x0A"
      "9(",
      "\x0B"
      "0)",
      "\x0C"
      "-_",
      "\x0D"
      "=+",
      "\x10"
      "qQ",
      "\x11"
      "wW",
      "\x12"
      "eE",
      "\x13"
      "rR",
      "\x14"
      "tT",
      "\x15"
      "yY",
      "\x16"
      "uU",
      "\x17"
      "iI",
      "\x18"
      "oO",
      "\x19"
      "pP",
      "\x1A"
      "[{",
      "\x1B"
      "]}",
      "\x1E"
      "aA",
      "\x1F"
      "sS",
      "\x20"
      "dD",
      "\x21"
      "fF",
      "\x22"
      "gG",
      "\x23"
      "hH",
      "\x24"
      "jJ",
      "\x25"
      "kK",
      "\x26"
      "lL",
      "\x27"
      ";:",
      "\x28"
      "'\"",
      "\x29"
      "`~",
      "\x2B"
      "\\|",
      "\x2C"
      "zZ",
      "\x2D"
      "xX",
      "\x2E"
      "cC",
      "\x2F"
      "vV",
      "\x30"
      "bB",
      "\x31"
      "nN",
      "\x32"
      "mM",
      "\x33"
      ",<",
      "\x34"
      ".>",
      "\x35"
      "/?",
      "\x39"
      "  "};
  for (const char* r : rows) {
    if (static_cast<uint8_t>(r[1]) == ch || static_cast<uint8_t>(r[2]) == ch)
      return static_cast<uint8_t>(r[0]);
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

}  // namespace platform::key

namespace platform {
using key::KeyWordForChar;
}
