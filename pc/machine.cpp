/*
 * Joins the devices into one machine around a single host, routes port access to them, and keeps
 * the pointer through which the layers above reach the machine.
 */
#include "pc/machine.h"

#include <stdexcept>

namespace pc {

namespace detail {
Machine* installedMachine = nullptr;

void NoMachineInstalled() {
  throw std::logic_error("no machine installed");
}
}  // namespace detail

MachineScope::MachineScope(Machine& machine) : previous_(detail::installedMachine) {
  detail::installedMachine = &machine;
}
// Scopes must end in reverse order of their making: each puts back the pointer it saved, so an
// inner machine gives way to the outer one.
MachineScope::~MachineScope() {
  detail::installedMachine = previous_;
}

// Members are built in the order the class declares them, so a device handed to another's
// constructor must be declared before it.
Machine::Machine(Host& host)
    : clock_(host),
      log_(clock_, host),
      keys_(memory_),
      feeder_(keys_),
      interrupts_(memory_, keys_),
      timer_(clock_, log_),
      video_(memory_, log_, host),
      dos_(host, log_, video_),
      scheduler_(host, clock_, timer_, feeder_, interrupts_, log_) {}

// The port bus: each port to the device behind it.
uint8_t Machine::In(uint16_t p) {
  switch (p) {
    case port::kSpeaker:
      return timer_.SpeakerPort();
    case port::kKeyboardData:
      // The high byte of the latched key word is its scan code: 1E61h reads as 1Eh.
      return static_cast<uint8_t>(interrupts_.Latch().word >> 8);
    case port::kCgaStatus:
      return video_.CrtStatus();
    default:
      return 0;
  }
}

void Machine::Out(uint16_t p, uint8_t value) {
  switch (p) {
    case port::kPitMode:
    case port::kPitChannel0:
    case port::kPitChannel2:
    case port::kSpeaker:
      timer_.Out(p, value);
      return;
    default:
      return;  // PIC end-of-interrupt and mask writes need no emulation here
  }
}

std::optional<uint8_t> Machine::ReadStdin() {
  for (;;) {
    uint8_t byte = 0;
    bool eof = false;
    // Tested before `eof`, so a byte that arrives together with the end of input is still
    // returned.
    if (TryStdin(byte, eof)) return byte;
    if (eof) return std::nullopt;
    Idle();
  }
}

}  // namespace pc
