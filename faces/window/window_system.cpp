/*
 * Goes below SDL to Xlib and the Wayland client library for what a window's desktop can tell or
 * do. The free functions that talk to X11 or Wayland first pass through WindowSystemInfo, which
 * yields the native handles only when the window is of the expected kind, and each has its own
 * answer for when it is not. They borrow SDL's connection and keep nothing between calls.
 * OwnFullScreen works through SDL alone and holds the one lasting piece of state, the rectangle to
 * go back to.
 */
#include "faces/window/window_system.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace faces::window {

std::optional<SDL_SysWMinfo> WindowSystemInfo(SDL_Window* window, SDL_SYSWM_TYPE type) {
  SDL_SysWMinfo info;
  // SDL reads this version to learn which layout of the struct the caller was built with, so it
  // has to be set before the call.
  SDL_VERSION(&info.version);
  // The handles sit in a union, so the subsystem check is what entitles callers to read info.x11
  // or info.wl.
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
  const bool managed =
      XGetWindowProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 4096, False,
                         XA_WINDOW, &type, &format, &items, &left, &list) == Success &&
      list && type == XA_WINDOW && format == 32;
  if (!managed && XQueryTree(display, root, &rootOut, &parent, &children, &count)) items = count;
  for (unsigned long i = 0; i < items; ++i) {
    // Xlib hands over format 32 items as an array of longs, even where a long has 64 bits, so the
    // list is read as Window and not as a 32-bit type.
    const Window w = managed ? reinterpret_cast<Window*>(list)[i] : children[i];
    char* name = nullptr;
    // The window itself is left out because its own title may match as well.
    if (w != self && XFetchName(display, w, &name) && name && std::string_view(name).starts_with(title)) {
      int x = 0, y = 0;
      Window child = 0;
      // Translating the window's own (0, 0) gives its drawable corner in root coordinates even
      // when a window manager has put it inside a frame window, where its plain position would be
      // relative to that frame.
      if (XTranslateCoordinates(display, w, root, 0, 0, &x, &y, &child)) found.push_back({x, y});
    }
    if (name) XFree(name);
  }
  if (list) XFree(list);
  if (children) XFree(children);
  return found;
}

namespace {

// X errors while a request that may fail is answered (a window manager's check window that is gone,
// with the window manager, while its property is still on the root).
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

// The 32-bit items of `window`'s property `name` of type `type`.
std::vector<unsigned long> Property(Display* display, Window window, const char* name, Atom type) {
  std::vector<unsigned long> items;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 4096 items come back. A missing property or one of
  // another type gives an empty vector.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual,
                         &format, &count, &left, &data) == Success &&
      data && actual == type && format == 32) {
    const auto* list = reinterpret_cast<const unsigned long*>(data);
    items.assign(list, list + count);
  }
  if (data) XFree(data);
  return items;
}

}  // namespace

bool WindowManagerDoesFullScreen(SDL_Window* window) {
  const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_X11);
  if (!info) return true;
  Display* display = info->info.x11.display;
  const Window root = DefaultRootWindow(display);
  // A window manager that follows the desktop's conventions names a check window of its own on the
  // root, which names itself again; a check window left behind by one that has gone is no more.
  XSync(display, False);
  // The handler is shared by the whole process. The sync before it lets errors of earlier requests
  // reach the previous handler, and the sync before the restore brings in those of the requests
  // made here.
  const XErrorHandler previous = XSetErrorHandler(IgnoreError);
  const std::vector<unsigned long> check = Property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  // If the root names window 0x400001, that window's own property must hold 0x400001 too. A window
  // that is gone gives an empty vector, which never equals the single item in check.
  const bool running =
      check.size() == 1 && Property(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!running) return false;
  const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  const std::vector<unsigned long> supported = Property(display, root, "_NET_SUPPORTED", XA_ATOM);
  return std::find(supported.begin(), supported.end(), full) != supported.end();
}

void OwnFullScreen::Enter(SDL_Window* window) {
  SDL_Rect screen;
  const int index = SDL_GetWindowDisplayIndex(window);
  // A second Enter would save the full-screen rectangle as the one to go back to, so it does
  // nothing while On. Without a known display nothing is saved either, and On stays false.
  if (On() || index < 0 || SDL_GetDisplayBounds(index, &screen) != 0) return;
  Rect was;
  SDL_GetWindowPosition(window, &was.x, &was.y);
  SDL_GetWindowSize(window, &was.w, &was.h);
  windowed_ = was;
  // Bounds are in desktop coordinates: on a screen to the right of one 1920 wide, x is 1920, not
  // 0.
  SDL_SetWindowPosition(window, screen.x, screen.y);
  SDL_SetWindowSize(window, screen.w, screen.h);
  SDL_RaiseWindow(window);
}

void OwnFullScreen::Leave(SDL_Window* window) {
  if (!On()) return;
  SDL_SetWindowSize(window, windowed_->w, windowed_->h);
  SDL_SetWindowPosition(window, windowed_->x, windowed_->y);
  // Emptying this is what turns On false, so it comes after the saved values have been used.
  windowed_.reset();
}

std::optional<std::string> WaylandConnectionLost(SDL_Window* window) {
  const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_WAYLAND);
  if (!info || !info->info.wl.display) return std::nullopt;
  // The result is an errno value, 0 while the connection works. With EPIPE and a display named
  // wayland-0 the text reads "the connection to the Wayland compositor (WAYLAND_DISPLAY=wayland-0)
  // is broken: Broken pipe".
  const int error = wl_display_get_error(info->info.wl.display);
  if (error == 0) return std::nullopt;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return "the connection to the Wayland compositor" +
         (name && *name ? " (WAYLAND_DISPLAY=" + std::string(name) + ")" : std::string()) +
         " is broken: " + std::strerror(error);
}

std::optional<Frame> X11Frame(SDL_Window* window, int waitMs) {
  const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_X11);
  if (!info) return std::nullopt;
  Display* display = info->info.x11.display;
  const Window root = DefaultRootWindow(display), self = info->info.x11.window;
  // A window manager holds the screen's WM_Sn selection while it runs.
  const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
  if (XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) == 0) return Frame{};
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = self;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  // Window managers select these substructure events on the root, so the request goes there and
  // names the window inside the event.
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // The property is polled every 2 ms and read before the clock is checked, so even a waitMs of 0
  // gets one read. At the deadline the empty frame is returned, meaning no answer.
  for (;;) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    std::optional<Frame> frame;
    if (XGetWindowProperty(display, self, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items, &left,
                           &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && items == 4) {
      // The four values are the left, right, top and bottom widths, again stored as longs.
      const auto* v = reinterpret_cast<const long*>(data);
      frame = Frame{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                    static_cast<int>(v[3])};
    }
    if (data) XFree(data);
    if (frame || std::chrono::steady_clock::now() >= until) return frame;
    usleep(2000);
  }
}

void RingX11Bell(SDL_Window* window) {
  if (const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_X11)) {
    // A percentage of 0 rings at the keyboard's base volume, not silently.
    XBell(info->info.x11.display, 0);
    XFlush(info->info.x11.display);
  }
}

}  // namespace faces::window
