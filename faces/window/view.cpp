#include "faces/window/view.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "faces/vga/vga.h"

namespace faces::window {

namespace {
constexpr int kTallHeight = vga::kWidth * 3 / 4;  // 540: the picture's height on a 4:3 screen

// One window pixel along an axis: the picture pixels it covers, `first` on, and each one's share
// of it in 256ths (`count` of them from `weights[at]`, together 256).
struct Span {
  int first = 0, count = 1;
  size_t at = 0;
};
struct Spans {
  std::vector<Span> spans;
  std::vector<int> weights;
};

// The spans of window pixels `from` .. `from + count - 1` of a picture of `src` pixels drawn `dst`
// pixels long starting at `origin`. Each share is where its picture pixel ends in the window
// pixel, in 256ths rounded down, less where the one before ended: together exactly 256, so a run
// of one colour keeps it, and none more than one 256th from its true part.
Spans SpansOf(int origin, int dst, int src, int from, int count) {
  Spans out;
  out.spans.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Picture coordinates of the window pixel's two edges, in 65536ths of a picture pixel.
    const int64_t a = static_cast<int64_t>(from + i - origin) * src * 65536 / dst;
    const int64_t b = static_cast<int64_t>(from + i + 1 - origin) * src * 65536 / dst;
    Span& s = out.spans[static_cast<size_t>(i)];
    s.first = static_cast<int>(a >> 16);
    s.at = out.weights.size();
    const int last = std::min(src - 1, static_cast<int>((b - 1) >> 16));
    int before = 0;
    for (int k = s.first; k < last; ++k) {
      const int end = static_cast<int>(((static_cast<int64_t>(k + 1) << 16) - a) * 256 / (b - a));
      out.weights.push_back(end - before);
      before = end;
    }
    out.weights.push_back(256 - before);
    s.count = last - s.first + 1;
  }
  return out;
}

// The weighted sum of `count` pixels `step` apart, channel by channel, rounded to the nearest.
uint32_t Blend(const uint32_t* p, ptrdiff_t step, const int* weights, int count) {
  if (count == 1) return *p;
  uint32_t r = 128, g = 128, b = 128;
  for (int k = 0; k < count; ++k, p += step) {
    const auto w = static_cast<uint32_t>(weights[k]);
    r += (*p >> 16 & 0xFF) * w;
    g += (*p >> 8 & 0xFF) * w;
    b += (*p & 0xFF) * w;
  }
  return (r >> 8) << 16 | (g >> 8) << 8 | b >> 8;
}

}  // namespace

Rect PictureSize(int scale, bool aspect43) {
  return Rect{0, 0, vga::kWidth * scale, (aspect43 ? kTallHeight : vga::kHeight) * scale};
}

int LargestScale(int width, int height, bool aspect43) {
  const Rect one = PictureSize(1, aspect43);
  return std::max(1, std::min(width / one.w, height / one.h));
}

Rect PictureRect(int width, int height, bool aspect43, bool fill) {
  Rect r = PictureSize(LargestScale(width, height, aspect43), aspect43);
  if (fill || r.w > width || r.h > height) {
    // As large as fits, in proportion.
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

bool WholeMultiple(const Rect& place, int srcWidth, int srcHeight) {
  return place.w % srcWidth == 0 && place.h % srcHeight == 0;
}

bool Averaged(const Rect& place, bool aspect43, bool fill) {
  if (fill) return !WholeMultiple(place, vga::kWidth, vga::kHeight);
  const Rect one = PictureSize(1, aspect43);
  return place.w < one.w || place.h < one.h;
}

Rect ChangedPart(const uint32_t* before, const uint32_t* after, int width, const Rect& box) {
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

void DrawAveraged(const uint32_t* src, int srcWidth, int srcHeight, const Rect& place, const Rect& area,
                  uint32_t* dst, int dstPitch) {
  const int x0 = std::max(area.x, place.x), x1 = std::min(area.x + area.w, place.x + place.w);
  const int y0 = std::max(area.y, place.y), y1 = std::min(area.y + area.h, place.y + place.h);
  if (x0 >= x1 || y0 >= y1) return;
  const Spans cols = SpansOf(place.x, place.w, srcWidth, x0, x1 - x0);
  const Spans rows = SpansOf(place.y, place.h, srcHeight, y0, y1 - y0);
  // Across first: each picture row the area needs, at the window's width; then down.
  const int top = rows.spans.front().first;
  const int bottom = rows.spans.back().first + rows.spans.back().count;
  const auto width = static_cast<size_t>(x1 - x0);
  std::vector<uint32_t> across(width * static_cast<size_t>(bottom - top));
  for (int y = top; y < bottom; ++y) {
    const uint32_t* in = src + static_cast<size_t>(y) * static_cast<size_t>(srcWidth);
    uint32_t* out = &across[static_cast<size_t>(y - top) * width];
    for (size_t x = 0; x < width; ++x) {
      const Span& c = cols.spans[x];
      out[x] = Blend(in + c.first, 1, &cols.weights[c.at], c.count);
    }
  }
  for (int y = y0; y < y1; ++y) {
    const Span& r = rows.spans[static_cast<size_t>(y - y0)];
    const uint32_t* in = &across[static_cast<size_t>(r.first - top) * width];
    uint32_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(dstPitch) + x0;
    if (r.count == 1) {
      std::copy(in, in + width, out);
      continue;
    }
    for (size_t x = 0; x < width; ++x)
      out[x] = Blend(in + x, static_cast<ptrdiff_t>(width), &rows.weights[r.at], r.count);
  }
}

}  // namespace faces::window
