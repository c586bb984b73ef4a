// The code page's glyphs for a terminal that does not decode UTF-8: through the DEC line-drawing
// set where it has the shape, the nearest ASCII character otherwise; and whether the terminal
// decodes UTF-8, as the locale says.
#pragma once

#include <cstdint>

#include "faces/terminal/sequences.h"

namespace faces {

// The nearest printable ASCII character to code-page character `ch` (a blank for 00h and FFh).
char AsciiFor(uint8_t ch);

// One byte to write, and whether it is in the line-drawing set.
struct NarrowGlyph {
  char byte = ' ';
  bool lineDrawing = false;

  bool operator==(const NarrowGlyph&) const = default;
};
// How `ch` is written with `lineDrawing` (its `map` empty: ASCII only). Double lines become single
// ones, every shade the checker board, blocks the solid block where the terminal has one.
NarrowGlyph NarrowGlyphFor(uint8_t ch, const LineDrawing& lineDrawing);

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) encodes text as UTF-8, by its name's codeset
// (".UTF-8", ".utf8"), without loading it or changing the program's own locale.
bool LocaleIsUtf8();

}  // namespace faces
