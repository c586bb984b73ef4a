#include "screen/window_drawing.h"

#include "pc/machine.h"
#include "screen/color_fill.h"
#include "screen/wrap16.h"

namespace screen {

namespace {

enum Element { kTopLeft, kTopRight, kBottomLeft, kBottomRight, kVertical, kHorizontal };
constexpr int kStyles = 18;

// One table per frame element, indexed by the style. Entry 17 stands for the custom character.
constexpr uint8_t FrameCharTable[6][kStyles] = {
    // 0    1     2     3     4     5     6     7     8     9     10    11    12    13    14    15    16    17
    {0x20, 0xDA, 0xC9, 0xD6, 0xD5, 0xB0, 0xB1, 0xB2, 0xDB, 0xDF, 0xDF, 0xC4, 0xCD, 0xB3, 0xBA, 0x11, 0x11,
     0x20},
    {0x20, 0xBF, 0xBB, 0xB7, 0xB8, 0xB0, 0xB1, 0xB2, 0xDB, 0xDF, 0xDF, 0xC4, 0xCD, 0xB3, 0xBA, 0xBF, 0xBB,
     0x20},
    {0x20, 0xC0, 0xC8, 0xD3, 0xD4, 0xB0, 0xB1, 0xB2, 0xDB, 0x20, 0xDC, 0xC4, 0xCD, 0xB3, 0xBA, 0xC0, 0xC8,
     0x20},
    {0x20, 0xD9, 0xBC, 0xBD, 0xBE, 0xB0, 0xB1, 0xB2, 0xDB, 0x20, 0xDC, 0xC4, 0xCD, 0xB3, 0xBA, 0xD9, 0xBC,
     0x20},
    {0x20, 0xB3, 0xBA, 0xBA, 0xB3, 0xB0, 0xB1, 0xB2, 0xDB, 0x20, 0x20, 0x20, 0x20, 0xB3, 0xBA, 0xB3, 0xBA,
     0x20},
    {0x20, 0xC4, 0xCD, 0xC4, 0xCD, 0xB0, 0xB1, 0xB2, 0xDB, 0xDF, 0xDF, 0xC4, 0xCD, 0x20, 0x20, 0xC4, 0xCD,
     0x20},
};

constexpr int16_t kBlank = 0x20;

// The screen layer's part of the run: the custom frame character, every element of style 17, set
// by a style of 256 or more.
struct FrameChars {
  uint8_t Custom = kBlank;
};

FrameChars& CustomFrame() {
  return pc::Current().Run().Get<FrameChars>();
}

uint8_t FrameChar(Element element, int style) {
  return style == kCustomFrameStyle ? CustomFrame().Custom : FrameCharTable[element][style];
}
constexpr int16_t kShadowAttr = 0x88;
constexpr int16_t kFirstCustomStyle = 256;

// A pause between growth steps long enough to see the window grow: a 11 x 38 window explodes in five
// steps, about 60 ms. Each pause presents a frame.
constexpr uint64_t kStepPause = pc::ClocksFromMs(15);

// Box arithmetic is done wide; what reaches FillBox is narrowed the way 16-bit registers would hold it.
void Fill(int32_t row, int32_t column, int32_t height, int32_t width, int16_t attribute, int16_t character,
          int16_t retrace) {
  FillBox(Wrap16(row), Wrap16(column), Wrap16(height), Wrap16(width), attribute, character, retrace);
}

}  // namespace

void ResetFrameChars() {
  pc::Current().Run().Reset<FrameChars>();
}

void DrawBorder(int16_t top, int16_t left, int16_t height, int16_t width, int16_t attribute,
                int16_t& frameStyle, int16_t retrace) {
  if (frameStyle >= kFirstCustomStyle) {
    CustomFrame().Custom = static_cast<uint8_t>(frameStyle & 0xFF);
    frameStyle = kCustomFrameStyle;
  }
  // A style with no table entry draws its frame in blanks rather than reading outside the tables.
  const int s = (frameStyle >= 0 && frameStyle < kStyles) ? frameStyle : 0;
  const int16_t horizontal = FrameChar(kHorizontal, s);
  const int16_t vertical = FrameChar(kVertical, s);
  int16_t bottomEdge = horizontal;
  if (s == 9) bottomEdge = kBlank;
  if (s == 10) bottomEdge = 0xDC;

  const int32_t t = top, l = left, h = height, w = width;
  Fill(t, l + 1, 1, w - 2, attribute, horizontal, retrace);
  Fill(t + h - 1, l + 1, 1, w - 2, attribute, bottomEdge, retrace);
  Fill(t, l, h - 1, 1, attribute, vertical, retrace);
  Fill(t, l + w - 1, h - 1, 1, attribute, vertical, retrace);
  Fill(t, l, 1, 1, attribute, FrameChar(kTopLeft, s), retrace);
  Fill(t, l + w - 1, 1, 1, attribute, FrameChar(kTopRight, s), retrace);
  Fill(t + h - 1, l, 1, 1, attribute, FrameChar(kBottomLeft, s), retrace);
  Fill(t + h - 1, l + w - 1, 1, 1, attribute, FrameChar(kBottomRight, s), retrace);
}

void DrawShadow(int16_t top, int16_t left, int16_t height, int16_t width, int16_t shadow, int16_t retrace) {
  const int32_t t = top, l = left, h = height, w = width;
  int32_t verticalRow = 0, verticalCol = 0, horizontalRow = 0, horizontalCol = 0;
  switch (static_cast<Shadow>(shadow)) {
    case Shadow::BelowLeft:
      verticalRow = t + 1, verticalCol = l - 1, horizontalRow = t + h, horizontalCol = l - 1;
      break;
    case Shadow::BelowRight:
      verticalRow = t + 1, verticalCol = l + w, horizontalRow = t + h, horizontalCol = l + 1;
      break;
    case Shadow::AboveLeft:
      verticalRow = t - 1, verticalCol = l - 1, horizontalRow = t - 1, horizontalCol = l - 1;
      break;
    case Shadow::AboveRight:
      verticalRow = t - 1, verticalCol = l + w, horizontalRow = t - 1, horizontalCol = l + 1;
      break;
    default:
      return;
  }
  Fill(verticalRow, verticalCol, h, 1, kShadowAttr, kBlank, retrace);
  Fill(horizontalRow, horizontalCol, 1, w, kShadowAttr, kBlank, retrace);
}

namespace {

// Where the growth of an opening effect starts: the box's edges before the first step.
struct Edges {
  int32_t top, bottom, left, right;
};

Edges StartEdges(int16_t effect, int32_t Y, int32_t X, int32_t H, int32_t W) {
  int32_t top = Y, bottom = Y + H, left = X, right = X + W;
  uint16_t start = static_cast<uint16_t>(effect);
  if (start > Code(Opening::BottomRight)) start = Code(Opening::Explode);
  switch (static_cast<Opening>(start)) {
    case Opening::AllAtOnce:
      break;
    case Opening::Explode:
      top = Y + H / 2, bottom = Y + H - H / 2, left = X + W / 2, right = X + W - W / 2;
      break;
    case Opening::TopLeft:
      bottom = Y, right = X;
      break;
    case Opening::Down:
      bottom = Y;
      break;
    case Opening::TopRight:
      bottom = Y, left = X + W;
      break;
    case Opening::Right:
      right = X;
      break;
    case Opening::Left:
      left = X + W;
      break;
    case Opening::BottomLeft:
      top = Y + H, right = X;
      break;
    case Opening::Up:
      top = Y + H;
      break;
    default:  // Opening::BottomRight
      top = Y + H, left = X + W;
      break;
  }
  return {top, bottom, left, right};
}

}  // namespace

void DrawFrame(int16_t row, int16_t column, int16_t height, int16_t width, int16_t attribute,
               int16_t& frameStyle, int16_t shadow, int16_t effect, int16_t retrace) {
  // The step width divides by the height, and a box of no size has nothing to grow into.
  if (height < 1 || width < 1) return;
  const int32_t Y = row, X = column, H = height, W = width;
  auto [top, bottom, left, right] = StartEdges(effect, Y, X, H, W);
  // Sides move by up to four columns per step, more the wider the window is for its height, so that
  // the width and the height finish growing at about the same time.
  int32_t step = W / H + 1;
  if (step > 4) step = 4;

  for (;;) {
    if (top > Y) --top;
    if (bottom < Y + H) ++bottom;
    if (left > X) {
      left -= step;
      if (left < X) left = X;
    }
    if (right < X + W) {
      right += step;
      if (right > X + W) right = X + W;
    }
    if (frameStyle == Code(FrameStyle::Blank)) {
      Fill(top, left, bottom - top, right - left, attribute, kBlank, retrace);
    } else {
      Fill(top + 1, left + 1, bottom - top - 2, right - left - 2, attribute, kBlank, retrace);
    }
    DrawBorder(Wrap16(top), Wrap16(left), Wrap16(bottom - top), Wrap16(right - left), attribute, frameStyle,
               retrace);
    if (shadow != 0)
      DrawShadow(Wrap16(top), Wrap16(left), Wrap16(bottom - top), Wrap16(right - left), shadow, retrace);
    if (top == Y && bottom == Y + H && left == X && right == X + W) return;
    // With the retrace flag set the retrace waits already slow every cell down.
    if (retrace == 0) pc::Current().Wait(kStepPause);
  }
}

}  // namespace screen
