#include "windows/open_window.h"

#include <cstddef>
#include <span>

#include "console/console.h"
#include "console/text.h"
#include "pc/text_mode.h"
#include "screen/color_fill.h"
#include "screen/region.h"
#include "screen/text_output.h"
#include "screen/window_drawing.h"
#include "screen/wrap16.h"
#include "windows/sound.h"
#include "windows/window_table.h"

namespace windows {

namespace {

using screen::Wrap16;

constexpr int16_t kMaxOpenWindows = kLastWindowRecord - 1;  // the record above the top keeps the free cell
constexpr int16_t kStatusRow = pc::kRows;
constexpr int16_t kStatusCountCol = 70;
constexpr int16_t kStatusBytesCol = 74;

}  // namespace

SaveRect SaveRectangle(int16_t row, int16_t col, int16_t height, int16_t width, int16_t shadow) {
  const int16_t up = Wrap16(row - 1), left = Wrap16(col - 1);
  const int16_t rows = Wrap16(height + 1), cols = Wrap16(width + 1);
  switch (static_cast<screen::Shadow>(shadow)) {
    case screen::Shadow::BelowLeft:
      return {row, left, rows, cols};
    case screen::Shadow::BelowRight:
      return {row, col, rows, cols};
    case screen::Shadow::AboveLeft:
      return {up, left, rows, cols};
    case screen::Shadow::AboveRight:
      return {up, col, rows, cols};
    default:
      return {row, col, height, width};
  }
}

void SaveUnderWindow(int16_t row, int16_t col, int16_t height, int16_t width, int16_t shadow) {
  console::BoundedArray<int16_t> work = ObtainWorkBuffer();
  const SaveRect rect = SaveRectangle(row, col, height, width, shadow);

  Shared().WindowCount = Wrap16(Shared().WindowCount + 1);
  const int16_t cells = Wrap16(rect.Rows * rect.Cols);

  WindowRecord& record = Shared().WindowTable.At(Shared().WindowCount);
  record.TopRow = row;
  record.LeftCol = col;
  record.Height = height;
  record.Width = width;
  record.Shadow = shadow;

  screen::SaveRegion(rect.Top, rect.Left, rect.Rows, rect.Cols, work.Data(), work.Size(), Shared().SnowCheck);

  // The save area starts at the free cell the window below left; the lookup refuses a start past the end
  // of the buffer, and the packing refuses an area that would run past it.
  const std::span<int16_t> area = SaveAreaFrom(record.SaveStart);
  int16_t total = 0, attrBytes = 0, charBytes = 0;
  screen::PackCells(work.Data(), work.Size(), Wrap16(2 * cells), area.data(), area.size(), total, attrBytes,
                    charBytes);

  record.CharBytes = charBytes;
  record.AttrBytes = attrBytes;
  // At least one whole spare cell after every area.
  const int16_t nextStart = Wrap16(record.SaveStart + static_cast<uint16_t>(total) / 2 + 2);
  Shared().WindowTable.At(Shared().WindowCount + 1).SaveStart = nextStart;
}

void OpenWindow(int16_t row, int16_t col, int16_t height, int16_t width, int16_t attr, int16_t& frame,
                int16_t shadow, int16_t effect) {
  CheckVideoMode();
  if (Shared().WindowCount == kMaxOpenWindows) {
    console::PrintLine("Too many windows.");
    console::EndProgram(console::kExitFailure);
  }

  // Onto the screen. The bottom and right tests use the requested position, so a window that reaches
  // too far ends one row above the last and one column left of it.
  int16_t r = row >= 1 ? row : int16_t{1};
  int16_t c = col >= 1 ? col : int16_t{1};
  if (Wrap16(row + height) > pc::kRows + 1) r = Wrap16(pc::kRows - height);
  if (Wrap16(col + width) > pc::kColumns + 1) c = Wrap16(pc::kColumns - width);
  if (shadow != 0) {
    if (c == 1) c = 2;
    if (Wrap16(row + height) > pc::kRows) r = Wrap16(pc::kRows - height);
  }

  SaveUnderWindow(r, c, height, width, shadow);
  WindowRecord& record = Shared().WindowTable.At(Shared().WindowCount);
  record.Attr = attr;
  record.Frame = frame;

  OpenSound();
  screen::DrawFrame(r, c, height, width, attr, frame, shadow, effect, Shared().SnowCheck);
  if (Shared().StatusLine != 0) ShowWindowStatus();
}

void OpenWindow(int16_t row, int16_t col, int16_t height, int16_t width, int16_t attr,
                screen::FrameStyle frame, screen::Shadow shadow, screen::Opening effect) {
  int16_t style = screen::Code(frame);
  OpenWindow(row, col, height, width, attr, style, screen::Code(shadow), screen::Code(effect));
}

void ShowWindowStatus() {
  int16_t fore = 7, back = 0;
  const int16_t attr = screen::ColorAttr(fore, back);
  screen::PutText(kStatusRow, kStatusCountCol, attr, console::NumberText(Shared().WindowCount),
                  Shared().SnowCheck);
  const int16_t bytesInUse = Wrap16(2 * Shared().WindowTable.At(Shared().WindowCount + 1).SaveStart);
  screen::PutText(kStatusRow, kStatusBytesCol, attr, console::NumberText(bytesInUse), Shared().SnowCheck);
}

}  // namespace windows
