// The terminal face: the PC in real time, shown on the terminal the program runs in.
#pragma once

#include <memory>

#include "faces/host/display_error.h"
#include "faces/host/face.h"

namespace faces {

// The face for a real run, with the machine it runs (`Pc()`): screen and keyboard on the terminal (see
// `Tty`), standard input and output as redirected by the caller, the speaker on the audio device.
//
// Without a display it runs when there is no terminal at all, and when both standard input and
// output are redirected and it was started in the background (`... | timeout 20 tivrolan > out`):
// such a run is driven by its input alone, and waiting for a `fg` that a wrapper never gives would
// only hang it. Throws `DisplayError` when there is a terminal that cannot be used.
std::unique_ptr<Face> MakeTerminalFace();

}  // namespace faces
