#include <gtest/gtest.h>

#include <vector>

#include "faces/window/view.h"

namespace {

using faces::window::Averaged;
using faces::window::ChangedPart;
using faces::window::DrawAveraged;
using faces::window::DrawNearest;
using faces::window::LargestScale;
using faces::window::PictureRect;
using faces::window::Rect;
using faces::window::WholeMultiple;

TEST(View, PictureIsAWholeMultipleCentredInTheWindow) {
  struct Case {
    int w, h;
    bool tall, fill;
    Rect expect;
  };
  const Case cases[] = {
      {720, 400, false, false, {0, 0, 720, 400}},
      {1440, 800, false, false, {0, 0, 1440, 800}},
      {1439, 800, false, false, {359, 200, 720, 400}},    // one pixel short of 2x: 1x with borders
      {1920, 1080, false, false, {240, 140, 1440, 800}},  // full screen on a 1080p display
      {3840, 2160, false, false, {120, 80, 3600, 2000}},  // 5x on a 4K display
      {1920, 1080, true, false, {240, 0, 1440, 1080}},    // 4:3: 720 x 540 per multiple
      {1920, 1061, true, false, {600, 260, 720, 540}},    // a maximized window one title bar short
      {1500, 1100, true, false, {30, 10, 1440, 1080}},
      {360, 400, false, false, {0, 100, 360, 200}},  // smaller than 1x: shrunk in proportion
      {720, 300, true, false, {160, 0, 400, 300}},
      // Filling the window: as large as the proportions allow.
      {1920, 1080, false, true, {0, 7, 1920, 1066}},
      {1920, 1061, false, true, {5, 0, 1909, 1061}},
      {1920, 1080, true, true, {240, 0, 1440, 1080}},
      {1920, 1061, true, true, {253, 0, 1414, 1061}},
      {1440, 800, false, true, {0, 0, 1440, 800}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureRect(c.w, c.h, c.tall, c.fill), c.expect)
        << c.w << "x" << c.h << (c.tall ? " 4:3" : "") << (c.fill ? " fill" : "");
  EXPECT_EQ(LargestScale(1024, 768 - 48, false), 1);
  EXPECT_EQ(LargestScale(1920, 1080 - 48, false), 2);
  EXPECT_EQ(LargestScale(100, 100, false), 1);
  EXPECT_TRUE(WholeMultiple({240, 140, 1440, 800}, 720, 400));
  EXPECT_FALSE(WholeMultiple({240, 0, 1440, 1080}, 720, 400));
  EXPECT_FALSE(WholeMultiple({0, 0, 1441, 800}, 720, 400));
  // Whole multiples are drawn by whole pixels; filling, or smaller than scale 1, averaged.
  struct Drawn {
    Rect place;
    bool tall, fill, averaged;
  };
  for (const Drawn& d :
       {Drawn{{0, 0, 720, 400}, false, false, false}, Drawn{{0, 0, 1440, 1080}, true, false, false},
        Drawn{{0, 0, 720, 540}, true, false, false}, Drawn{{0, 0, 599, 332}, false, false, true},
        Drawn{{0, 0, 720, 399}, false, false, true}, Drawn{{0, 0, 719, 540}, true, false, true},
        Drawn{{0, 0, 720, 539}, true, false, true}, Drawn{{0, 0, 1440, 800}, false, true, false},
        Drawn{{0, 0, 1440, 1080}, true, true, true}, Drawn{{0, 0, 1909, 1061}, false, true, true}})
    EXPECT_EQ(Averaged(d.place, d.tall, d.fill), d.averaged)
        << d.place.w << "x" << d.place.h << (d.tall ? " 4:3" : "") << (d.fill ? " fill" : "");
}

TEST(View, OnlyPixelsThatDifferAreChanged) {
  std::vector<uint32_t> before(6 * 4, 7), after = before;
  EXPECT_EQ(ChangedPart(before.data(), after.data(), 6, {0, 0, 6, 4}), Rect{});
  after[1 * 6 + 2] = 9;
  after[2 * 6 + 4] = 9;
  EXPECT_EQ(ChangedPart(before.data(), after.data(), 6, {0, 0, 6, 4}), (Rect{2, 1, 3, 2}));
  EXPECT_EQ(ChangedPart(before.data(), after.data(), 6, {0, 2, 6, 2}),
            (Rect{4, 2, 1, 1}));  // inside the box only
  EXPECT_EQ(ChangedPart(before.data(), after.data(), 6, {5, 0, 1, 4}), Rect{});
  after[3 * 6 + 5] = 1;  // the last pixel of the picture
  EXPECT_EQ(ChangedPart(before.data(), after.data(), 6, {0, 0, 6, 4}), (Rect{2, 1, 4, 3}));
  // A difference just right of the box, or just below it, is not the box's.
  EXPECT_EQ(ChangedPart(before.data(), after.data(), 6, {0, 0, 2, 4}), Rect{});
  EXPECT_EQ(ChangedPart(before.data(), after.data(), 6, {0, 0, 6, 1}), Rect{});
}

// A window pixel inside one picture pixel has its colour; one on the edge of two shares them.
TEST(View, SharpScalingBlendsOnlyTheEdges) {
  const uint32_t red = 0xFF0000, blue = 0x0000FF, white = 0xFFFFFF, black = 0;
  const std::vector<uint32_t> src = {red, blue, white, black};  // 2 x 2
  // 3 x 3 for 2 x 2: 1.5 window pixels each, the middle row and column half and half.
  std::vector<uint32_t> dst(5 * 4, 0x123456);
  DrawAveraged(src.data(), 2, 2, {1, 1, 3, 3}, {0, 0, 5, 4}, dst.data(), 5);
  const std::vector<uint32_t> expect = {
      0x123456, 0x123456, 0x123456, 0x123456, 0x123456,  // outside the picture: untouched
      0x123456, red,      0x800080, blue,     0x123456,  //
      0x123456, 0xFF8080, 0x804080, 0x000080, 0x123456,  // red+white, all four, blue+black
      0x123456, white,    0x808080, black,    0x123456,
  };
  EXPECT_EQ(dst, expect);
  // Only the area asked for is drawn.
  std::vector<uint32_t> part(5 * 4, 0x123456);
  DrawAveraged(src.data(), 2, 2, {1, 1, 3, 3}, {3, 3, 2, 1}, part.data(), 5);
  EXPECT_EQ(part[3 * 5 + 3], black);
  EXPECT_EQ(part[3 * 5 + 2], 0x123456u);
  EXPECT_EQ(part[2 * 5 + 3], 0x123456u);
  // At a whole multiple nothing is blended.
  std::vector<uint32_t> twice(4 * 4, 0);
  DrawAveraged(src.data(), 2, 2, {0, 0, 4, 4}, {0, 0, 4, 4}, twice.data(), 4);
  EXPECT_EQ(twice, (std::vector<uint32_t>{red, red, blue, blue, red, red, blue, blue, white, white, black,
                                          black, white, white, black, black}));
  // 3 pixels over 7: the shared ones take a third (85/256) and two thirds (170/256) of a picture
  // pixel, and the mix is rounded to the nearest: 130 x 85 + 255 x 171 = 54655, 213.496 x 256;
  // 255 x 170 = 43350, 169.34 x 256.
  const std::vector<uint32_t> grey = {0x828282, white, black};
  std::vector<uint32_t> seven(7, 0x123456);
  DrawAveraged(grey.data(), 3, 1, {0, 0, 7, 1}, {0, 0, 7, 1}, seven.data(), 7);
  EXPECT_EQ(seven, (std::vector<uint32_t>{0x828282, 0x828282, 0xD5D5D5, white, 0xA9A9A9, black, black}));
}

// Smaller than the picture, each window pixel is the mean of the picture pixels it covers.
TEST(View, AveragingDownKeepsEveryStroke) {
  // 4 x 2 onto 2 x 1: each window pixel the mean of a 2 x 2 block, rounded to the nearest.
  const std::vector<uint32_t> quad = {0xFF0000, 0x0000FF, 0x404040, 0x404040,
                                      0x00FF00, 0xFFFFFF, 0x404040, 0x000000};
  std::vector<uint32_t> half(2, 0x123456);
  DrawAveraged(quad.data(), 4, 2, {0, 0, 2, 1}, {0, 0, 2, 1}, half.data(), 2);
  EXPECT_EQ(half, (std::vector<uint32_t>{0x808080, 0x303030}));
  // One lit column of nine (a stroke of a glyph), at every place in the row, onto fewer columns:
  // it is never lost, and the light it gives is its share of the row, whichever columns it falls
  // across. Dropping columns instead would show some strokes whole and others not at all.
  for (int width = 2; width < 9; ++width) {
    for (int lit = 0; lit < 9; ++lit) {
      std::vector<uint32_t> row(9, 0);
      row[static_cast<size_t>(lit)] = 0xFFFFFF;
      std::vector<uint32_t> out(static_cast<size_t>(width), 0x123456);
      DrawAveraged(row.data(), 9, 1, {0, 0, width, 1}, {0, 0, width, 1}, out.data(), width);
      int light = 0;
      for (const uint32_t p : out) {
        EXPECT_EQ(p >> 16, p & 0xFF) << "grey";
        light += static_cast<int>(p & 0xFF);
      }
      SCOPED_TRACE(testing::Message() << "column " << lit << " of 9 onto " << width);
      EXPECT_NEAR(light, 255 * width / 9, 2);
    }
  }
  // The same down the rows, each window row across three picture rows: 7 rows onto 3, 7/3 each.
  // The first takes rows 0, 1 and a third of row 2 (150 x 1/7 = 21.4); the middle two thirds of
  // row 2, row 3 and two thirds of row 4 ((100 + 255 + 100) x 3/7 = 195). The shares are in
  // 256ths, rounded down where they end: 37 of the first's for row 2, 36 of the last's for row 4.
  const std::vector<uint32_t> column = {0, 0, 0x969696, 0xFFFFFF, 0x969696, 0, 0};
  std::vector<uint32_t> three(3, 0x123456);
  DrawAveraged(column.data(), 1, 7, {0, 0, 1, 3}, {0, 0, 1, 3}, three.data(), 1);
  EXPECT_EQ(three, (std::vector<uint32_t>{0x161616, 0xC3C3C3, 0x151515}));
}

// By whole window pixels each shows the picture pixel it falls in: 4:3 rows take one line or two.
TEST(View, NearestScalingShowsOnePicturePixelPerWindowPixel) {
  const std::vector<uint32_t> src = {1, 2, 3, 4, 5, 6};  // 2 x 3
  std::vector<uint32_t> dst(4 * 5, 0);
  DrawNearest(src.data(), 2, 3, {1, 0, 3, 5}, {0, 0, 4, 5}, dst.data(), 4);
  EXPECT_EQ(dst, (std::vector<uint32_t>{0, 1, 1, 2, 0, 1, 1, 2, 0, 3, 3, 4, 0, 3, 3, 4, 0, 5, 5, 6}));
  std::vector<uint32_t> part(4 * 5, 0);
  DrawNearest(src.data(), 2, 3, {1, 0, 3, 5}, {2, 2, 5, 1}, part.data(), 4);
  EXPECT_EQ(part, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A picture lower in the window than across: its rows are counted from its own top.
  std::vector<uint32_t> low(3 * 8, 0);
  DrawNearest(src.data(), 2, 3, {1, 2, 2, 6}, {0, 0, 3, 8}, low.data(), 3);
  EXPECT_EQ(low,
            (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 1, 2, 0, 3, 4, 0, 3, 4, 0, 5, 6, 0, 5, 6}));
}

// An area wholly beside the picture, or above it, draws nothing, either way of scaling.
TEST(View, AnAreaOutsideThePictureDrawsNothing) {
  const std::vector<uint32_t> src = {1, 2, 3, 4, 5, 6};  // 2 x 3
  for (const Rect& area : {Rect{0, 0, 1, 5}, Rect{0, 0, 5, 1}}) {
    for (const auto draw : {DrawNearest, DrawAveraged}) {
      std::vector<uint32_t> dst(5 * 5, 0);
      draw(src.data(), 2, 3, {2, 2, 3, 3}, area, dst.data(), 5);
      EXPECT_EQ(dst, std::vector<uint32_t>(5 * 5, 0))
          << area.x << "," << area.y << " " << area.w << "x" << area.h;
    }
  }
}

}  // namespace
