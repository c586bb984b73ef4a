// The desktop face: the PC in real time in a window of its own (SDL2), the VGA picture exact to
// the pixel, a PC keyboard, the speaker through the desktop's sound.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/desktop_options/desktop_options.h"
#include "platform/host/face.h"

namespace platform {

// There is no display to open a window on, none that shows windows, or it refused the window.
struct NoDisplay : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The face for a run in a window, with the machine it runs (`Pc()`). Throws `NoDisplay` when no window can be
// opened. Closing the window ends the run at once with exit code 0 (`ProgramEnd`), as quitting a desktop
// program does.
std::unique_ptr<Face> MakeDesktopFace(const DesktopOptions& options = {});

}  // namespace platform
