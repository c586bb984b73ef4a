/*
 * Writes labels and text over the window on top of the stack, and blanks its interior. Each
 * drawing function looks up the top record afresh, turns window offsets into screen rows and
 * columns, and hands them to the screen primitives with the shared SnowCheck setting. The record
 * is only read and no cursor is kept, so a call depends on earlier ones only through the cells it
 * overwrites: ClearWindow belongs before the interior text, not after it.
 */
#include "windows/labels.h"

#include "console/text.h"
#include "screen/color_fill.h"
#include "screen/text_output.h"
#include "screen/window_drawing.h"
#include "screen/wrap16.h"
#include "windows/window_table.h"

namespace windows {

namespace {

using screen::Wrap16;

// The count doubles as the index of the top record, so a remove makes the window below the target
// of the next call.
const WindowRecord& TopWindow() {
  return Shared().WindowTable.At(Shared().WindowCount);
}

}  // namespace

// With start 10, size 43 and length 36 the sum is 13.5 and gives 14; with start 11 it is 14.5 and
// gives 14 too.
int16_t CentredStart(int16_t start, int16_t size, int16_t length) {
  // Halves are exact in a double, and the rounding to an integer sends them to the even neighbour.
  return console::RealToInt(console::IntToReal(start) + console::IntToReal(size) / 2 -
                            console::IntToReal(length) / 2);
}

void WindowLabel(int16_t position, std::string_view text) {
  const WindowRecord& w = TopWindow();
  const int16_t n = console::TextLength(text);
  const int16_t topRow = w.TopRow;
  const int16_t bottomRow = Wrap16(w.TopRow + w.Height - 1);
  // One frame cell stays visible between a corner and a label beside it.
  const int16_t leftStart = Wrap16(w.LeftCol + 2);
  // LeftCol 10, Width 20 and 5 characters give 23: the text ends in column 27, before the frame
  // cell at 28 and the corner at 29.
  const int16_t rightStart = Wrap16(w.LeftCol + w.Width - n - 2);
  switch (position) {
    case kLabelTopLeft:
      screen::PutText(topRow, leftStart, w.Attr, text, Shared().SnowCheck);
      break;
    case kLabelTopCentre:
      screen::PutText(topRow, CentredStart(w.LeftCol, w.Width, n), w.Attr, text, Shared().SnowCheck);
      break;
    case kLabelTopRight:
      screen::PutText(topRow, rightStart, w.Attr, text, Shared().SnowCheck);
      break;
    case kLabelBottomLeft:
      screen::PutText(bottomRow, leftStart, w.Attr, text, Shared().SnowCheck);
      break;
    case kLabelBottomCentre:
      screen::PutText(bottomRow, CentredStart(w.LeftCol, w.Width, n), w.Attr, text, Shared().SnowCheck);
      break;
    case kLabelBottomRight:
      screen::PutText(bottomRow, rightStart, w.Attr, text, Shared().SnowCheck);
      break;
    case kLabelLeftSide:
      // Here the length counts rows, so it is centred on Height.
      screen::PutTextDown(CentredStart(w.TopRow, w.Height, n), w.LeftCol, w.Attr, text, Shared().SnowCheck);
      break;
    case kLabelRightSide:
      screen::PutTextDown(CentredStart(w.TopRow, w.Height, n), Wrap16(w.LeftCol + w.Width - 1), w.Attr, text,
                          Shared().SnowCheck);
      break;
    default:
      break;
  }
}

void WindowPrintAt(int16_t rowOffset, int16_t colOffset, int16_t attr, std::string_view text) {
  const WindowRecord& w = TopWindow();
  screen::PutText(Wrap16(w.TopRow + rowOffset), Wrap16(w.LeftCol + colOffset), attr, text,
                  Shared().SnowCheck);
}

void WindowPrint(int16_t rowOffset, int16_t colOffset, std::string_view text) {
  WindowPrintAt(rowOffset, colOffset, TopWindow().Attr, text);
}

void WindowCenterAt(int16_t rowOffset, int16_t attr, std::string_view text) {
  // Centring on the full width also centres within the frame, which takes one column from either
  // side.
  const WindowRecord& w = TopWindow();
  const int16_t col = CentredStart(w.LeftCol, w.Width, console::TextLength(text));
  screen::PutText(Wrap16(w.TopRow + rowOffset), col, attr, text, Shared().SnowCheck);
}

void WindowCenter(int16_t rowOffset, std::string_view text) {
  WindowCenterAt(rowOffset, TopWindow().Attr, text);
}

void ClearWindow() {
  const WindowRecord& w = TopWindow();
  constexpr int16_t kBlank = 32;
  if (w.Frame == screen::Code(screen::FrameStyle::Blank)) {
    screen::FillBox(w.TopRow, w.LeftCol, w.Height, w.Width, w.Attr, kBlank, Shared().SnowCheck);
  } else {
    // The frame survives because an 8 x 43 window has only its inner 6 x 41 cells blanked.
    screen::FillBox(Wrap16(w.TopRow + 1), Wrap16(w.LeftCol + 1), Wrap16(w.Height - 2), Wrap16(w.Width - 2),
                    w.Attr, kBlank, Shared().SnowCheck);
  }
}

}  // namespace windows
