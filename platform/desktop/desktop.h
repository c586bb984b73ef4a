// The desktop face: the PC in real time in a window of its own (SDL2), the VGA picture exact to
// the pixel, a PC keyboard, the speaker through the desktop's sound.
#pragma once

#include <memory>

#include "platform/desktop_options/desktop_options.h"
#include "platform/host/display_error.h"
#include "platform/host/face.h"

namespace platform {

// The face for a run in a window, with the machine it runs (`Pc()`). Throws `DisplayError` when no window can
// be opened. Closing the window ends the run at once with exit code 0 (`ProgramEnd`), as quitting a desktop
// program does.
std::unique_ptr<Face> MakeDesktopFace(const DesktopOptions& options = {});

}  // namespace platform
