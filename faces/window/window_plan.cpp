#include "faces/window/window_plan.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "pc/clock.h"

namespace faces::window {

bool ShowsWindows(std::string_view name) {
  return name == "x11" || name == "wayland";
}

bool WaylandNamed(const char* waylandDisplay, const char* runtimeDir) {
  if (!waylandDisplay || !*waylandDisplay) return false;
  return *waylandDisplay == '/' || (runtimeDir && *runtimeDir);
}

const char* DriversToTry(bool x11, bool wayland) {
  // SDL's own order: X11 first where both are there (XWayland), as without the hint.
  if (x11 && wayland) return "x11,wayland";
  return wayland ? "wayland" : "x11";
}

std::string UnreachableDisplayMessage(const char* display, const char* wayland, std::string_view reason) {
  std::string where;
  if (display && *display) where = "DISPLAY=" + std::string(display);
  if (wayland && *wayland) where += (where.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
  std::string line = "cannot open a window on the display (" + where + ")";
  if (!reason.empty()) line += ": " + std::string(reason);
  // One line, whatever the driver put in its reason.
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

FirstWindow ChooseFirstWindow(const Rect& usable, int requested, bool aspect43, const Frame& frame) {
  const int roomW = usable.w - frame.left - frame.right, roomH = usable.h - frame.top - frame.bottom;
  const Rect one = PictureSize(1, aspect43);
  FirstWindow first;
  std::string opens;
  if (one.w <= roomW && one.h <= roomH) {
    const int largest = LargestScale(roomW, roomH, aspect43);
    first.scale = requested > 0 ? std::min(requested, largest) : largest;
    first.size = PictureSize(first.scale, aspect43);
    opens = "--scale=" + std::to_string(first.scale);
  } else {
    // Not even scale 1 fits: the picture as large as the room allows, averaged down, but no
    // smaller than the window may be made (half the picture's size).
    const Rect fit = PictureRect(std::max(one.w / 2, roomW), std::max(one.h / 2, roomH), aspect43, true);
    first.scale = 0;
    first.size = Rect{0, 0, fit.w, fit.h};
    opens = std::to_string(fit.w) + "x" + std::to_string(fit.h) + ", smaller than --scale=1";
  }
  if (requested > 0 && requested != first.scale)
    first.note = "--scale=" + std::to_string(requested) + " does not fit the screen's " +
                 std::to_string(usable.w) + "x" + std::to_string(usable.h) +
                 " usable area; the window opens at " + opens;
  return first;
}

Rect UnknownUsableArea() {
  const Rect twice = PictureSize(2, false);
  return Rect{0, 0, twice.w + kFrameWidth, twice.h + kFrameHeight};
}

Point PlaceWindow(const Rect& usable, const Rect& size, const std::vector<Point>& others,
                  const Frame& frame) {
  // The frame box round the drawable area: the title bar above it, the border round it.
  const int left = frame.left, top = frame.top;
  const int boxW = size.w + frame.left + frame.right, boxH = size.h + frame.top + frame.bottom;
  Point p{usable.x + std::max(0, (usable.w - boxW) / 2) + left,
          usable.y + std::max(0, (usable.h - boxH) / 2) + top};
  // A window manager may move a window down by its title bar's height (some by the frame's
  // width across): a window that close counts as being at the place.
  auto taken = [&others](const Point& q) {
    return std::any_of(others.begin(), others.end(), [&q](const Point& o) {
      return std::abs(o.x - q.x) < kCascadeStep / 2 && std::abs(o.y - q.y) < kFrameHeight + kCascadeStep / 2;
    });
  };
  // As many tries as there are windows in the way, and one more: a free place is among them.
  for (size_t i = 0; i <= others.size() && taken(p); ++i) {
    p.x += kCascadeStep;
    p.y += kCascadeStep;
    if (p.x - left + boxW > usable.x + usable.w || p.y - top + boxH > usable.y + usable.h)
      p = Point{usable.x + left, usable.y + top};
  }
  return p;
}

Point KeepOnScreen(const Rect& usable, const Rect& window, const Frame& frame) {
  auto axis = [](int at, int size, int start, int length, int before, int after) {
    at = std::min(at, start + length - after - size);
    return std::max(at, start + before);
  };
  return Point{axis(window.x, window.w, usable.x, usable.w, frame.left, frame.right),
               axis(window.y, window.h, usable.y, usable.h, frame.top, frame.bottom)};
}

int WaitMs(uint64_t wake, uint64_t now, bool past) {
  const uint64_t clocks = wake > now ? wake - now : 0;
  return static_cast<int>(
      std::min<uint64_t>((clocks * 1000 + pc::kPitHz - 1) / pc::kPitHz + (past ? 1 : 0), 60000));
}

WindowKey WindowKeyOf(SDL_Scancode scancode, uint16_t mod) {
  const bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
  if ((scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER) && alt && !ctrl)
    return WindowKey::FullScreen;
  // Ctrl+Print Screen stays the PC's (it echoes the screen to the printer there).
  if (scancode == SDL_SCANCODE_PRINTSCREEN && !ctrl) return WindowKey::Picture;
  if (!ctrl || !alt) return WindowKey::Pc;
  // Ctrl+Alt with a letter: chords the desktops leave alone (Ctrl+Alt with F, L, T and D are
  // taken by some), and keys the PC program never reads.
  switch (scancode) {
    case SDL_SCANCODE_S:
      return WindowKey::Picture;
    case SDL_SCANCODE_Z:
      return WindowKey::Fill;
    case SDL_SCANCODE_R:
      return WindowKey::Aspect;
    case SDL_SCANCODE_M:
      return WindowKey::Mute;
    default:
      return WindowKey::Pc;
  }
}

std::string PicturesFolder(const std::optional<std::string>& xdgOutput, const std::string& cwd,
                           const std::function<bool(const std::string&)>& isFolder) {
  if (xdgOutput) {
    std::string folder = *xdgOutput;
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
    // A relative answer would name a folder under wherever the program happens to run.
    if (!folder.empty() && folder.front() == '/' && isFolder(folder)) return folder;
  }
  return cwd;
}

std::string ComposeCacheFolder(const char* xdgCacheHome, const char* home) {
  // A relative XDG_CACHE_HOME is to be ignored, as the XDG base directory rules say.
  if (xdgCacheHome && xdgCacheHome[0] == '/') return std::string(xdgCacheHome) + "/tivrolan/compose";
  if (home && home[0] == '/') return std::string(home) + "/.cache/tivrolan/compose";
  return {};
}

std::string PicturePath(const std::string& folder, int64_t time,
                        const std::function<bool(const std::string&)>& exists) {
  const auto t = static_cast<std::time_t>(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  char base[64];
  std::strftime(base, sizeof base, "tivrolan-%Y-%m-%d-%H%M%S", &tm);
  const std::string stem = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + base;
  std::string path = stem + ".png";
  for (int n = 2; exists(path); ++n) path = stem + "-" + std::to_string(n) + ".png";
  return path;
}

std::string PictureMessage(const std::string& path, bool saved, const std::string& error) {
  return saved ? "Saved " + path : "Cannot save " + path + ": " + error;
}

}  // namespace faces::window
