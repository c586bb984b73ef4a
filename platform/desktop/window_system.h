// What the face asks the window system itself, past SDL: what SDL says of a window, where the
// program's other windows are, and the desktop's bell.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/window_plan.h"

namespace platform::desktop {

// What the window system says of `window`, when it is one of the kind `type`.
std::optional<SDL_SysWMinfo> WindowSystemInfo(SDL_Window* window, SDL_SYSWM_TYPE type);

// Where the program's other windows (those whose title starts with `title`) are on the X display of
// `window` (their drawable areas' top-left corners), so that `window` does not open right over
// them. Nothing on other window systems.
std::vector<Point> OtherWindows(SDL_Window* window, std::string_view title);

// Why the window system's connection is gone, where `window` is a Wayland one whose compositor
// went away (SDL makes that a request to quit); nothing while it is there, and on X11, where Xlib
// itself says so and ends the process with 1.
std::optional<std::string> WaylandConnectionLost(SDL_Window* window);

// Rings the desktop's own bell where `window` is an X11 one (X11's, which the desktop plays as its
// bell sound); nothing on other window systems.
void RingX11Bell(SDL_Window* window);

}  // namespace platform::desktop
