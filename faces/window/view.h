// Where the 720 x 400 picture goes in the window: whole multiples of its pixels, centred, black
// borders round it; with the 4:3 option its rows are stretched to 540 per multiple, as a VGA
// monitor showed the 400 lines on its 4:3 tube. With the fill option the picture takes as much of
// the window as its proportions allow, and so does it in a window too small for it at its own
// size. Whole multiples show each picture pixel as a block of window pixels; any other size is
// drawn by area averaging: each window pixel takes the colours of the picture pixels it covers in
// proportion to the part of it each covers. Larger than the picture, that keeps it sharp (only
// the line where two picture pixels meet shares their colours); smaller, every stroke of the font
// stays visible, thinner strokes lighter, where dropping rows and columns would lose them.
#pragma once

#include <cstdint>

namespace faces::window {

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
// pixel a block of the same size).
bool WholeMultiple(const Rect& place, int srcWidth, int srcHeight);
// Whether the picture at `place` (as PictureRect gives it) is drawn by area averaging rather than
// by whole window pixels: where it fills the window at other than whole multiples of 720 x 400,
// and wherever it is smaller than at scale 1.
bool Averaged(const Rect& place, bool aspect43, bool fill);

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
// `srcHeight` picture `src` scaled to `place` by area averaging, into `dst` (the window's pixels,
// `dstPitch` pixels a row), each 0x00RRGGBB. A window pixel inside one picture pixel takes its
// colour; one across several takes each in proportion to the part of it that one covers, across
// and then down, each step rounded to the nearest.
void DrawAveraged(const uint32_t* src, int srcWidth, int srcHeight, const Rect& place, const Rect& area,
                  uint32_t* dst, int dstPitch);

}  // namespace faces::window
