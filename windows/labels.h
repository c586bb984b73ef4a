// Text placed on the top window, at places worked out from its record, so that callers need not know
// where the window finally landed. Nothing is clipped: a text runs on over frame and beyond.
//
// Offsets count from the window's top frame row and left frame column (offset 0 is the frame).
// With no window open, record 0 (all zero) is taken as the top window.
#pragma once

#include <cstdint>
#include <string_view>

namespace windows {

// Label positions of WindowLabel.
inline constexpr int16_t kLabelTopLeft = 1;
inline constexpr int16_t kLabelTopCentre = 2;
inline constexpr int16_t kLabelTopRight = 3;
inline constexpr int16_t kLabelBottomLeft = 4;
inline constexpr int16_t kLabelBottomCentre = 5;
inline constexpr int16_t kLabelBottomRight = 6;
inline constexpr int16_t kLabelLeftSide = 7;
inline constexpr int16_t kLabelRightSide = 8;

// Where a text of `length` characters starts when centred on `size` cells from `start`:
// start + size / 2 - length / 2, rounded to the nearest integer, a half to the even one.
int16_t CentredStart(int16_t start, int16_t size, int16_t length);

// Writes `text` on the top window's frame, in the window's attribute: 1-3 left, centre and right of the
// top row, 4-6 the same on the bottom row, 7 and 8 down the middle of the left and right column.
// Any other position writes nothing.
void WindowLabel(int16_t position, std::string_view text);

// Writes `text` across from (rowOffset, colOffset) of the top window, in `attr`.
void WindowPrintAt(int16_t rowOffset, int16_t colOffset, int16_t attr, std::string_view text);
// The same in the window's attribute.
void WindowPrint(int16_t rowOffset, int16_t colOffset, std::string_view text);

// Writes `text` centred on row `rowOffset` of the top window, in `attr`.
void WindowCenterAt(int16_t rowOffset, int16_t attr, std::string_view text);
// The same in the window's attribute.
void WindowCenter(int16_t rowOffset, std::string_view text);

// Blanks the top window's interior in its attribute (the whole window when it has no frame).
void ClearWindow();

}  // namespace windows
