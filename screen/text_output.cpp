/*
 * Puts a string into video memory through one shared loop, where across and down differ only in
 * the byte step between characters.
 */
#include "screen/text_output.h"

#include "screen/video_access.h"

namespace screen {

namespace {

void PutTextStepping(int16_t row, int16_t column, int16_t attribute, std::string_view text, int16_t retrace,
                     uint16_t step) {
  if (text.empty()) return;
  const uint32_t base = video::SegmentBase();
  // Only this first offset uses the BIOS column count; later cells just add the step.
  uint16_t offset = video::CellOffset(row, column);
  for (const char ch : text) {
    video::WriteCell(base, offset, video::MakeCell(static_cast<uint8_t>(ch), attribute), retrace);
    offset = video::Advance(offset, step);
  }
}

}  // namespace

void PutText(int16_t row, int16_t column, int16_t attribute, std::string_view text, int16_t retrace) {
  PutTextStepping(row, column, attribute, text, retrace, video::kCellBytes);
}

void PutTextDown(int16_t row, int16_t column, int16_t attribute, std::string_view text, int16_t retrace) {
  // From row 1, column 5 the offsets run 8, 168, 328.
  PutTextStepping(row, column, attribute, text, retrace, video::kRowBytes);
}

}  // namespace screen
