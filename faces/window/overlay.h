// A line of the window's own over the picture (where a picture was saved): drawn into the window's
// pixels, in the VGA font, never into the PC's screen or the picture that is saved.
#pragma once

#include <cstdint>
#include <string_view>

#include "faces/window/view.h"

namespace faces::window {

// Colours of the line: bright white on blue, a band of its own across the picture's foot.
inline constexpr int kOverlayForeground = 15, kOverlayBackground = 1;

// Where the band for `utf8` goes over the picture at `place`, and the size of its font (whole
// multiples of the 9 x 16 cell, as large as the picture's scale, smaller where the text would not
// fit). `chars` is how many characters of the text are shown.
struct OverlayLayout {
  Rect band;
  int scale = 1;
  int chars = 0;
  bool cut = false;  // the text's start is left off, "..." shown in its place
};
OverlayLayout LayOutOverlay(const Rect& place, std::string_view utf8);

// Draws the band into `dst` (the window's pixels, `pitch` pixels a row, 0x00RRGGBB).
void DrawOverlay(const OverlayLayout& layout, std::string_view utf8, uint32_t* dst, int pitch);

}  // namespace faces::window
