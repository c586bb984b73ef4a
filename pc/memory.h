// Memory: the BIOS data area (0040:0000, 256 bytes) and the text page of the video adapter.
//
// Nothing else is backed: reads elsewhere give 0 and writes are dropped. The text page answers at
// the base the equipment word selects (B000h:0 mono, B800h:0 colour); past its 4000 bytes, inside
// the adapter's 16 KiB window, video memory reads as blanks in attribute 07h and discards writes.
// So nothing outside the screen and the BIOS's own fields is ever written.
#pragma once

#include <array>
#include <cstdint>

#include "pc/text_mode.h"

namespace pc {

// Linear addresses of the PC memory map that the machine backs with storage.
inline constexpr uint32_t kBiosData = 0x400;
inline constexpr uint32_t kColorVideo = 0xB8000;
inline constexpr uint32_t kMonoVideo = 0xB0000;
inline constexpr uint32_t kVideoPageBytes = kCells * 2;  // the cells as (character, attribute) bytes

// BIOS data area fields (offsets from 0040:0000).
namespace bda {
inline constexpr uint32_t kEquipment = 0x10;  // word; bits 4-5 = 11b: monochrome adapter
inline constexpr uint32_t kKbdFlags = 0x17;   // byte; shift state
inline constexpr uint32_t kKbdHead = 0x1A;    // word; offset of the next key word to read
inline constexpr uint32_t kKbdTail = 0x1C;    // word; offset where the next key word is stored
inline constexpr uint32_t kKbdBuffer = 0x1E;  // 16 key words, offsets 1Eh..3Dh
inline constexpr uint32_t kKbdBufferEnd = 0x3E;
inline constexpr uint32_t kVideoMode = 0x49;    // byte; 3 = 80x25 colour, 7 = 80x25 mono
inline constexpr uint32_t kColumns = 0x4A;      // word; 80
inline constexpr uint32_t kCursorPos = 0x50;    // page 0: byte column, byte row (0-based)
inline constexpr uint32_t kCursorShape = 0x60;  // byte end line, byte start line; start bit 5 = hidden
inline constexpr uint32_t kTickCount = 0x6C;    // dword; timer ticks since midnight
}  // namespace bda

class Memory {
 public:
  // The text page as its 2000 cells (character | attribute << 8).
  using Page = std::array<uint16_t, kVideoPageBytes / 2>;

  // The power-on contents: an empty data area (the machine's BIOS fills in its fields) and a page
  // of blanks in attribute 07h, on the colour adapter.
  Memory();

  uint8_t Peek(uint32_t linear) const;
  void Poke(uint32_t linear, uint8_t value);
  // Words inside the text page, nearly every access the screen code makes, go straight to the store.
  uint16_t PeekWord(uint32_t linear) const {
    const uint32_t off = linear - videoBase_;
    if (off < kVideoPageBytes && off % 2 == 0) return page_[off / 2];
    return static_cast<uint16_t>(Peek(linear) | (Peek(linear + 1) << 8));
  }
  void PokeWord(uint32_t linear, uint16_t value) {
    const uint32_t off = linear - videoBase_;
    if (off < kVideoPageBytes && off % 2 == 0) {
      page_[off / 2] = value;
      return;
    }
    Poke(linear, static_cast<uint8_t>(value));
    Poke(linear + 1, static_cast<uint8_t>(value >> 8));
  }
  // A byte or word of the BIOS data area by its offset from 0040:0000: what Peek and Poke at
  // 0400h + offset do, straight to the store where the access lies inside the area and misses the
  // equipment word (the BIOS's own fields, read and written on every wait).
  uint8_t Bios(uint32_t offset) const { return offset < kBdaSize ? bda_[offset] : Peek(kBiosData + offset); }
  uint16_t BiosWord(uint32_t offset) const {
    if (offset < kBdaSize - 1) return static_cast<uint16_t>(bda_[offset] | bda_[offset + 1] << 8);
    return PeekWord(kBiosData + offset);
  }
  void SetBios(uint32_t offset, uint8_t value) {
    if (Plain(offset, 1))
      bda_[offset] = value;
    else
      Poke(kBiosData + offset, value);
  }
  void SetBiosWord(uint32_t offset, uint16_t value) {
    if (Plain(offset, 2)) {
      bda_[offset] = static_cast<uint8_t>(value);
      bda_[offset + 1] = static_cast<uint8_t>(value >> 8);
      return;
    }
    PokeWord(kBiosData + offset, value);
  }

  // Linear address of the text page the adapter shows. Every write that reaches either byte of the
  // equipment word sets it again, so it is always what reading the word would give.
  uint32_t VideoBase() const { return videoBase_; }
  // The page itself, for the video BIOS, which works on whole cells.
  Page& Cells() { return page_; }
  const Page& Cells() const { return page_; }

 private:
  static constexpr uint32_t kBdaSize = 0x100;
  // Whether `bytes` at `offset` lie inside the data area and clear of the equipment word.
  static constexpr bool Plain(uint32_t offset, uint32_t bytes) {
    return offset + bytes <= kBdaSize && (offset + bytes <= bda::kEquipment || offset >= bda::kEquipment + 2);
  }

  std::array<uint8_t, kBdaSize> bda_{};  // 0x400..0x4FF
  // Kept as words, not bytes: a store of a word cannot change the machine's own fields, so loops of
  // cell moves keep them in registers. Aligned as a cache line, for the copies of whole rows.
  alignas(64) Page page_{};
  uint32_t videoBase_ = kColorVideo;
};

}  // namespace pc
