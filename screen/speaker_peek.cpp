#include "screen/speaker_peek.h"

#include "pc/machine.h"

namespace screen {

namespace {
constexpr uint8_t kSpeakerBits = 0x03;  // bit 0 gate of timer channel 2, bit 1 speaker data
// What one port access costs on the PC, about 10 microseconds: the click lasts as long as its writes.
constexpr uint64_t kPortAccessClocks = 12;

void WriteSpeaker(uint8_t value) {
  pc::Current().Spend(kPortAccessClocks);
  pc::Out(pc::port::kSpeaker, value);
}
}  // namespace

void SpeakerClick() {
  WriteSpeaker(static_cast<uint8_t>(pc::In(pc::port::kSpeaker) & ~kSpeakerBits));
  // 25 inversions: on 13 times, off 12 times, ending on.
  for (int i = 0; i < 25; ++i) {
    WriteSpeaker(static_cast<uint8_t>(pc::In(pc::port::kSpeaker) ^ kSpeakerBits));
  }
  WriteSpeaker(static_cast<uint8_t>(pc::In(pc::port::kSpeaker) & ~kSpeakerBits));
}

int16_t PeekByte(int16_t segment, int16_t offset) {
  const uint32_t linear =
      (static_cast<uint32_t>(static_cast<uint16_t>(segment)) << 4) + static_cast<uint16_t>(offset);
  return pc::Peek(linear);
}

}  // namespace screen
