// The terminal machine: the PC in real time, shown on the terminal the program runs in.
#pragma once

#include <memory>

#include "platform/pc/machine.h"

namespace platform {

// The machine for a real run: screen and keyboard on /dev/tty (no display when there is none),
// standard input and output as redirected by the caller, the speaker on the audio device.
std::unique_ptr<Machine> MakeTerminalMachine();

}  // namespace platform
