#include "faces/window/overlay.h"

#include <algorithm>
#include <vector>

#include "faces/vga/vga.h"
#include "faces/window/pc_keyboard.h"
#include "pc/cp437.h"

namespace faces::window {

namespace {

constexpr int kMargin = 1;  // cells of blue left and right of the text
constexpr char kCutMark[] = "...";

// The text as code page 437, a character it lacks shown as '?'.
std::vector<uint8_t> Codes(std::string_view utf8) {
  std::vector<uint8_t> out;
  for (const char32_t c : DecodeUtf8(utf8)) {
    const std::optional<uint8_t> code = pc::Cp437FromUnicode(c);
    out.push_back(code ? *code : '?');
  }
  return out;
}

}  // namespace

OverlayLayout LayOutOverlay(const Rect& place, std::string_view utf8) {
  const int length = static_cast<int>(Codes(utf8).size());
  OverlayLayout l;
  l.scale = std::max(1, std::min(place.w / vga::kWidth, place.h / vga::kHeight));
  // A smaller font before a cut text: the whole path is what the user needs to see.
  while (l.scale > 1 && (length + 2 * kMargin) * vga::kCellWidth * l.scale > place.w) --l.scale;
  const int room = std::max(0, place.w / (vga::kCellWidth * l.scale) - 2 * kMargin);
  l.chars = std::min(length, room);
  l.cut = l.chars < length;
  const int height = vga::kCellHeight * l.scale;
  l.band = Rect{place.x, place.y + place.h - std::min(height, place.h), place.w, std::min(height, place.h)};
  return l;
}

void DrawOverlay(const OverlayLayout& l, std::string_view utf8, uint32_t* dst, int pitch) {
  std::vector<uint8_t> codes = Codes(utf8);
  if (l.cut) {
    // The end of the text (the file's name) is kept; its start gives way to the mark.
    codes.erase(codes.begin(), codes.end() - l.chars);
    for (size_t i = 0; i < sizeof kCutMark - 1 && i < codes.size(); ++i)
      codes[i] = static_cast<uint8_t>(kCutMark[i]);
  }
  const uint32_t fg = vga::PaletteColor(kOverlayForeground), bg = vga::PaletteColor(kOverlayBackground);
  const int cellW = vga::kCellWidth * l.scale, x0 = l.band.x + kMargin * cellW;
  for (int y = 0; y < l.band.h; ++y) {
    uint32_t* row = dst + static_cast<size_t>(l.band.y + y) * static_cast<size_t>(pitch);
    const int glyphRow = y / l.scale;
    for (int x = 0; x < l.band.w; ++x) {
      const int at = l.band.x + x, cell = (at - x0) / cellW;
      bool lit = false;
      if (at >= x0 && cell < static_cast<int>(codes.size())) {
        const int column = (at - x0) % cellW / l.scale;
        lit = vga::GlyphRow(codes[static_cast<size_t>(cell)], glyphRow) >> (vga::kCellWidth - 1 - column) & 1;
      }
      row[at] = lit ? fg : bg;
    }
  }
}

}  // namespace faces::window
