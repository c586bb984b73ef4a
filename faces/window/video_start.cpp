#include "faces/window/video_start.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "faces/host/display_error.h"
#include "faces/window/window_plan.h"

namespace faces::window {

namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

XErrorHandler gPreviousXHandler = nullptr;

// A wake-up SDL sends to a window it has destroyed is no error (see StartVideo).
int IgnoreLateWakeUp(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
  return gPreviousXHandler ? gPreviousXHandler(display, e) : 0;
}

// Xlib parses the locale's compose table, half a megabyte of text, each time an input method
// opens: a third of the time to the first frame. Where it has a cache folder (never for root) it
// keeps the parsed table there, and the next start maps it in. Unless the user named a folder,
// ours is made in the XDG cache folder.
void UseComposeCache() {
  if (Set("XCOMPOSECACHE") || geteuid() == 0) return;
  const std::string folder = ComposeCacheFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  if (folder.empty()) return;
  // Each folder on the way that is not there yet, the user's alone.
  for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    if (mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return;
    if (at == std::string::npos) break;
  }
  setenv("XCOMPOSECACHE", folder.c_str(), 0);
}

// Standard error set aside while SDL starts. A display that refuses the connection (its
// authorisation: no cookie, a wrong one, a sudo without XAUTHORITY) has its reason written straight
// to standard error by libxcb as the connection is made, where SDL then gives up with a reason of
// its own that says nothing of it. What is written meanwhile is kept, to be said once as the reason
// when no window can be had, and passed on as it is otherwise.
class HeldStderr {
 public:
  HeldStderr() {
    held_ = memfd_create("tivrolan-stderr", MFD_CLOEXEC);
    if (held_ < 0) return;
    saved_ = dup(2);
    if (saved_ < 0 || dup2(held_, 2) < 0) Release();
  }
  ~HeldStderr() { Release(); }

  // What was written, and standard error back where it was.
  std::string Release() {
    std::string text;
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    if (held_ >= 0) {
      char buf[4096];
      for (off_t at = 0;;) {
        const ssize_t n = pread(held_, buf, sizeof buf, at);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
      }
      close(held_);
      held_ = -1;
    }
    return text;
  }

 private:
  int held_ = -1, saved_ = -1;
};

// The X server's own words for refusing the connection, from what libxcb wrote: its first line,
// without the line's end.
std::string RefusalReason(const std::string& written) {
  std::string line = written.substr(0, written.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

void StartVideo() {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY"))
    throw DisplayError("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  // SDL's own signal handlers stay out: SIGINT keeps its usual meaning, and SIGTERM closes the
  // window through the face's own handler (termination.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The picture goes straight onto the window's surface (the window system's shared-memory image
  // on X11), passing on only the cells that changed: a GL context would cost more than the few
  // small changes a second ever need (its software fallback runs a thread per core).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A program waiting for a key is no reason to keep the screen awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // SDL 2.26 leaves a wake-up armed after a wait that timed out, and SDL_DestroyWindow posts
  // events that send it to the window it has just destroyed: on X11 a BadWindow error for that
  // SendEvent, which Xlib's default handler answers by ending the process with status 1. That
  // error is let pass; every other one goes on to the default handler. It is set before SDL
  // starts, since SDL chains its own handler to the one it finds and puts that back at the end.
  gPreviousXHandler = XSetErrorHandler(IgnoreLateWakeUp);
  // SDL connects to the session bus (for the screensaver and input methods); where the environment
  // names none, libdbus would start one of its own through dbus-launch, a process that outlives
  // the run, and the first frame would wait for it. Then there is none to connect to.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  UseComposeCache();
  // Only the window systems the environment names are tried (unless the user chose a driver):
  // trying Wayland where nothing says it is there makes its library print an error of its own.
  const bool wayland = WaylandNamed(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
  if (!Set("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, DriversToTry(Set("DISPLAY"), wayland));
  HeldStderr held;
  const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  const std::string written = held.Release();
  // A display that cannot be reached makes SDL fall back to a driver that draws nowhere: a run
  // nobody can see, waiting for keys nobody can type.
  const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
  if (!started || !driver || !ShowsWindows(driver)) {
    const std::string refusal = Set("DISPLAY") ? RefusalReason(written) : std::string();
    const std::string why =
        !refusal.empty()          ? "the display refused the connection (authorisation: " + refusal + ")"
        : !Set("SDL_VIDEODRIVER") ? std::string("no window system answers there")
        : started                 ? "SDL's " + std::string(driver ? driver : "") + " driver shows no window"
                                  : std::string(SDL_GetError());
    SDL_Quit();
    throw DisplayError(
        UnreachableDisplayMessage(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), why));
  }
  if (!written.empty()) (void)!write(2, written.data(), written.size());
}

}  // namespace faces::window
