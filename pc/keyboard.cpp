/*
 * Keeps a ring of key words in BIOS memory, where the program can change the words and both
 * offsets itself. Offsets are therefore brought into range before they address a word, and the run
 * tags, kept outside that memory, are checked against the word they were stored with.
 */
#include "pc/keyboard.h"

namespace pc {

namespace {
// Offsets into the keyboard buffer as the BIOS treats them: one outside the buffer counts as its
// start, and the step past its last word wraps round to the first.
uint16_t InKeyBuffer(uint16_t offset) {
  return offset < bda::kKbdBuffer || offset >= bda::kKbdBufferEnd ? static_cast<uint16_t>(bda::kKbdBuffer)
                                                                  : offset;
}
uint16_t NextInKeyBuffer(uint16_t offset) {
  return InKeyBuffer(static_cast<uint16_t>(InKeyBuffer(offset) + 2));
}
}  // namespace

KeyboardBuffer::KeyboardBuffer(Memory& memory) : memory_(memory) {
  memory_.SetBiosWord(bda::kKbdHead, bda::kKbdBuffer);
  memory_.SetBiosWord(bda::kKbdTail, bda::kKbdBuffer);
}

bool KeyboardBuffer::Waiting() const {
  return memory_.BiosWord(bda::kKbdHead) != memory_.BiosWord(bda::kKbdTail);
}

std::optional<uint16_t> KeyboardBuffer::Peek() const {
  if (!Waiting()) return std::nullopt;
  return memory_.BiosWord(InKeyBuffer(memory_.BiosWord(bda::kKbdHead)));
}

std::optional<uint16_t> KeyboardBuffer::Take() {
  const std::optional<uint16_t> word = Peek();
  if (word) memory_.SetBiosWord(bda::kKbdHead, NextInKeyBuffer(memory_.BiosWord(bda::kKbdHead)));
  return word;
}

void KeyboardBuffer::Flush() {
  // Only the head moves; the old words and tags stay until Store overwrites them.
  memory_.SetBiosWord(bda::kKbdHead, memory_.BiosWord(bda::kKbdTail));
}

void KeyboardBuffer::Store(uint16_t word, uint32_t run) {
  const uint16_t tail = InKeyBuffer(memory_.BiosWord(bda::kKbdTail));
  const uint16_t next = NextInKeyBuffer(tail);
  // Moving the tail onto the head would make a full buffer look empty.
  if (next == memory_.BiosWord(bda::kKbdHead)) return;  // full: the BIOS drops the key
  memory_.SetBiosWord(tail, word);
  memory_.SetBiosWord(bda::kKbdTail, next);
  tags_[(tail - bda::kKbdBuffer) / 2] = Tag{word, run};
}

uint32_t KeyboardBuffer::Run() const {
  if (!Waiting()) return 0;
  const uint16_t head = InKeyBuffer(memory_.BiosWord(bda::kKbdHead));
  const Tag& tag = tags_[(head - bda::kKbdBuffer) / 2];
  // A differing word was written over the stored one, so the tag no longer applies.
  return tag.word == memory_.BiosWord(head) ? tag.run : 0;
}

int KeyboardBuffer::Count() const {
  const uint16_t head = InKeyBuffer(memory_.BiosWord(bda::kKbdHead));
  const uint16_t tail = InKeyBuffer(memory_.BiosWord(bda::kKbdTail));
  // Adding 32 handles a tail that has wrapped: head at byte 28 and tail at byte 4 give 8 bytes, 4
  // words.
  return ((tail - head + 32) % 32) / 2;
}

}  // namespace pc
