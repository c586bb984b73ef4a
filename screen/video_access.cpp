#include "screen/video_access.h"

#include "pc/machine.h"

namespace screen::video {

namespace {
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kColorSegment = 0xB800;
constexpr uint16_t kMonoEquipmentBits = 0x30;  // initial video mode 80x25 monochrome
}  // namespace

uint32_t SegmentBase() {
  const uint16_t equipment = pc::PeekWord(pc::kBiosData + pc::bda::kEquipment);
  const uint16_t segment =
      (equipment & kMonoEquipmentBits) == kMonoEquipmentBits ? kMonoSegment : kColorSegment;
  return static_cast<uint32_t>(segment) << 4;
}

uint16_t CellOffset(int16_t row, int16_t column) {
  const uint32_t columns = pc::PeekWord(pc::kBiosData + pc::bda::kColumns);
  const uint32_t r = static_cast<uint16_t>(row - 1);
  const uint32_t c = static_cast<uint16_t>(column - 1);
  return static_cast<uint16_t>((r * columns + c) * 2u);
}

void AwaitRetrace() {
  // The status bit must first drop, so that a retrace already under way is not mistaken for a new one.
  while (pc::In(pc::port::kCgaStatus) & 0x01) {
  }
  while (!(pc::In(pc::port::kCgaStatus) & 0x01)) {
  }
}

}  // namespace screen::video
