// The window face: the PC in real time in a window of its own (SDL2), the VGA picture exact to
// the pixel, a PC keyboard, the speaker through the desktop's sound.
#pragma once

#include <memory>

#include "faces/host/display_error.h"
#include "faces/host/face.h"
#include "faces/window_options/window_options.h"

namespace faces {

// The face for a run in a window, with the machine it runs (`Pc()`). Throws `DisplayError` when no window can
// be opened. Closing the window ends the run at once with exit code 0 (`ProgramEnd`), as quitting a desktop
// program does.
std::unique_ptr<Face> MakeWindowFace(const WindowOptions& options = {});

}  // namespace faces
