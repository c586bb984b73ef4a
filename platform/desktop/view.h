// Where the 720 x 400 picture goes in the window: whole multiples of its pixels, centred, black
// borders round it; with the 4:3 option its rows are stretched to 540 per multiple, as a VGA
// monitor showed the 400 lines on its 4:3 tube.
#pragma once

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
// picture at scale 1 gets it shrunk to fit, in proportion.
Rect PictureRect(int width, int height, bool aspect43);

}  // namespace platform::desktop
