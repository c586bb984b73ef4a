// Saving and restoring screen rectangles, and the packed form that saved rectangles are kept in.
//
// A cell buffer holds a rectangle row by row, one cell word per element (character low byte, attribute
// high byte). A packed area is a byte area laid over 16-bit cells: byte 2k is the low byte of cell k and
// byte 2k + 1 its high byte. Buffers are passed as the address of their first cell and the number of
// cells available from there on; any transfer that would go past that end stops before it and raises
// "Subscript out of range" for the calling code at `where`, so no buffer is ever overrun.
//
// Packed form of N cells: the attribute stream, then the character stream. Each stream is a sequence
// of literal bytes (one cell each) and run records of four bytes: marker, value, run length low byte,
// run length high byte. The markers are 08h (attributes) and 1Ah (characters); runs of four or more
// cells and runs of a marker value are always records, shorter runs are literals.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/source_location.h"

namespace screen {

inline constexpr uint8_t kAttrMarker = 0x08;
inline constexpr uint8_t kCharMarker = 0x1A;

// Copies the height x width rectangle at (row, column) from the screen into `buffer`, row by row.
// Does nothing when height or width is below 1.
void SaveRegion(int16_t row, int16_t column, int16_t height, int16_t width, int16_t* buffer,
                size_t bufferCells, int16_t retrace,
                pc::SourceLocation where = pc::SourceLocation::current());

// Copies height x width cells from `buffer` onto the rectangle at (row, column), row by row.
// Does nothing when height or width is below 1.
void RestoreRegion(int16_t row, int16_t column, int16_t height, int16_t width, const int16_t* buffer,
                   size_t bufferCells, int16_t retrace,
                   pc::SourceLocation where = pc::SourceLocation::current());

// Packs the byteCount / 2 cells at `source` into the packed area at `destination` and reports the
// total length, the attribute-stream length and the character-stream length in bytes (written back;
// their values on entry are ignored). byteCount is read as an unsigned 16-bit count. A packed form that
// would not fit in destinationCells cells raises "Subscript out of range", one longer than 65,535
// bytes "Overflow", before anything is written.
void PackCells(const int16_t* source, size_t sourceCells, int16_t byteCount, int16_t* destination,
               size_t destinationCells, int16_t& totalBytes, int16_t& attrBytes, int16_t& charBytes,
               pc::SourceLocation where = pc::SourceLocation::current());

// Unpacks the packed area at `source` (attrBytes bytes of attribute stream followed by charBytes bytes
// of character stream, both read as unsigned 16-bit counts) into the cell buffer at `destination`,
// writing exactly the cells the streams describe.
void UnpackCells(const int16_t* source, size_t sourceCells, int16_t* destination, size_t destinationCells,
                 int16_t attrBytes, int16_t charBytes,
                 pc::SourceLocation where = pc::SourceLocation::current());

}  // namespace screen
