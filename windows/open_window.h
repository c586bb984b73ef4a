// Opening a window: it is moved onto the screen, the cells it and its shadow will cover are saved,
// packed, on top of the save stack, and it is drawn with its frame, shadow and opening effect.
#pragma once

#include <cstdint>

#include "screen/window_drawing.h"

namespace windows {

// The screen rectangle a window and its shadow cover: what is saved on opening and given back on
// removal.
struct SaveRect {
  int16_t Top = 0;
  int16_t Left = 0;
  int16_t Rows = 0;
  int16_t Cols = 0;
};

// The rectangle for a window at (row, col) of height x width with the given shadow position; a
// shadow position other than 1-4 saves the window alone.
SaveRect SaveRectangle(int16_t row, int16_t col, int16_t height, int16_t width, int16_t shadow);

// Puts a new window on top of the stack. The position is moved onto the screen first: a row or column
// below 1 becomes 1, a window reaching past row 25 or column 80 is moved up or left so that it ends
// on row 24 or column 79, and a shadowed window never starts in column 1. More than 29 windows end the
// program with "Too many windows.". `frame` goes on to the frame drawing, which turns a style of 256 or
// more into 17 in the caller's variable (the record keeps the style as passed).
void OpenWindow(int16_t row, int16_t col, int16_t height, int16_t width, int16_t attr, int16_t& frame,
                int16_t shadow, int16_t effect);
// The same with the frame style, shadow and opening effect by name (a named style is never rewritten).
void OpenWindow(int16_t row, int16_t col, int16_t height, int16_t width, int16_t attr,
                screen::FrameStyle frame, screen::Shadow shadow, screen::Opening effect);

// OpenWindow's bookkeeping step, with the position already moved: raises the window count, fills the
// new record and packs the covered cells into SaveBuffer, and sets the next free save cell.
void SaveUnderWindow(int16_t row, int16_t col, int16_t height, int16_t width, int16_t shadow);

// Writes the window count at row 25, column 70, and the save buffer use in bytes at row 25,
// column 74, light grey on black. Run after every open and remove while StatusLine is set.
void ShowWindowStatus();

}  // namespace windows
