// Reads pictures of the VGA window for the end-to-end tests:
//   vga_shot_check cells FILE   the 80 x 25 cells the picture shows
//   vga_shot_check same A B     whether two pictures are the same, pixel for pixel
//   vga_shot_check cells FILE X Y W H   the same of the picture at that box of a larger window
//   vga_shot_check frame FILE   the box of the pixels that are not black, "whole" when every
//                               picture pixel in it is a block of one colour (else "scaled"), and
//                               how many pixels are no palette colour (blends of two)
// FILE is an X window dump (xwd) or a PNG. In a box at whole multiples of 720 x 400 every picture
// pixel must be a block of one colour, and is read as that colour; at any other size each picture
// pixel is read at the first window pixel that falls in it (the one whole window pixels show it
// in, and the one inside it, unblended, where a sharp picture is at least twice as large). `cells` finds for
// every 9 x 16 cell the glyph of the generated font and the two palette colours it is drawn in, and fails
// naming the first cell that is anything else (a pixel off the palette, a third colour, a shape not in the
// font). It prints the 25 rows as UTF-8 text, then 25 rows of attributes: per cell the background
// and foreground digits, the foreground '.' where the cell shows only its background (a blank, or
// a blinking character in its hidden phase).
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "faces/vga/vga.h"
#include "pc/cp437.h"

namespace {

namespace vga = faces::vga;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

uint32_t Big32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

int Shift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

// An xwd dump: a big-endian header, the window name, the colour map, then the rows in the
// server's byte order. Only true-colour dumps of 24 or 32 bits per pixel are read.
std::optional<Picture> ReadXwd(const std::vector<unsigned char>& d, std::string& error) {
  if (d.size() < 100) return error = "too short for a window dump", std::nullopt;
  auto field = [&d](int i) { return Big32(&d[static_cast<size_t>(i) * 4]); };
  const uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
  const uint32_t byteOrder = field(7), bpp = field(11), bytesPerLine = field(12);
  const uint32_t red = field(14), green = field(15), blue = field(16), ncolors = field(19);
  if (field(1) != 7 || format != 2 || (bpp != 32 && bpp != 24))
    return error = "not a true-colour window dump", std::nullopt;
  const size_t start = headerSize + static_cast<size_t>(ncolors) * 12;
  if (width > 10000 || height > 10000 || start + static_cast<size_t>(bytesPerLine) * height > d.size())
    return error = "window dump cut short", std::nullopt;
  Picture pic{static_cast<int>(width), static_cast<int>(height), {}};
  pic.pixels.resize(static_cast<size_t>(width) * height);
  const size_t step = bpp / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = &d[start + static_cast<size_t>(y) * bytesPerLine + x * step];
      uint32_t v = 0;
      for (size_t i = 0; i < step; ++i) {
        const size_t at = byteOrder == 0 ? step - 1 - i : i;  // 0: least significant byte first
        v = v << 8 | p[at];
      }
      const uint32_t r = (v & red) >> Shift(red), g = (v & green) >> Shift(green),
                     b = (v & blue) >> Shift(blue);
      pic.pixels[static_cast<size_t>(y) * width + x] = r << 16 | g << 8 | b;
    }
  }
  return pic;
}

std::optional<Picture> ReadPng(const std::string& path, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return error = image.message, std::nullopt;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
    return error = image.message, std::nullopt;
  Picture pic{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  pic.pixels.resize(static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height));
  for (size_t i = 0; i < pic.pixels.size(); ++i)
    pic.pixels[i] =
        static_cast<uint32_t>(rgb[i * 3]) << 16 | static_cast<uint32_t>(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
  return pic;
}

std::optional<Picture> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error = "cannot be read";
  std::optional<Picture> pic;
  if (!data.empty()) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G'};
    pic = std::memcmp(data.data(), kPng, 4) == 0 ? ReadPng(path, error) : ReadXwd(data, error);
  }
  if (!pic) std::fprintf(stderr, "vga_shot_check: %s: %s\n", path.c_str(), error.c_str());
  return pic;
}

int PaletteIndex(uint32_t rgb) {
  for (int i = 0; i < 16; ++i)
    if (vga::PaletteColor(i) == rgb) return i;
  return -1;
}

