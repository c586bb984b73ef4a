#include <gtest/gtest.h>

#include <cstdint>

#include "faces/terminal/capabilities.h"
#include "faces/terminal/charset.h"

namespace {

using faces::NarrowGlyph;

// Frame characters from both ends of the code page's frame range, on a terminal whose entry maps
// every line-drawing character to itself (xterm without UTF-8): each is the single-line piece of
// the same shape. The bullet's piece comes last in the entry's map.
TEST(TerminalCharset, FramesAndTheBulletTakeTheirLineDrawingPieces) {
  const faces::LineDrawing ld =
      faces::DecideCapabilities("xterm", faces::ReadTerminfo("xterm"), nullptr, false).features.lineDrawing;
  struct Case {
    uint8_t code;
    char piece;
  };
  const Case cases[] = {{0xB3, 'x'}, {0xC4, 'q'}, {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xD9, 'j'},
                        {0xC5, 'n'}, {0xC9, 'l'}, {0xCD, 'q'}, {0xBA, 'x'}, {0x07, '~'}};
  for (const Case& c : cases)
    EXPECT_EQ(faces::NarrowGlyphFor(c.code, ld), (NarrowGlyph{c.piece, true})) << int(c.code);
}

}  // namespace
