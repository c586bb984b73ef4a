// Where the 720 x 400 picture goes in the window: whole multiples of its pixels, centred, black
// borders round it; with the 4:3 option its rows are stretched to 540 per multiple, as a VGA
// monitor showed the 400 lines on its 4:3 tube. With the fill option the picture takes as much of
// the window as its proportions allow, drawn sharp: every picture pixel is a block of whole window
// pixels but for the one line or column where two meet, which takes its share of each. Every other
// window pixel shows exactly one picture pixel.
#pragma once

#include <cstdint>

namespace platform::desktop {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The picture's size at `scale`.
Rect PictureSize(int scale, bool aspect43);
// The largest whole scale (1 at least) whose picture fits in `width` x `height`.
int LargestScale(int width, int height, bool aspect43);
// The picture's place in a window (drawable) of `width` x `height`. A window smaller than the
// picture at scale 1, or any window with `fill`, gets it as large as fits, in proportion.
Rect PictureRect(int width, int height, bool aspect43, bool fill = false);
// Whether the picture at `place` is drawn by whole window pixels per picture pixel (each picture
// pixel a block of the same size) rather than by the sharp scaler.
bool WholeMultiple(const Rect& place, int srcWidth, int srcHeight);

// The smallest box inside `box` holding every pixel where `before` and `after` (pictures `width`
// pixels a row) differ; empty (w = 0) when none does. The renderer redraws a cell whenever what
// decides its pixels turns (a blink phase), also where the pixels come out the same.
Rect ChangedPart(const uint32_t* before, const uint32_t* after, int width, const Rect& box);

// Draws the window pixels of `area` (window coordinates, inside `place`) of the picture `src`
// scaled to `place` by whole window pixels: each shows the picture pixel it falls in (the rows of
// the 4:3 picture, 1.35 lines each per multiple, take one line or two).
void DrawNearest(const uint32_t* src, int srcWidth, int srcHeight, const Rect& place, const Rect& area,
                 uint32_t* dst, int dstPitch);

// Draws the window pixels of `area` (window coordinates, inside `place`) of the `srcWidth` x
// `srcHeight` picture `src` scaled to `place`, into `dst` (the window's pixels, `dstPitch` pixels a
// row), each 0x00RRGGBB. A window pixel inside one picture pixel takes its colour; one across the
// edge of two (or four) takes each in proportion to the part it covers.
void DrawSharp(const uint32_t* src, int srcWidth, int srcHeight, const Rect& place, const Rect& area,
               uint32_t* dst, int dstPitch);

}  // namespace platform::desktop
