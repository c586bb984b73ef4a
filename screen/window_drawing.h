// Drawing a window: the opening effect, the frame and the drop shadow.
#pragma once

#include <cstdint>

namespace screen {

// Frame styles: 0 blank, 1 single, 2 double, 3 double sides, 4 double top and bottom, 5-8 shade and
// block, 9 and 10 half blocks, 11 and 12 lines at top and bottom only, 13 and 14 lines at the sides
// only, 15 and 16 single and double with 11h in the top-left corner, 17 the custom character.
// A style of 256 or more sets the custom character to its low byte and is written back as 17.
inline constexpr int16_t kCustomFrameStyle = 17;

// The same codes by name, for the application's calls; the routines take the numbers, which is
// what FrameStyle(n), Shadow(n) and Opening(n) give and Code(...) gives back.
enum class FrameStyle : int16_t {
  Blank = 0,
  Single = 1,
  Double = 2,
  DoubleSides = 3,
  DoubleTopBottom = 4,
  Custom = kCustomFrameStyle,
};
enum class Shadow : int16_t { None = 0, BelowLeft = 1, BelowRight = 2, AboveLeft = 3, AboveRight = 4 };
enum class Opening : int16_t {
  AllAtOnce = 0,
  Explode = 1,
  TopLeft = 2,
  Down = 3,
  TopRight = 4,
  Right = 5,
  Left = 6,
  BottomLeft = 7,
  Up = 8,
  BottomRight = 9,
};
template <class Name>
constexpr int16_t Code(Name name) {
  return static_cast<int16_t>(name);
}

// Opening effects: 0 none, 1 explode from the centre (also every value outside 0-9), 2 top-left corner,
// 3 down from the top edge, 4 top-right corner, 5 right from the left edge, 6 left from the right edge,
// 7 bottom-left corner, 8 up from the bottom edge, 9 bottom-right corner.
// Shadow positions: 0 none, 1 below left, 2 below right, 3 above left, 4 above right.

// Draws the window at (row, column), height x width with its frame included, growing it step by step
// by the opening effect: each step blanks the interior in `attribute`, draws the frame and the shadow.
// Between steps it pauses briefly (no pause when the retrace flag is set: the retrace waits slow the
// drawing instead). Height or width below 1 draws nothing; a style below 0 or from 18 to 255 draws the
// frame in blanks.
void DrawFrame(int16_t row, int16_t column, int16_t height, int16_t width, int16_t attribute,
               int16_t& frameStyle, int16_t shadow, int16_t effect, int16_t retrace);

// Draws the frame of the box (top, left, height, width) in `frameStyle` (written back as 17 when it is
// 256 or more). Edges shorter than 1 are skipped; the four corners are always drawn, in the order
// top-left, top-right, bottom-left, bottom-right.
void DrawBorder(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attribute,
                int16_t& frameStyle, int16_t retrace);

// Draws the shadow of the box (top, left, height, width): the vertical strip, then the horizontal one,
// blanks in attribute 88h. Positions other than 1-4 draw nothing.
void DrawShadow(int16_t top, int16_t left, int16_t height, int16_t width, int16_t shadow, int16_t retrace);

// Puts the custom frame character back to a blank, as at the start of a run (for a test that draws
// outside one).
void ResetFrameChars();

}  // namespace screen
