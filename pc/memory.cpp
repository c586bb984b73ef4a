/*
 * Decodes linear addresses into the data area or the text page, whose base follows the equipment
 * word.
 */
#include "pc/memory.h"

namespace pc {

namespace {
constexpr uint32_t kVideoWindow = 0x4000;  // 16 KiB of text memory behind each base
}  // namespace

Memory::Memory() {
  page_.fill(0x0720);
}

uint8_t Memory::Peek(uint32_t linear) const {
  // Addresses wrap at 1 MiB, so 100400h reaches the data area at 400h.
  linear &= 0xFFFFF;
  // The subtraction is unsigned: an address below the base wraps to a huge offset, so one
  // comparison checks both ends.
  if (linear - kBiosData < kBdaSize) return bda_[linear - kBiosData];
  const uint32_t off = linear - videoBase_;
  if (off < kVideoWindow) {
    if (off < kVideoPageBytes) return static_cast<uint8_t>(page_[off / 2] >> (off % 2 * 8));
    return (off & 1) ? 0x07 : ' ';
  }
  return 0;
}

void Memory::Poke(uint32_t linear, uint8_t value) {
  linear &= 0xFFFFF;
  if (linear - kBiosData < kBdaSize) {
    bda_[linear - kBiosData] = value;
    if (linear - (kBiosData + bda::kEquipment) < 2) {
      const uint16_t equipment =
          static_cast<uint16_t>(bda_[bda::kEquipment] | bda_[bda::kEquipment + 1] << 8);
      // Only the base moves; the cells keep their contents and answer at the new address.
      videoBase_ = (equipment & 0x30) == 0x30 ? kMonoVideo : kColorVideo;
    }
    return;
  }
  const uint32_t off = linear - videoBase_;
  if (off < kVideoPageBytes) {
    // Odd offsets are attributes: offset 3 replaces the high byte of cell 1 and keeps its
    // character.
    const unsigned shift = off % 2 * 8;
    uint16_t& cell = page_[off / 2];
    cell = static_cast<uint16_t>((cell & ~(0xFFu << shift)) | static_cast<unsigned>(value) << shift);
  }
}

}  // namespace pc
