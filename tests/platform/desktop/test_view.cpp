#include <gtest/gtest.h>

#include "platform/desktop/view.h"

namespace {

using platform::desktop::LargestScale;
using platform::desktop::PictureRect;
using platform::desktop::Rect;

TEST(View, PictureIsAWholeMultipleCentredInTheWindow) {
  struct Case {
    int w, h;
    bool tall;
    Rect expect;
  };
  const Case cases[] = {
      {720, 400, false, {0, 0, 720, 400}},        {1440, 800, false, {0, 0, 1440, 800}},
      {1439, 800, false, {359, 200, 720, 400}},    // one pixel short of 2x: 1x with borders
      {1920, 1080, false, {240, 140, 1440, 800}},  // full screen on a 1080p display
      {3840, 2160, false, {120, 80, 3600, 2000}},  // 5x on a 4K display
      {1920, 1080, true, {240, 0, 1440, 1080}},    // 4:3: 720 x 540 per multiple
      {360, 400, false, {0, 100, 360, 200}},       // smaller than 1x: shrunk in proportion
      {720, 300, true, {160, 0, 400, 300}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureRect(c.w, c.h, c.tall), c.expect) << c.w << "x" << c.h << (c.tall ? " 4:3" : "");
  EXPECT_EQ(LargestScale(1024, 768 - 48, false), 1);
  EXPECT_EQ(LargestScale(1920, 1080 - 48, false), 2);
  EXPECT_EQ(LargestScale(100, 100, false), 1);
}

}  // namespace
