// What the face asks the window system itself, past SDL: what SDL says of a window, where the
// program's other windows are, and the desktop's bell.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faces/window/window_plan.h"

namespace faces::window {

// What the window system says of `window`, when it is one of the kind `type`.
std::optional<SDL_SysWMinfo> WindowSystemInfo(SDL_Window* window, SDL_SYSWM_TYPE type);

// Where the program's other windows (those whose title starts with `title`) are on the X display of
// `window` (their drawable areas' top-left corners), so that `window` does not open right over
// them. Nothing on other window systems.
std::vector<Point> OtherWindows(SDL_Window* window, std::string_view title);

// Whether the window manager of `window`'s X display makes windows full screen when asked (one is
// running, and its _NET_SUPPORTED has _NET_WM_STATE_FULLSCREEN). SDL only ever asks a window
// manager; with none to do it, the window has to cover its screen itself (`OwnFullScreen`). True
// on other window systems, whose compositor always does it.
bool WindowManagerDoesFullScreen(SDL_Window* window);

// Full screen where no window manager does it: the window moved and sized to cover its screen,
// raised over the others, and put back where it was and as large as it was. The window system
// then reports the new size as for any other resize, so what is drawn follows the window's real
// size.
class OwnFullScreen {
 public:
  bool On() const { return windowed_.has_value(); }
  void Enter(SDL_Window* window);
  void Leave(SDL_Window* window);

 private:
  std::optional<Rect> windowed_;  // where the window was, and its size
};

// Why the window system's connection is gone, where `window` is a Wayland one whose compositor
// went away (SDL makes that a request to quit); nothing while it is there, and on X11, where Xlib
// itself says so and ends the process with 1.
std::optional<std::string> WaylandConnectionLost(SDL_Window* window);

// The frame the window manager puts round `window`, asked for before the window is shown (an
// X11 window manager sets _NET_FRAME_EXTENTS when asked with _NET_REQUEST_FRAME_EXTENTS): no
// frame where no window manager runs. Nothing where `window` is not an X11 one or the window
// manager does not answer within `waitMs`.
std::optional<Frame> X11Frame(SDL_Window* window, int waitMs);

// Rings the desktop's own bell where `window` is an X11 one (X11's, which the desktop plays as its
// bell sound); nothing on other window systems.
void RingX11Bell(SDL_Window* window);

}  // namespace faces::window
