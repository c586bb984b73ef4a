// Text straight into video memory, across or down, in one attribute.
//
// Every byte is a character (code page 437): there are no control codes. Neither routine touches the
// console's cursor or colour. There is no clipping: across, the cell after column 80 is column 1 of the
// next row; down, each character lies 80 cells below the one before. Cells beyond the page are lost.
#pragma once

#include <cstdint>
#include <string_view>

namespace screen {

// Writes `text` into consecutive cells from (row, column) on, each with the low byte of attribute.
void PutText(int16_t row, int16_t column, int16_t attribute, std::string_view text, int16_t retrace);

// Writes `text` from (row, column) downwards, one character per row in the same column.
void PutTextDown(int16_t row, int16_t column, int16_t attribute, std::string_view text, int16_t retrace);

}  // namespace screen
