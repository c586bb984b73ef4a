/*
 * Asks X11 or Wayland directly for what SDL does not offer, through the native handles SDL gives
 * out. The other functions go through WindowSystemInfo first, so on a different window system they
 * return empty or do nothing.
 */
#include "platform/desktop/window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace platform::desktop {

std::optional<SDL_SysWMinfo> WindowSystemInfo(SDL_Window* window, SDL_SYSWM_TYPE type) {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to know its layout, so it must be filled in before the
  // call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != type) return std::nullopt;
  return info;
}

std::vector<Point> OtherWindows(SDL_Window* window, std::string_view title) {
  std::vector<Point> found;
  const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_X11);
  if (!info) return found;
  Display* display = info->info.x11.display;
  const Window root = DefaultRootWindow(display), self = info->info.x11.window;
  Window rootOut = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  // The window manager's list of clients where there is one, else the root's own children.
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* list = nullptr;
  // Xlib hands back format 32 items as an array of long, whatever the size of long, which is why
  // the list can be read as Window values. At most 4096 windows are fetched.
  const bool managed =
      XGetWindowProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 4096, False,
                         XA_WINDOW, &type, &format, &items, &left, &list) == Success &&
      list && type == XA_WINDOW && format == 32;
  if (!managed && XQueryTree(display, root, &rootOut, &parent, &children, &count)) items = count;
  for (unsigned long i = 0; i < items; ++i) {
    const Window w = managed ? reinterpret_cast<Window*>(list)[i] : children[i];
    char* name = nullptr;
    if (w != self && XFetchName(display, w, &name) && name && std::string_view(name).starts_with(title)) {
      int x = 0, y = 0;
      Window child = 0;
      // A window manager may have put the window inside a frame, making its own position relative
      // to that; translating its corner (0, 0) to the root gives the place on the screen.
      if (XTranslateCoordinates(display, w, root, 0, 0, &x, &y, &child)) found.push_back({x, y});
    }
    if (name) XFree(name);
  }
  if (list) XFree(list);
  if (children) XFree(children);
  return found;
}

std::optional<std::string> WaylandConnectionLost(SDL_Window* window) {
  const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_WAYLAND);
  if (!info || !info->info.wl.display) return std::nullopt;
  // A fatal error stays set on the display as an errno value, so it can be asked for at any time
  // after the break.
  const int error = wl_display_get_error(info->info.wl.display);
  if (error == 0) return std::nullopt;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return "the connection to the Wayland compositor" +
         (name && *name ? " (WAYLAND_DISPLAY=" + std::string(name) + ")" : std::string()) +
         " is broken: " + std::strerror(error);
}

void RingX11Bell(SDL_Window* window) {
  if (const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_X11)) {
    XBell(info->info.x11.display, 0);
    // XBell is merely queued in Xlib's buffer; the flush sends it now.
    XFlush(info->info.x11.display);
  }
}

}  // namespace platform::desktop
