// icon_gen draws tivrolan-vga's icon from the program's own look: a small month window as the VGA
// shows it, in the IBM VGA font and the VGA palette of faces/vga, yellow on blue in a double
// frame with the chosen day in bright white.
//
//   icon_gen OUTPUT_DIR      writes OUTPUT_DIR/<size>.png for each size below, and OUTPUT_DIR/icon.svg
//
// The picture is 9 x 5 cells, 81 x 80 pixels. The SVG keeps every pixel square and sharp at any size;
// the PNGs are that picture scaled down or up by area (each icon pixel the average of what it covers,
// in linear light), the way a display shows a picture between whole sizes.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "faces/vga/vga.h"

namespace {

namespace vga = faces::vga;

constexpr int kCols = 9, kRows = 5;
constexpr int kWidth = kCols * vga::kCellWidth, kHeight = kRows * vga::kCellHeight;  // 81 x 80
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The cells in code page 437, and their attributes.
constexpr uint8_t kFrame = 0x1E;  // yellow on blue, the month window's colours
constexpr uint8_t kDay = 0x1F;    // bright white on blue
const uint8_t kCells[kRows][kCols] = {
    {0xC9, 0xCD, '[', 'J', 'a', 'n', ']', 0xCD, 0xBB},       // ╔═[Jan]═╗
    {0xBA, ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0xBA},         // ║       ║
    {0xBA, ' ', ' ', '1', '4', ' ', ' ', ' ', 0xBA},         // ║  14   ║
    {0xBA, ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0xBA},         // ║       ║
    {0xC8, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xBC},  // ╚═══════╝
};

uint8_t Attribute(int row, int col) {
  return row == 2 && (col == 3 || col == 4) ? kDay : kFrame;
}

// The picture, 0x00RRGGBB per pixel, as the VGA draws these cells.
std::vector<uint32_t> Picture() {
  std::vector<uint32_t> pixels(kWidth * kHeight);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const uint8_t attr = Attribute(r, c);
      const uint32_t fg = vga::PaletteColor(attr & 0x0F), bg = vga::PaletteColor((attr >> 4) & 0x07);
      for (int y = 0; y < vga::kCellHeight; ++y) {
        const uint16_t bits = vga::GlyphRow(kCells[r][c], y);
        for (int x = 0; x < vga::kCellWidth; ++x)
          pixels[(r * vga::kCellHeight + y) * kWidth + c * vga::kCellWidth + x] =
              (bits >> (8 - x)) & 1 ? fg : bg;
      }
    }
  return pixels;
}

double ToLinear(int v) {
  const double s = v / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
int ToSrgb(double l) {
  const double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(std::clamp(s, 0.0, 1.0) * 255));
}

// The picture scaled by area into a size x size RGBA square, centred; what it leaves is transparent.
std::vector<uint8_t> Scaled(const std::vector<uint32_t>& picture, int size) {
  const double scale = static_cast<double>(size) / std::max(kWidth, kHeight);
  const double left = (size - kWidth * scale) / 2, top = (size - kHeight * scale) / 2;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The icon pixel's square in picture pixels.
      const double x0 = (x - left) / scale, x1 = (x + 1 - left) / scale;
      const double y0 = (y - top) / scale, y1 = (y + 1 - top) / scale;
      double sum[3] = {0, 0, 0}, covered = 0;
      for (int py = std::max(0, static_cast<int>(std::floor(y0)));
           py < std::min(kHeight, static_cast<int>(std::ceil(y1))); ++py)
        for (int px = std::max(0, static_cast<int>(std::floor(x0)));
             px < std::min(kWidth, static_cast<int>(std::ceil(x1))); ++px) {
          const double w = (std::min<double>(x1, px + 1) - std::max<double>(x0, px)) *
                           (std::min<double>(y1, py + 1) - std::max<double>(y0, py));
          if (w <= 0) continue;
          const uint32_t p = picture[py * kWidth + px];
          sum[0] += w * ToLinear((p >> 16) & 0xFF);
          sum[1] += w * ToLinear((p >> 8) & 0xFF);
          sum[2] += w * ToLinear(p & 0xFF);
          covered += w;
        }
      const double area = (x1 - x0) * (y1 - y0);
      uint8_t* out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>(covered > 0 ? ToSrgb(sum[i] / covered) : 0);
      out[3] = static_cast<uint8_t>(std::lround(std::clamp(covered / area, 0.0, 1.0) * 255));
    }
  return rgba;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "icon_gen: %s: %s\n", path.c_str(), image.message);
    return false;
  }
  return true;
}

// One rectangle for each run of a colour along a row, on a square canvas one pixel taller than the
// picture, the picture half a pixel down from its top.
std::string Svg(const std::vector<uint32_t>& picture) {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(kWidth) + "\" height=\"" + std::to_string(kWidth) + "\" viewBox=\"0 -0.5 " +
      std::to_string(kWidth) + " " + std::to_string(kWidth) +
      "\" shape-rendering=\"crispEdges\">\n"
      "<title>Tivrolan</title>\n";
  char buf[96];
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth;) {
      const uint32_t p = picture[y * kWidth + x];
      int end = x + 1;
      while (end < kWidth && picture[y * kWidth + end] == p) ++end;
      std::snprintf(buf, sizeof buf, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%06x\"/>\n",
                    x, y, end - x, p & 0xFFFFFF);
      svg += buf;
      x = end;
    }
  return svg + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_gen OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<uint32_t> picture = Picture();
  for (int size : kSizes)
    if (!WritePng(dir + "/" + std::to_string(size) + ".png", Scaled(picture, size), size)) return 1;
  const std::string svg = Svg(picture);
  std::FILE* f = std::fopen((dir + "/icon.svg").c_str(), "w");
  if (!f || std::fputs(svg.c_str(), f) < 0 || std::fclose(f) != 0) {
    std::perror((dir + "/icon.svg").c_str());
    return 1;
  }
  return 0;
}
