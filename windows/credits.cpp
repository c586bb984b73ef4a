#include "windows/credits.h"

#include "console/text.h"
#include "screen/color_fill.h"
#include "screen/window_drawing.h"
#include "windows/labels.h"
#include "windows/open_window.h"

namespace windows {

namespace {

int16_t OnBlue(int16_t foreground) {
  int16_t background = 1;
  return screen::ColorAttr(foreground, background);
}

// As wide as the box: its ends take the place of the double side lines and join the single line to them.
console::Text Divider() {
  return console::Concat(
      console::Concat(console::CharText(199), console::RepeatChar(41, console::CharText(196))),
      console::CharText(182));
}

}  // namespace

void ShowCredits(int16_t row, int16_t col) {
  const int16_t height = 8, width = 43;
  OpenWindow(row, col, height, width, OnBlue(15), screen::FrameStyle::Double, screen::Shadow::BelowLeft,
             screen::Opening::Explode);

  const console::Text divider = Divider();
  WindowCenter(1, "This program was created in part with");
  WindowCenter(2, divider);
  WindowPrintAt(3, 9, OnBlue(14), "Z o z U d a v o v i");
  WindowPrintAt(3, 30, OnBlue(11), "(tm)");
  WindowCenterAt(4, OnBlue(10), "Dezuvudorado Vuzeva Deduvodera Durovu");
  WindowCenter(5, divider);
  WindowCenter(6, kCopyrightNotice);
}

}  // namespace windows
