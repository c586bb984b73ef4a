// Attributes from colour numbers, and filling a box of cells.
//
// Every primitive of this layer addresses the text page by 1-based row and column, moves whole cells
// (character in the low byte, attribute in the high byte) and takes the retrace flag as its last
// argument: 0 moves cells at full speed, anything else waits for a fresh horizontal retrace before
// each cell so that a CGA shows no snow. Coordinates are not clipped: a box that runs past column 80
// continues on the next row, and cells beyond the page are discarded by the adapter.
#pragma once

#include <cstdint>

namespace screen {

// The attribute for a foreground colour 0-31 (16-31: 0-15 blinking) on a background colour 0-7.
// Writes the reduced colour numbers back (foreground modulo 32, background modulo 8, both keeping the
// sign of the dividend). Attribute 08h is never returned: 07h comes instead.
int16_t ColorAttr(int16_t& foreground, int16_t& background);

// Writes (low byte of character, low byte of attribute) into every cell of the height x width box whose
// top-left cell is (row, column). Does nothing when height or width is below 1.
void FillBox(int16_t row, int16_t column, int16_t height, int16_t width, int16_t attribute, int16_t character,
             int16_t retrace);

}  // namespace screen
