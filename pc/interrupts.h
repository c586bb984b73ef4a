// The interrupt vectors and the BIOS's own handlers behind them.
//
// 256 vectors, each a handler or none. At power-on INT 08h (timer tick) counts the tick at 0040:006Ch
// and calls INT 1Ch; INT 09h (keyboard) stores the latched key in the BIOS buffer, or for Ctrl+Break
// an empty key word and a call of INT 1Bh; INT 1Ch and INT 1Bh do nothing. A program installs its
// own handlers over these and chains to the saved ones, as on the PC.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/keyboard.h"
#include "pc/memory.h"

namespace pc {

inline constexpr uint8_t kTimerInterrupt = 0x08;
inline constexpr uint8_t kKeyboardInterrupt = 0x09;
inline constexpr uint8_t kBreakInterrupt = 0x1B;
inline constexpr uint8_t kUserTickInterrupt = 0x1C;

class Interrupts {
 public:
  using Vector = std::function<void()>;

  Interrupts(Memory& memory, KeyboardBuffer& keys);

  Vector Get(uint8_t number) const { return vectors_[number]; }
  void Set(uint8_t number, Vector handler);
  // Runs the handler of `number` now (INT n, or a chain to a saved vector).
  void Raise(uint8_t number);
  // The key event INT 09h is being run for (the keyboard controller's latch, port 60h).
  KeyEvent Latch() const { return latch_; }
  void SetLatch(const KeyEvent& event) { latch_ = event; }
  // Whether INT 08h holds anything but the BIOS's own handler (a copy of it put back is still its own).
  bool TimerHooked() const { return timerHooked_; }

 private:
  struct BiosTimer {
    Interrupts* interrupts;
    void operator()() const { interrupts->Tick(); }
  };
  void Tick();
  void Keyboard();

  Memory& memory_;
  KeyboardBuffer& keys_;
  Vector vectors_[256];
  bool timerHooked_ = false;  // asked on every wait: kept as the vector is set
  KeyEvent latch_{};
};

}  // namespace pc