// The lowest code whose glyph has exactly these rows lit, if any.
std::optional<int> GlyphOf(const uint16_t rows[vga::kCellHeight]) {
  for (int code = 0; code < 256; ++code) {
    bool same = true;
    for (int y = 0; y < vga::kCellHeight && same; ++y)
      same = vga::GlyphRow(static_cast<uint8_t>(code), y) == rows[y];
    if (same) return code;
  }
  return std::nullopt;
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// The smallest box holding every pixel that is not black.
Box PictureBox(const Picture& pic) {
  int x0 = pic.width, y0 = pic.height, x1 = -1, y1 = -1;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (pic.pixels[static_cast<size_t>(y) * static_cast<size_t>(pic.width) + static_cast<size_t>(x)] != 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  return x1 < 0 ? Box{} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

uint32_t At(const Picture& pic, int x, int y) {
  return pic.pixels[static_cast<size_t>(y) * static_cast<size_t>(pic.width) + static_cast<size_t>(x)];
}

// Whether every picture pixel in `box` is a block of one colour (box a whole multiple of 720 x 400).
bool UniformBlocks(const Picture& pic, const Box& box) {
  if (box.w % vga::kWidth || box.h % vga::kHeight) return false;
  const int sx = box.w / vga::kWidth, sy = box.h / vga::kHeight;
  for (int y = 0; y < box.h; ++y)
    for (int x = 0; x < box.w; ++x)
      if (At(pic, box.x + x, box.y + y) != At(pic, box.x + x / sx * sx, box.y + y / sy * sy)) return false;
  return true;
}

// The 720 x 400 picture a larger window dump shows in `box`.
std::optional<Picture> Unscale(const Picture& pic, const Box& box) {
  if (box.x < 0 || box.y < 0 || box.x + box.w > pic.width || box.y + box.h > pic.height) {
    std::fprintf(stderr, "vga_shot_check: the box is not inside the %d x %d picture\n", pic.width,
                 pic.height);
    return std::nullopt;
  }
  if (box.w < vga::kWidth || box.h < vga::kHeight) {
    std::fprintf(stderr, "vga_shot_check: the picture is %d x %d, smaller than 720 x 400\n", box.w, box.h);
    return std::nullopt;
  }
  const bool whole = box.w % vga::kWidth == 0 && box.h % vga::kHeight == 0;
  if (whole && !UniformBlocks(pic, box)) {
    std::fprintf(stderr, "vga_shot_check: at %d x %d a picture pixel is not a block of one colour\n", box.w,
                 box.h);
    return std::nullopt;
  }
  Picture out{vga::kWidth, vga::kHeight, std::vector<uint32_t>(vga::kWidth * vga::kHeight)};
  for (int y = 0; y < vga::kHeight; ++y)
    for (int x = 0; x < vga::kWidth; ++x)
      out.pixels[static_cast<size_t>(y * vga::kWidth + x)] =
          At(pic, box.x + (x * box.w + vga::kWidth - 1) / vga::kWidth,
             box.y + (y * box.h + vga::kHeight - 1) / vga::kHeight);
  return out;
}

int Frame(const Picture& pic) {
  const Box box = PictureBox(pic);
  long blended = 0;
  for (const uint32_t p : pic.pixels) blended += PaletteIndex(p) < 0;
  std::printf("%d %d %d %d %s %ld\n", box.x, box.y, box.w, box.h,
              UniformBlocks(pic, box) ? "whole" : "scaled", blended);
  return 0;
}

// What one cell shows: its glyph and colours (-1: none), or false with the reason on stderr.
struct CellReading {
  int code = -1, fg = -1, bg = -1;
};
bool ReadCell(const Picture& pic, int row, int col, CellReading& out) {
  int index[vga::kCellHeight][vga::kCellWidth];
  int colours[3], n = 0;
  for (int y = 0; y < vga::kCellHeight; ++y) {
    for (int x = 0; x < vga::kCellWidth; ++x) {
      const uint32_t p = pic.pixels[static_cast<size_t>((row * vga::kCellHeight + y) * vga::kWidth +
                                                        col * vga::kCellWidth + x)];
      const int i = PaletteIndex(p);
      if (i < 0) {
        std::fprintf(stderr, "vga_shot_check: cell (%d, %d): pixel (%d, %d) is %06X, not a palette colour\n",
                     row + 1, col + 1, x, y, p);
        return false;
      }
      index[y][x] = i;
      bool seen = false;
      for (int k = 0; k < n; ++k) seen |= colours[k] == i;
      if (seen) continue;
      if (n == 2) {
        std::fprintf(stderr, "vga_shot_check: cell (%d, %d) has more than two colours\n", row + 1, col + 1);
        return false;
      }
      colours[n++] = i;
    }
  }
  out = CellReading{};
  if (n == 1) {
    // One colour: a blank in a background colour, or a full block in a bright one.
    if (colours[0] <= 7)
      out.code = ' ', out.bg = colours[0];
    else
      out.code = 0xDB, out.fg = colours[0];
    return true;
  }
  // Either colour may be the foreground; the background is one of the first eight. The bright
  // colour is the foreground where there is one, else the lower glyph code wins.
  for (int pick = 0; pick < 2; ++pick) {
    const int f = colours[pick], b = colours[1 - pick];
    if (b > 7) continue;
    uint16_t rows[vga::kCellHeight];
    for (int y = 0; y < vga::kCellHeight; ++y) {
      rows[y] = 0;
      for (int x = 0; x < vga::kCellWidth; ++x)
        if (index[y][x] == f) rows[y] = static_cast<uint16_t>(rows[y] | 1 << (vga::kCellWidth - 1 - x));
    }
    const std::optional<int> c = GlyphOf(rows);
    if (c && (out.code < 0 || f > 7 || *c < out.code)) out.code = *c, out.fg = f, out.bg = b;
  }
  if (out.code >= 0) return true;
  std::fprintf(stderr, "vga_shot_check: cell (%d, %d) is not a glyph of the font in two palette colours\n",
               row + 1, col + 1);
  return false;
}

int Cells(const Picture& whole, const std::optional<Box>& box) {
  std::optional<Picture> unscaled;
  if (box) {
    unscaled = Unscale(whole, *box);
    if (!unscaled) return 1;
  } else if (whole.width != vga::kWidth || whole.height != vga::kHeight) {
    std::fprintf(stderr, "vga_shot_check: the picture is %d x %d, not 720 x 400\n", whole.width,
                 whole.height);
    return 1;
  }
  const Picture& pic = unscaled ? *unscaled : whole;
  std::string text, attrs;
  for (int row = 0; row < vga::kRows; ++row) {
    for (int col = 0; col < vga::kCols; ++col) {
      CellReading cell;
      if (!ReadCell(pic, row, col, cell)) return 1;
      text += pc::Cp437Glyph(static_cast<uint8_t>(cell.code));
      const char* hex = "0123456789ABCDEF";
      attrs += cell.bg < 0 ? '.' : hex[cell.bg];
      attrs += cell.fg < 0 ? '.' : hex[cell.fg];
    }
    text += '\n';
    attrs += '\n';
  }
  std::fputs(text.c_str(), stdout);
  std::fputs(attrs.c_str(), stdout);
  return 0;
}

int Same(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) {
    std::printf("different sizes: %d x %d and %d x %d\n", a.width, a.height, b.width, b.height);
    return 1;
  }
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) {
      std::printf("first difference at (%zu, %zu): %06X and %06X\n", i % static_cast<size_t>(a.width),
                  i / static_cast<size_t>(a.width), a.pixels[i], b.pixels[i]);
      return 1;
    }
  }
  std::printf("same\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 7) && std::string(argv[1]) == "cells") {
    const auto pic = Read(argv[2]);
    std::optional<Box> box;
    if (argc == 7) box = Box{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
    return pic ? Cells(*pic, box) : 2;
  }
  if (argc == 3 && std::string(argv[1]) == "frame") {
    const auto pic = Read(argv[2]);
    return pic ? Frame(*pic) : 2;
  }
  if (argc == 4 && std::string(argv[1]) == "same") {
    const auto a = Read(argv[2]), b = Read(argv[3]);
    return a && b ? Same(*a, *b) : 2;
  }
  std::fprintf(
      stderr,
      "usage: vga_shot_check cells FILE [X Y W H] | vga_shot_check frame FILE | vga_shot_check same A B\n");
  return 2;
}
