/*
 * Converts between code page 437 bytes and Unicode in both directions, from a single table of
 * UTF-8 literals indexed by code. Going out, a code's literal is handed back as it stands. Coming
 * in, the literals are decoded once to code points, which are then searched for the typed
 * character.
 */
#include "pc/cp437.h"

namespace pc {

namespace {
// Code page 437 as the PC's character generator draws it, 0x00 shown as a blank.
// clang-format off
const char8_t* const kGlyphs[256] = {
    u8" ", u8"☺", u8"☻", u8"♥", u8"♦", u8"♣", u8"♠", u8"•", u8"◘", u8"○", u8"◙", u8"♂", u8"♀", u8"♪", u8"♫", u8"☼",
    u8"►", u8"◄", u8"↕", u8"‼", u8"¶", u8"§", u8"▬", u8"↨", u8"↑", u8"↓", u8"→", u8"←", u8"∟", u8"↔", u8"▲", u8"▼",
    u8" ", u8"!", u8"\"", u8"#", u8"$", u8"%", u8"&", u8"'", u8"(", u8")", u8"*", u8"+", u8",", u8"-", u8".", u8"/",
    u8"0", u8"1", u8"2", u8"3", u8"4", u8"5", u8"6", u8"7", u8"8", u8"9", u8":", u8";", u8"<", u8"=", u8">", u8"?",
    u8"@", u8"A", u8"B", u8"C", u8"D", u8"E", u8"F", u8"G", u8"H", u8"I", u8"J", u8"K", u8"L", u8"M", u8"N", u8"O",
    u8"P", u8"Q", u8"R", u8"S", u8"T", u8"U", u8"V", u8"W", u8"X", u8"Y", u8"Z", u8"[", u8"\\", u8"]", u8"^", u8"_",
    u8"`", u8"a", u8"b", u8"c", u8"d", u8"e", u8"f", u8"g", u8"h", u8"i", u8"j", u8"k", u8"l", u8"m", u8"n", u8"o",
    u8"p", u8"q", u8"r", u8"s", u8"t", u8"u", u8"v", u8"w", u8"x", u8"y", u8"z", u8"{", u8"|", u8"}", u8"~", u8"⌂",
    u8"Ç", u8"ü", u8"é", u8"â", u8"ä", u8"à", u8"å", u8"ç", u8"ê", u8"ë", u8"è", u8"ï", u8"î", u8"ì", u8"Ä", u8"Å",
    u8"É", u8"æ", u8"Æ", u8"ô", u8"ö", u8"ò", u8"û", u8"ù", u8"ÿ", u8"Ö", u8"Ü", u8"¢", u8"£", u8"¥", u8"₧", u8"ƒ",
    u8"á", u8"í", u8"ó", u8"ú", u8"ñ", u8"Ñ", u8"ª", u8"º", u8"¿", u8"⌐", u8"¬", u8"½", u8"¼", u8"¡", u8"«", u8"»",
    u8"░", u8"▒", u8"▓", u8"│", u8"┤", u8"╡", u8"╢", u8"╖", u8"╕", u8"╣", u8"║", u8"╗", u8"╝", u8"╜", u8"╛", u8"┐",
    u8"└", u8"┴", u8"┬", u8"├", u8"─", u8"┼", u8"╞", u8"╟", u8"╚", u8"╔", u8"╩", u8"╦", u8"╠", u8"═", u8"╬", u8"╧",
    u8"╨", u8"╤", u8"╥", u8"╙", u8"╘", u8"╒", u8"╓", u8"╫", u8"╪", u8"┘", u8"┌", u8"█", u8"▄", u8"▌", u8"▐", u8"▀",
    u8"α", u8"ß", u8"Γ", u8"π", u8"Σ", u8"σ", u8"µ", u8"τ", u8"Φ", u8"Θ", u8"Ω", u8"δ", u8"∞", u8"φ", u8"ε", u8"∩",
    u8"≡", u8"±", u8"≥", u8"≤", u8"⌠", u8"⌡", u8"÷", u8"≈", u8"°", u8"∙", u8"·", u8"√", u8"ⁿ", u8"²", u8"■", u8" ",
};
// clang-format on
}  // namespace

std::string_view Cp437Glyph(uint8_t code) {
  const char8_t* g = kGlyphs[code];
  // The length is counted up to the literal's closing zero. The view points into the literal
  // itself, so it stays valid for the whole run.
  size_t n = 0;
  while (g[n]) ++n;
  return {reinterpret_cast<const char*>(g), n};
}

std::optional<uint8_t> Cp437FromUnicode(char32_t cp) {
  // Built on the first call and kept for later ones.
  static const auto table = [] {
    std::array<char32_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      // Unsigned bytes, so that the lead-byte tests compare 0x80 and above correctly. Every glyph
      // lies below U+10000, so three bytes are the longest form: E2 95 90 gives 0x2000 | 0x540 |
      // 0x10 = U+2550, the double line.
      const auto* s = reinterpret_cast<const unsigned char*>(kGlyphs[i]);
      char32_t c = 0;
      if (s[0] < 0x80)
        c = s[0];
      else if ((s[0] & 0xE0) == 0xC0)
        c = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
      else
        c = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
      t[static_cast<size_t>(i)] = c;
    }
    return t;
  }();
  // Printable ASCII has the same codes in both sets.
  if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
  if (cp < 0x20 || cp == 0x7F) return std::nullopt;  // control codes are keys, not characters
  for (int i = 1; i < 256; ++i) {
    // ASCII was answered above. 0x7F stays in the search, so a typed U+2302 gives 0x7F although
    // U+007F itself is refused.
    if (i >= 0x20 && i < 0x7F) continue;
    if (table[static_cast<size_t>(i)] == cp) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

}  // namespace pc
