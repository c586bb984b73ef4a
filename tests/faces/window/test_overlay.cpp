#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faces/window/overlay.h"

namespace {

using faces::window::DrawOverlay;
using faces::window::LayOutOverlay;
using faces::window::OverlayLayout;
using faces::window::Rect;

TEST(Overlay, TheLineLiesAcrossThePicturesFootInTheLargestFontThatHoldsIt) {
  const std::string path = "Saved /home/u/Pictures/tivrolan-2026-12-25-093354.png";  // 53 characters
  OverlayLayout l = LayOutOverlay({0, 0, 720, 400}, path);
  EXPECT_EQ(l.band, (Rect{0, 384, 720, 16}));
  EXPECT_EQ(l.scale, 1);
  EXPECT_EQ(l.chars, 53);
  EXPECT_FALSE(l.cut);
  l = LayOutOverlay({240, 140, 1440, 800}, path);
  EXPECT_EQ(l.band, (Rect{240, 908, 1440, 32}));
  EXPECT_EQ(l.scale, 2);
  // 78 characters and the margins fill 1440 pixels at 2x exactly.
  EXPECT_EQ(LayOutOverlay({0, 0, 1440, 800}, std::string(78, 'x')).scale, 2);
  // 80 characters with their margins need 738 pixels: not at 2x in 1440, at 1x.
  const std::string long80(80, 'x');
  l = LayOutOverlay({0, 0, 1440, 800}, long80);
  EXPECT_EQ(l.scale, 1);
  EXPECT_EQ(l.chars, 80);
  EXPECT_FALSE(l.cut);
  // Too long even at 1x: its end is kept.
  l = LayOutOverlay({0, 0, 720, 400}, long80);
  EXPECT_EQ(l.chars, 78);
  EXPECT_TRUE(l.cut);
  // Characters count once however many bytes UTF-8 takes for them.
  EXPECT_EQ(LayOutOverlay({0, 0, 720, 400}, "Saved /tmp/Bücher/▒.png").chars, 23);
}

// The pixels of a band for `text` drawn over a grey picture of 720 x 400.
std::vector<uint32_t> Drawn(const OverlayLayout& l, const std::string& text) {
  std::vector<uint32_t> pixels(720 * 400, 0x555555);
  DrawOverlay(l, text, pixels.data(), 720);
  return pixels;
}

TEST(Overlay, TheBandIsBrightWhiteOnBlueAndACutTextStartsWithDots) {
  const OverlayLayout l = LayOutOverlay({0, 0, 720, 400}, "A");
  const std::vector<uint32_t> p = Drawn(l, "A");
  EXPECT_EQ(p[383 * 720 + 100], 0x555555u);  // above the band: the picture
  int lit = 0;
  for (int y = 384; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      const uint32_t c = p[static_cast<size_t>(y * 720 + x)];
      ASSERT_TRUE(c == 0x0000AA || c == 0xFFFFFF) << x << "," << y;
      if (c == 0xFFFFFF) {
        ++lit;
        EXPECT_TRUE(x >= 9 && x < 18) << "lit outside the first text cell at " << x;  // one cell of margin
      }
    }
  }
  EXPECT_GT(lit, 10);
  // An 85-character text shows its last 78, the first three of them as dots.
  const std::string text = std::string(7, 'y') + "abc" + std::string(75, 'z');
  OverlayLayout cut = LayOutOverlay({0, 0, 720, 400}, text);
  ASSERT_TRUE(cut.cut);
  OverlayLayout plain = cut;
  plain.cut = false;
  EXPECT_EQ(Drawn(cut, text), Drawn(plain, "..." + std::string(75, 'z')));
  // A character code page 437 lacks shows as '?'.
  EXPECT_EQ(Drawn(l, "€"), Drawn(l, "?"));
  // A picture that does not start at the window's left edge has its band, and its letters, where
  // it is: the same pixels, moved.
  const OverlayLayout moved = LayOutOverlay({4, 0, 712, 400}, "A");
  EXPECT_EQ(moved.band, (Rect{4, 384, 712, 16}));
  const std::vector<uint32_t> q = Drawn(moved, "A");
  for (int y = 384; y < 400; ++y)
    for (int x = 0; x < 712; ++x)
      ASSERT_EQ(q[static_cast<size_t>(y * 720 + x + 4)], p[static_cast<size_t>(y * 720 + x)])
          << x << "," << y;
  // Nothing right of the band is drawn; a glyph lit to its edges is lit from the cell's first
  // column to its last.
  const OverlayLayout narrow = LayOutOverlay({0, 0, 716, 400}, "\u2588");  // a full block
  const std::vector<uint32_t> b = Drawn(narrow, "\u2588");
  for (int y = 384; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      const uint32_t want = x >= 716 ? 0x555555u : x >= 9 && x < 18 ? 0xFFFFFFu : 0x0000AAu;
      ASSERT_EQ(b[static_cast<size_t>(y * 720 + x)], want) << x << "," << y;
    }
  }
}

}  // namespace
