// What the window decides, apart from the SDL calls that carry it out: which video drivers count,
// the first window's size and place, the window's own keys, where a picture is saved and what the
// user is told about it.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faces/window/view.h"

namespace faces::window {

// Whether SDL's video driver `name` shows a window a person can see. SDL falls back to drivers that
// draw nowhere ("offscreen", "dummy") when the display it was given cannot be reached.
bool ShowsWindows(std::string_view name);

// Whether WAYLAND_DISPLAY names a socket that can be looked for: an absolute path, or a name in
// XDG_RUNTIME_DIR when that is set.
bool WaylandNamed(const char* waylandDisplay, const char* runtimeDir);

// SDL's video drivers to try, in order, for what the environment names (DISPLAY for X11,
// WAYLAND_DISPLAY for Wayland), as SDL_VIDEODRIVER would list them.
const char* DriversToTry(bool x11, bool wayland);

// The one line said when no window can be shown: the display asked for, and SDL's reason.
std::string UnreachableDisplayMessage(const char* display, const char* wayland, std::string_view reason);

// Room a window manager's frame and title bar take round the window's drawable area: what the
// window manager says where it says it, else room for a generous title bar.
struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const Frame&) const = default;
};
inline constexpr int kFrameWidth = 16, kFrameHeight = 48;
inline constexpr Frame kAssumedFrame{kFrameWidth / 2, kFrameWidth / 2, kFrameHeight - kFrameWidth / 2,
                                     kFrameWidth / 2};

// The first window: its drawable area's size, its scale (0 where it is smaller than the picture
// at scale 1), and a line for standard error when the scale asked for did not fit (empty
// otherwise).
struct FirstWindow {
  Rect size;
  int scale = 1;
  std::string note;
};
// `usable` is the screen's area left by panels and docks; `requested` 0 asks for the largest. The
// window and its frame fit the area: at the largest whole scale that fits, or, where not even
// scale 1 does, as large as fits in the picture's proportions (half the picture's size at least,
// the smallest the window may be made).
FirstWindow ChooseFirstWindow(const Rect& usable, int requested, bool aspect43,
                              const Frame& frame = kAssumedFrame);
// The usable area taken where the display does not say its own: room for the window at twice the
// picture's size, frame and all.
Rect UnknownUsableArea();

// Where a window of `size` (with `frame` round it) opens in `usable`: centred, unless another of the
// program's windows is already there (`others`: their top-left corners), then one step down and right of it,
// and so on, starting again at the top left of the usable area when a step would leave it.
struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
Point PlaceWindow(const Rect& usable, const Rect& size, const std::vector<Point>& others,
                  const Frame& frame = kAssumedFrame);
inline constexpr int kCascadeStep = 32;
// Where a window at `window` (its drawable area) goes to have all of it, `frame` too, in `usable`:
// where it is, or moved as little as that takes; at the area's top left where it is larger.
Point KeepOnScreen(const Rect& usable, const Rect& window, const Frame& frame);

// The milliseconds SDL is to wait from `now` until `wake` (PIT clocks), rounded up, at most a
// minute. SDL counts its timeout in whole milliseconds of its own clock and may end it up to one
// early: `past` adds one more, for a wake at a blink's turn, which would find nothing to draw and
// wait again at once if early.
int WaitMs(uint64_t wake, uint64_t now, bool past);

// The window's own keys, which the PC never sees.
enum class WindowKey {
  Pc,          // none of them: the key is the PC's
  FullScreen,  // Alt+Enter
  Picture,     // Print Screen, or Ctrl+Alt+S where the desktop keeps Print Screen for itself
  Fill,        // Ctrl+Alt+Z: whole multiples or the picture filling the window
  Aspect,      // Ctrl+Alt+R: square pixels or 4:3
  Mute,        // Ctrl+Alt+M: the speaker silent or not
};
WindowKey WindowKeyOf(SDL_Scancode scancode, uint16_t mod);

// The folder pictures go to: what `xdg-user-dir PICTURES` printed (nullopt when it could not be run),
// when that is a folder; otherwise the current folder `cwd`.
std::string PicturesFolder(const std::optional<std::string>& xdgOutput, const std::string& cwd,
                           const std::function<bool(const std::string&)>& isFolder);

// Where Xlib is to keep its parsed compose table, given XDG_CACHE_HOME and HOME (null when
// unset): tivrolan/compose under the XDG cache folder ($XDG_CACHE_HOME when it is an absolute
// path, else $HOME/.cache); empty when neither gives one.
std::string ComposeCacheFolder(const char* xdgCacheHome, const char* home);

// The full path of a picture taken at `time` (local time) in `folder`:
// tivrolan-YYYY-MM-DD-HHMMSS.png, with -2, -3 ... added while `exists` says a file of that name is
// there.
std::string PicturePath(const std::string& folder, int64_t time,
                        const std::function<bool(const std::string&)>& exists);

// What the user is told after a picture was saved, or could not be.
std::string PictureMessage(const std::string& path, bool saved, const std::string& error);

}  // namespace faces::window
