// What the face asks the window system itself, past SDL: what SDL says of a window, where the
// program's other windows are, and the desktop's bell.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <optional>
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

// The frame the window manager puts round `window`, asked for before the window is shown (an
// X11 window manager sets _NET_FRAME_EXTENTS when asked with _NET_REQUEST_FRAME_EXTENTS): no
// frame where no window manager runs. Nothing where `window` is not an X11 one or the window
// manager does not answer within `waitMs`.
std::optional<Frame> X11Frame(SDL_Window* window, int waitMs);

// Rings the desktop's own bell where `window` is an X11 one (X11's, which the desktop plays as its
// bell sound); nothing on other window systems.
void RingX11Bell(SDL_Window* window);

}  // namespace platform::desktop
