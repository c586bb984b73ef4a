#include "platform/desktop/view.h"

#include <algorithm>

#include "platform/vga/vga.h"

namespace platform::desktop {

namespace {
constexpr int kTallHeight = vga::kWidth * 3 / 4;  // 540: the picture's height on a 4:3 screen
}

Rect PictureSize(int scale, bool aspect43) {
  return Rect{0, 0, vga::kWidth * scale, (aspect43 ? kTallHeight : vga::kHeight) * scale};
}

int LargestScale(int width, int height, bool aspect43) {
  const Rect one = PictureSize(1, aspect43);
  return std::max(1, std::min(width / one.w, height / one.h));
}

Rect PictureRect(int width, int height, bool aspect43) {
  Rect r = PictureSize(LargestScale(width, height, aspect43), aspect43);
  if (r.w > width || r.h > height) {
    // Smaller than one picture: as large as fits, in proportion.
    const Rect one = PictureSize(1, aspect43);
    if (static_cast<long>(width) * one.h <= static_cast<long>(height) * one.w) {
      r.w = width;
      r.h = static_cast<int>(static_cast<long>(width) * one.h / one.w);
    } else {
      r.h = height;
      r.w = static_cast<int>(static_cast<long>(height) * one.w / one.h);
    }
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

}  // namespace platform::desktop
