// The BIOS keyboard buffer (INT 16h's store) and the shift-state byte, in the BIOS data area.
//
// Sixteen key words (scan code << 8 | character) between the head and tail offsets at 0040:001Ah
// and 001Ch, one always free: 15 keys fill it. An offset outside the buffer counts as its start, so
// a program that scribbled on them cannot make the BIOS read or write outside it. A key that finds
// the buffer full is dropped, as the BIOS drops it.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/memory.h"

namespace pc {

// What the keyboard controller holds while INT 09h runs. Faces decode their input into these.
struct KeyEvent {
  enum class Kind : uint8_t {
    Key,        // a key with a BIOS key word (scan code << 8 | character)
    Modifier,   // Shift, Ctrl or Alt pressed alone: no key word
    CtrlBreak,  // Ctrl+Break
  };
  Kind kind = Kind::Key;
  uint16_t word = 0;
  // The run of keys typed together this one belongs to (a paste), 0 for none: a run's keys are one
  // piece of typing, however many there are (`KeyboardBuffer::Run`, `KeyFeeder::RunHeld`).
  uint32_t run = 0;
};

class KeyboardBuffer {
 public:
  // Sets up the empty buffer.
  explicit KeyboardBuffer(Memory& memory);

  bool Waiting() const;
  std::optional<uint16_t> Peek() const;
  std::optional<uint16_t> Take();
  void Flush();
  // Stores a key word as the BIOS keyboard handler does (dropped when the buffer is full), noting
  // the run it came in.
  void Store(uint16_t word, uint32_t run = 0);
  // The run of the key word at the head, 0 when it came in none (or the buffer is empty, or the
  // word there is not one that was stored).
  uint32_t Run() const;
  // Key words in the buffer (0..15).
  int Count() const;
  static constexpr int kCapacity = 15;

  // The BIOS shift-state byte (0040:0017h): bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt, 4
  // Scroll Lock, 5 Num Lock, 6 Caps Lock, 7 insert mode.
  uint8_t ShiftState() const { return memory_.Bios(bda::kKbdFlags); }
  void SetShiftState(uint8_t flags) { memory_.SetBios(bda::kKbdFlags, flags); }

 private:
  Memory& memory_;
  // Beside each of the sixteen words: the run it came in, and the word itself, so that a word a
  // program wrote there itself is not taken for one of the run.
  struct Tag {
    uint16_t word = 0;
    uint32_t run = 0;
  };
  Tag tags_[16] = {};
};

}  // namespace pc
