/*
 * Fits a picture into a window and paints it there. The geometry half works out a whole scale or a
 * proportional fit, centres it, and narrows a redraw to the pixels that differ. The drawing half
 * clips the requested area to the picture's place and maps each window pixel back to the source,
 * either to one pixel or to a weighted blend of neighbours. Nothing is kept between calls, and
 * source positions are reckoned from the place, not the area, so a partial redraw gives the same
 * pixels as a full one.
 */
#include "platform/desktop/view.h"

#include <algorithm>
#include <vector>

#include "platform/vga/vga.h"

namespace platform::desktop {

namespace {
constexpr int kTallHeight = vga::kWidth * 3 / 4;  // 540: the picture's height on a 4:3 screen

// One window pixel along an axis: the first picture pixel it covers and that pixel's share of it
// in 256ths (256: it covers no other).
struct Tap {
  int index = 0;
  int weight = 256;
};

// The taps of window pixels `from` .. `from + count - 1` of a picture of `src` pixels drawn `dst`
// pixels long starting at `origin`.
std::vector<Tap> Taps(int origin, int dst, int src, int from, int count) {
  std::vector<Tap> taps(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Picture coordinates of the window pixel's two edges, in 65536ths of a picture pixel.
    const int64_t a = static_cast<int64_t>(from + i - origin) * src * 65536 / dst;
    const int64_t b = static_cast<int64_t>(from + i + 1 - origin) * src * 65536 / dst;
    Tap& t = taps[static_cast<size_t>(i)];
    t.index = static_cast<int>(a >> 16);
    const int64_t edge = static_cast<int64_t>(t.index + 1) << 16;
    // A weight below 256 promises `DrawSharp` that pixel `index + 1` exists, so the last pixel
    // keeps 256.
    if (b > edge && t.index + 1 < src) t.weight = static_cast<int>((edge - a) * 256 / (b - a));
  }
  return taps;
}

uint32_t Mix(uint32_t p, uint32_t q, int weight) {
  if (weight >= 256) return p;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    // The two weights add up to 256, so a channel stays within 255 and cannot spill into the next;
    // 128 rounds to nearest.
    const uint32_t c = ((p >> shift & 0xFF) * static_cast<uint32_t>(weight) +
                        (q >> shift & 0xFF) * static_cast<uint32_t>(256 - weight) + 128) >>
                       8;
    out |= c << shift;
  }
  return out;
}

}  // namespace

Rect PictureSize(int scale, bool aspect43) {
  return Rect{0, 0, vga::kWidth * scale, (aspect43 ? kTallHeight : vga::kHeight) * scale};
}

int LargestScale(int width, int height, bool aspect43) {
  const Rect one = PictureSize(1, aspect43);
  // The result is 1 even where that does not fit; `PictureRect` checks for this and shrinks the
  // picture.
  return std::max(1, std::min(width / one.w, height / one.h));
}

Rect PictureRect(int width, int height, bool aspect43, bool fill) {
  Rect r = PictureSize(LargestScale(width, height, aspect43), aspect43);
  if (fill || r.w > width || r.h > height) {
    // As large as fits, in proportion.
    const Rect one = PictureSize(1, aspect43);
    // Cross-multiplying finds the tighter side without a fraction: filling 1920x1080 at 720x400
    // compares 768000 with 777600, so the width rules and the height becomes 1066.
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

bool WholeMultiple(const Rect& place, int srcWidth, int srcHeight) {
  return place.w % srcWidth == 0 && place.h % srcHeight == 0;
}

Rect ChangedPart(const uint32_t* before, const uint32_t* after, int width, const Rect& box) {
  // The bounds start inside out, so the first difference sets all four, and `x1 < x0` at the end
  // means there was none.
  int x0 = box.x + box.w, x1 = box.x - 1, y0 = box.y + box.h, y1 = box.y - 1;
  for (int y = box.y; y < box.y + box.h; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = box.x; x < box.x + box.w; ++x) {
      if (before[row + static_cast<size_t>(x)] == after[row + static_cast<size_t>(x)]) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  return x1 < x0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void DrawNearest(const uint32_t* src, int srcWidth, int srcHeight, const Rect& place, const Rect& area,
                 uint32_t* dst, int dstPitch) {
  const int x0 = std::max(area.x, place.x), x1 = std::min(area.x + area.w, place.x + place.w);
  const int y0 = std::max(area.y, place.y), y1 = std::min(area.y + area.h, place.y + place.h);
  // Leaving here on an empty overlap also keeps a place of zero size from reaching the divisions
  // below.
  if (x0 >= x1 || y0 >= y1) return;
  std::vector<int> cols(static_cast<size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x)
    cols[static_cast<size_t>(x - x0)] =
        static_cast<int>(static_cast<int64_t>(x - place.x) * srcWidth / place.w);
  for (int y = y0; y < y1; ++y) {
    const int row = static_cast<int>(static_cast<int64_t>(y - place.y) * srcHeight / place.h);
    const uint32_t* in = src + static_cast<size_t>(row) * static_cast<size_t>(srcWidth);
    uint32_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(dstPitch);
    for (int x = x0; x < x1; ++x) out[x] = in[cols[static_cast<size_t>(x - x0)]];
  }
}

void DrawSharp(const uint32_t* src, int srcWidth, int srcHeight, const Rect& place, const Rect& area,
               uint32_t* dst, int dstPitch) {
  const int x0 = std::max(area.x, place.x), x1 = std::min(area.x + area.w, place.x + place.w);
  const int y0 = std::max(area.y, place.y), y1 = std::min(area.y + area.h, place.y + place.h);
  if (x0 >= x1 || y0 >= y1) return;
  const std::vector<Tap> cols = Taps(place.x, place.w, srcWidth, x0, x1 - x0);
  const std::vector<Tap> rows = Taps(place.y, place.h, srcHeight, y0, y1 - y0);
  for (int y = y0; y < y1; ++y) {
    const Tap& r = rows[static_cast<size_t>(y - y0)];
    const uint32_t* upper = src + static_cast<size_t>(r.index) * static_cast<size_t>(srcWidth);
    // At full weight the row stands in for its own neighbour, so nothing past the last row is
    // read.
    const uint32_t* lower = r.weight < 256 ? upper + srcWidth : upper;
    uint32_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(dstPitch);
    for (int x = x0; x < x1; ++x) {
      const Tap& c = cols[static_cast<size_t>(x - x0)];
      const int next = c.weight < 256 ? c.index + 1 : c.index;
      out[x] = Mix(Mix(upper[c.index], upper[next], c.weight), Mix(lower[c.index], lower[next], c.weight),
                   r.weight);
    }
  }
}

}  // namespace platform::desktop
