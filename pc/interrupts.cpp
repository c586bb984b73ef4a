#include "pc/interrupts.h"

namespace pc {

Interrupts::Interrupts(Memory& memory, KeyboardBuffer& keys) : memory_(memory), keys_(keys) {
  vectors_[kTimerInterrupt] = BiosTimer{this};
  vectors_[kKeyboardInterrupt] = [this] { Keyboard(); };
  vectors_[kUserTickInterrupt] = [] {};
  vectors_[kBreakInterrupt] = [] {};
}

void Interrupts::Raise(uint8_t number) {
  // Copy first: a handler may replace its own vector while it runs.
  Vector handler = vectors_[number];
  if (handler) handler();
}

void Interrupts::Set(uint8_t number, Vector handler) {
  vectors_[number] = std::move(handler);
  if (number == kTimerInterrupt) timerHooked_ = vectors_[number].target<BiosTimer>() == nullptr;
}

void Interrupts::Tick() {
  const uint32_t ticks = static_cast<uint32_t>(memory_.BiosWord(bda::kTickCount)) |
                         (static_cast<uint32_t>(memory_.BiosWord(bda::kTickCount + 2)) << 16);
  const uint32_t next = ticks + 1;
  memory_.SetBiosWord(bda::kTickCount, static_cast<uint16_t>(next));
  memory_.SetBiosWord(bda::kTickCount + 2, static_cast<uint16_t>(next >> 16));
  Raise(kUserTickInterrupt);
}

void Interrupts::Keyboard() {
  switch (latch_.kind) {
    case KeyEvent::Kind::Key:
      keys_.Store(latch_.word, latch_.run);
      break;
    case KeyEvent::Kind::CtrlBreak:
      // The BIOS stores an empty key word for Ctrl+Break and calls its break hook.
      keys_.Store(0x0000);
      Raise(kBreakInterrupt);
      break;
    case KeyEvent::Kind::Modifier:
      break;
  }
}

}  // namespace pc
