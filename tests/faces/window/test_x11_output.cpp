#include <gtest/gtest.h>

#include <bit>

#include "faces/window/window_output.h"

namespace {

using faces::window::X11TakesCanvas;

// Only a visual of 8 bits each of red, green and blue from the top, 24 or 32 deep, on a server
// that wants images in the host's byte order, takes the canvas's pixels without a conversion.
TEST(X11Output, TheCanvasGoesOutAsItIsOnlyToAnRgbVisualInTheHostsByteOrder) {
  const bool host = std::endian::native == std::endian::little;
  struct Case {
    unsigned long red, green, blue;
    int depth;
    bool lsbFirst;
    bool takes;
  };
  const Case cases[] = {
      {0xFF0000, 0x00FF00, 0x0000FF, 24, host, true},   {0xFF0000, 0x00FF00, 0x0000FF, 32, host, true},
      {0xFF0000, 0x00FF00, 0x0000FF, 24, !host, false},  // the other byte order
      {0x0000FF, 0x00FF00, 0xFF0000, 24, host, false},   // BGR
      {0xFF0000, 0x0000FF, 0x0000FF, 24, host, false},  {0xFF0000, 0x00FF00, 0x00FF00, 24, host, false},
      {0xF800, 0x07E0, 0x001F, 16, host, false},        {0xFF0000, 0x00FF00, 0x0000FF, 30, host, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(X11TakesCanvas(c.red, c.green, c.blue, c.depth, c.lsbFirst), c.takes)
        << std::hex << c.red << " " << c.green << " " << c.blue << std::dec << " depth " << c.depth << " lsb "
        << c.lsbFirst;
}

}  // namespace
