#include "faces/terminal/charset.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

namespace faces {

namespace {

// The nearest ASCII character to each of the code page's 256: letters without their accents,
// Greek letters as the Latin ones they look like, corners and joints as '+'.
constexpr char kAscii[257] =
    " oovo++*#o#mfdd*><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--?\?!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#####"
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";

// The VT100 line-drawing character that shows code-page character `ch`, then the one to use where
// the terminal lacks it; 0 where the set has nothing like it.
struct Shape {
  char first;
  char second;
};
constexpr Shape ShapeOf(uint8_t ch) {
  // Frames, 0xB3-0xDA: every line single, every joint the joint of single lines.
  constexpr char kFrames[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
  if (ch >= 0xB3 && ch <= 0xDA) return {kFrames[ch - 0xB3], 0};
  switch (ch) {
    case 0xB0:
      return {'h', 'a'};  // light shade: the board of squares, or the checker board
    case 0xB1:
    case 0xB2:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return {'a', 0};  // shades and half blocks: the checker board
    case 0xDB:
    case 0xFE:
      return {'0', 'a'};  // blocks: the solid block, or the checker board
    case 0x04:
      return {'`', 0};  // diamond
    case 0x07:
    case 0xF9:
    case 0xFA:
      return {'~', 0};  // bullet, middle dots
    case 0xF8:
      return {'f', 0};  // degree
    case 0xF1:
      return {'g', 0};  // plus-minus
    case 0xF3:
      return {'y', 0};  // less than or equal
    case 0xF2:
      return {'z', 0};  // greater than or equal
    case 0xE3:
      return {'{', 0};  // pi
    case 0x9C:
      return {'}', 0};  // pound sign
    case 0x18:
    case 0x1E:
      return {'-', 0};  // up
    case 0x19:
    case 0x1F:
      return {'.', 0};  // down
    case 0x1A:
    case 0x10:
      return {'+', 0};  // right
    case 0x1B:
    case 0x11:
      return {',', 0};  // left
    default:
      return {0, 0};
  }
}

}  // namespace

char AsciiFor(uint8_t ch) {
  return kAscii[ch];
}

NarrowGlyph NarrowGlyphFor(uint8_t ch, const LineDrawing& lineDrawing) {
  const Shape shape = ShapeOf(ch);
  for (const char vt : {shape.first, shape.second}) {
    if (vt == 0) break;
    const char shown = lineDrawing.map[static_cast<unsigned char>(vt)];
    if (shown != 0) return {shown, true};
  }
  return {AsciiFor(ch), false};
}

bool LocaleIsUtf8() {
  // The locale's name, as the C library picks it for LC_CTYPE (the first of these that is set and
  // not empty), read for its codeset: loading the locale itself would cost the start a few
  // files, and the terminal is asked anyway (`TerminalQueries`). So the name counts even where
  // that locale is not installed here, as after ssh: it still says what the terminal expects.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  if (name == nullptr) return false;
  const std::string_view n = name;
  const size_t dot = n.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view codeset = n.substr(dot + 1, n.find('@', dot) - dot - 1);
  std::string folded;
  for (const char c : codeset)
    if (c != '-' && c != '_')
      folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return folded == "utf8";
}

}  // namespace faces
