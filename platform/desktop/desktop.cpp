// The desktop face: the PC in real time in an SDL2 window.
//
// Time is the monotonic clock, as in the terminal. `Idle` presents the picture (the VGA renderer
// draws the cells that changed; the window is redrawn only when a pixel did) and then sleeps in
// SDL_WaitEventTimeout until the next window event, the next timer interrupt, the next blink or
// cursor phase of what is on screen, or the end of a title-bar message, whichever comes first: a
// program waiting for a key costs nothing.
//
// Redirected standard input is read by a thread of its own, blocked in read(), which wakes the
// event loop when bytes arrive, so the window stays alive while the program reads it.
//
// The window is the PC's screen whatever standard output is: what the program writes through DOS
// (a report such as "*Break*", "Hit any key to return to system") shows in the window, and a report
// waits for its key as it does when the program is started from a terminal. Where standard output
// is not a terminal (a desktop launcher's log, a pipe, a file) it gets those same bytes as well,
// so that a report is on record.
//
// What the window decides (drivers, sizes, places, its own keys, where pictures go) is in
// window_plan.h; this file carries it out with SDL.
#include "platform/desktop/desktop.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/desktop/overlay.h"
#include "platform/desktop/png_file.h"
#include "platform/desktop/sdl_speaker.h"
#include "platform/desktop/view.h"
#include "platform/desktop/window_keys.h"
#include "platform/desktop/window_plan.h"
#include "platform/host/face.h"
#include "platform/host/stdout_blocks.h"
#include "platform/pc/run_error.h"
#include "platform/vga/vga.h"

namespace platform {

using desktop::SdlSpeaker;

namespace {

constexpr const char* kTitle = "Tivrolan";
constexpr uint64_t kMessageClocks = 4 * kPitHz;  // how long the window's own line stays up
constexpr uint64_t kPumpInterval = ClocksFromMs(1);
constexpr int kExitOnClose = 0;

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

XErrorHandler gPreviousXHandler = nullptr;

// A wake-up SDL sends to a window it has destroyed (see the face's constructor) is no error.
int IgnoreLateWakeUp(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
  return gPreviousXHandler ? gPreviousXHandler(display, e) : 0;
}

// Redirected standard input, read by a thread that wakes the window's event loop. The state is
// shared with the thread, which may outlive the face blocked in read() until the process ends.
struct StdinReader {
  std::mutex mutex;
  std::deque<uint8_t> bytes;
  bool eof = false;
  bool closed = false;  // the face is gone: nothing more is posted
  uint32_t wakeEvent = 0;

  static void Run(std::shared_ptr<StdinReader> self) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard<std::mutex> lock(self->mutex);
      if (n > 0)
        self->bytes.insert(self->bytes.end(), buf, buf + n);
      else
        self->eof = true;
      if (self->closed) return;
      SDL_Event e{};
      e.type = self->wakeEvent;
      SDL_PushEvent(&e);
      if (self->eof) return;
    }
  }
};

// Whether standard input brings the program data: a pipe, a file or a socket. A window started from
// a desktop launcher gets /dev/null there, or a terminal when started from a shell; neither is
// input meant for the program, whose keyboard is the window's.
bool StdinIsData() {
  struct stat st {};
  if (isatty(0) || fstat(0, &st) != 0) return false;
  return !S_ISCHR(st.st_mode);
}

// Starts SDL's video on a display that shows windows, or throws `NoDisplay` with the one line to say.
// Xlib parses the locale's compose table, half a megabyte of text, each time an input method
// opens: a third of the time to the first frame. Where it has a cache folder (never for root) it
// keeps the parsed table there, and the next start maps it in. Unless the user named a folder,
// ours is made in the XDG cache folder.
void UseComposeCache() {
  if (Set("XCOMPOSECACHE") || geteuid() == 0) return;
  const std::string folder = desktop::ComposeCacheFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  if (folder.empty()) return;
  // Each folder on the way that is not there yet, the user's alone.
  for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    if (mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return;
    if (at == std::string::npos) break;
  }
  setenv("XCOMPOSECACHE", folder.c_str(), 0);
}

void StartVideo() {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY"))
    throw NoDisplay("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  // SIGINT and SIGTERM keep their usual meaning: SDL would make them a request to close.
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
  const bool wayland = desktop::WaylandNamed(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR"));
  if (!Set("SDL_VIDEODRIVER"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, desktop::DriversToTry(Set("DISPLAY"), wayland));
  const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  // A display that cannot be reached makes SDL fall back to a driver that draws nowhere: a run
  // nobody can see, waiting for keys nobody can type.
  const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
  if (!started || !driver || !desktop::ShowsWindows(driver)) {
    const std::string why = !Set("SDL_VIDEODRIVER") ? std::string("no window system answers there")
                            : started
                                ? "SDL's " + std::string(driver ? driver : "") + " driver shows no window"
                                : std::string(SDL_GetError());
    SDL_Quit();
    throw NoDisplay(
        desktop::UnreachableDisplayMessage(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), why));
  }
}

// What the window system says of `window`, when it is one of the kind `type`.
std::optional<SDL_SysWMinfo> WindowSystemInfo(SDL_Window* window, SDL_SYSWM_TYPE type) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != type) return std::nullopt;
  return info;
}

// Where the program's other windows are on the X display of `window` (their drawable areas'
// top-left corners), so that `window` does not open right over them. Nothing on other window
// systems.
std::vector<desktop::Point> OtherWindows(SDL_Window* window) {
  std::vector<desktop::Point> found;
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
    const Window w = managed ? reinterpret_cast<Window*>(list)[i] : children[i];
    char* name = nullptr;
    if (w != self && XFetchName(display, w, &name) && name && std::string_view(name).starts_with(kTitle)) {
      int x = 0, y = 0;
      Window child = 0;
      if (XTranslateCoordinates(display, w, root, 0, 0, &x, &y, &child)) found.push_back({x, y});
    }
    if (name) XFree(name);
  }
  if (list) XFree(list);
  if (children) XFree(children);
  return found;
}

// What `xdg-user-dir PICTURES` prints, or nothing when it cannot be run or fails.
std::optional<std::string> AskPicturesFolder() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  char name[] = "xdg-user-dir", what[] = "PICTURES";
  char* argv[] = {name, what, nullptr};
  pid_t pid = 0;
  const bool spawned = posix_spawnp(&pid, name, &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; spawned && (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n > 0)
      text.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(out[0]);
  int status = 0;
  if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string CurrentFolder() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// Where the window's pixels go when it is not SDL's window surface.
class WindowOutput {
 public:
  virtual ~WindowOutput() = default;
  // Puts `rects` of `canvas` (RGB888, the window's size) on the window.
  virtual void Put(SDL_Surface* canvas, const std::vector<SDL_Rect>& rects) = 0;
};

// The window's pixels put on an X11 window straight with XPutImage. SDL's own way (its window
// surface) waits for the X server to answer after every update, which would wake the program a
// second time for each change on screen; an image request needs no answer.
class X11Output : public WindowOutput {
 public:
  // Nothing (and SDL's surface is used) where the window is not an X11 one with a 24-bit RGB visual
  // in the host's byte order.
  static std::unique_ptr<X11Output> For(SDL_Window* window) {
    const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_X11);
    if (!info) return nullptr;
    Display* display = info->info.x11.display;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, info->info.x11.window, &attributes)) return nullptr;
    const Visual* v = attributes.visual;
    const bool rgb = v && v->red_mask == 0xFF0000 && v->green_mask == 0x00FF00 && v->blue_mask == 0x0000FF &&
                     (attributes.depth == 24 || attributes.depth == 32);
    const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (!rgb || ImageByteOrder(display) != hostOrder) return nullptr;
    return std::unique_ptr<X11Output>(new X11Output(display, info->info.x11.window, attributes));
  }
  ~X11Output() override {
    Forget();
    XFreeGC(display_, gc_);
  }

  void Put(SDL_Surface* canvas, const std::vector<SDL_Rect>& rects) override {
    if (!image_ || image_->data != canvas->pixels || image_->width != canvas->w ||
        image_->height != canvas->h) {
      Forget();
      image_ = XCreateImage(display_, attributes_.visual, static_cast<unsigned>(attributes_.depth), ZPixmap,
                            0, static_cast<char*>(canvas->pixels), static_cast<unsigned>(canvas->w),
                            static_cast<unsigned>(canvas->h), 32, canvas->pitch);
      if (!image_) return;
    }
    for (const SDL_Rect& r : rects)
      XPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                static_cast<unsigned>(r.h));
    XFlush(display_);
  }

 private:
  X11Output(Display* display, Window window, const XWindowAttributes& attributes)
      : display_(display),
        window_(window),
        attributes_(attributes),
        gc_(XCreateGC(display, window, 0, nullptr)) {}
  void Forget() {
    if (!image_) return;
    image_->data = nullptr;  // the canvas's, not the image's to free
    XDestroyImage(image_);
    image_ = nullptr;
  }

  Display* display_;
  Window window_;
  XWindowAttributes attributes_;
  GC gc_;
  XImage* image_ = nullptr;
};

// The window's pixels on a Wayland surface in shared-memory buffers, as a Wayland program without
// OpenGL draws (SDL's Wayland driver has no such surface of its own: it would go through its
// renderer and OpenGL). Only the changed rectangles are copied and reported; a buffer the
// compositor still reads is never written, so each buffer catches up on what changed while it
// was away. The buffers' events come on a queue of our own, so SDL's dispatching never sees them.
class WaylandOutput : public WindowOutput {
 public:
  static std::unique_ptr<WaylandOutput> For(SDL_Window* window) {
    const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_WAYLAND);
    if (!info) return nullptr;
    auto out =
        std::unique_ptr<WaylandOutput>(new WaylandOutput(info->info.wl.display, info->info.wl.surface));
    return out->shm_ ? std::move(out) : nullptr;
  }
  ~WaylandOutput() override {
    buffers_.clear();
    if (shm_) wl_shm_destroy(shm_);
    if (surface_) wl_proxy_wrapper_destroy(surface_);
    wl_event_queue_destroy(queue_);
  }

  void Put(SDL_Surface* canvas, const std::vector<SDL_Rect>& rects) override {
    wl_display_dispatch_queue_pending(display_, queue_);
    if (!buffers_.empty() && (buffers_[0]->w != canvas->w || buffers_[0]->h != canvas->h)) buffers_.clear();
    for (auto& b : buffers_) b->stale.insert(b->stale.end(), rects.begin(), rects.end());
    Buffer* free = Free();
    if (!free && buffers_.size() < 3) free = Add(canvas->w, canvas->h);
    if (!free) {
      // All of them on the compositor's side: wait for one to come back.
      wl_display_roundtrip_queue(display_, queue_);
      free = Free();
    }
    if (!free) return;  // the next change brings these rectangles along
    for (const SDL_Rect& r : free->stale) {
      for (int y = r.y; y < r.y + r.h; ++y) {
        const auto* from = static_cast<const uint8_t*>(canvas->pixels) + y * canvas->pitch + r.x * 4;
        std::memcpy(free->pixels + static_cast<size_t>(y) * free->w * 4 + static_cast<size_t>(r.x) * 4, from,
                    static_cast<size_t>(r.w) * 4);
      }
    }
    free->stale.clear();
    free->busy = true;
    wl_surface_attach(surface_, free->buffer, 0, 0);
    for (const SDL_Rect& r : rects) wl_surface_damage(surface_, r.x, r.y, r.w, r.h);
    wl_surface_commit(surface_);
    wl_display_flush(display_);
  }

 private:
  struct Buffer {
    int w = 0, h = 0;
    uint8_t* pixels = nullptr;
    size_t size = 0;
    wl_buffer* buffer = nullptr;
    bool busy = false;
    std::vector<SDL_Rect> stale;  // what changed since this buffer was last shown
    ~Buffer() {
      if (buffer) wl_buffer_destroy(buffer);
      if (pixels) munmap(pixels, size);
    }
  };

  WaylandOutput(wl_display* display, wl_surface* surface)
      : display_(display), queue_(wl_display_create_queue(display)) {
    // The surface and the registry through wrappers on our queue: their events, and those of
    // what is made from them, come there.
    surface_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
    if (!surface_) return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface_), queue_);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!wrapped) return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    static const wl_registry_listener kListener = {
        [](void* self, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
          auto* out = static_cast<WaylandOutput*>(self);
          if (!out->shm_ && std::strcmp(interface, wl_shm_interface.name) == 0)
            out->shm_ = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &kListener, this);
    wl_display_roundtrip_queue(display_, queue_);
    wl_registry_destroy(registry);
  }

  Buffer* Free() {
    for (auto& b : buffers_)
      if (!b->busy) return b.get();
    return nullptr;
  }

  // A new buffer of the window's size, all of it to be copied.
  Buffer* Add(int w, int h) {
    auto b = std::make_unique<Buffer>();
    b->w = w, b->h = h;
    b->size = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    const int fd = memfd_create("tivrolan-window", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, static_cast<off_t>(b->size)) != 0) {
      close(fd);
      return nullptr;
    }
    void* map = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      close(fd);
      return nullptr;
    }
    b->pixels = static_cast<uint8_t*>(map);
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(b->size));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    if (!b->buffer) return nullptr;
    static const wl_buffer_listener kListener = {
        [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
    wl_buffer_add_listener(b->buffer, &kListener, b.get());
    b->stale.push_back(SDL_Rect{0, 0, w, h});
    buffers_.push_back(std::move(b));
    return buffers_.back().get();
  }

  wl_display* display_;
  wl_event_queue* queue_;
  wl_surface* surface_ = nullptr;
  wl_shm* shm_ = nullptr;
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

class DesktopFace final : public Face {
 public:
  explicit DesktopFace(const DesktopOptions& options) : aspect43_(options.aspect43), fill_(options.fill) {
    // The window is the screen: DOS output goes there, and a copy to standard output that is not
    // a terminal (see the top of this file).
    Pc().SetRedirection(StdinIsData(), false);
    copyOutput_ = !isatty(1);
    StartVideo();
    const uint32_t events = SDL_RegisterEvents(2);
    wakeEvent_ = events;
    audioIdleEvent_ = events + 1;
    OpenWindow(options.scale);
    SDL_StartTextInput();
    if (Pc().StdinRedirected()) {
      stdin_ = std::make_shared<StdinReader>();
      stdin_->wakeEvent = wakeEvent_;
      std::thread(&StdinReader::Run, stdin_).detach();
    }
    speaker_ = std::make_unique<SdlSpeaker>(audioIdleEvent_);
  }

  ~DesktopFace() override {
    stdout_.Flush();
    Shutdown();
  }

 private:
  // ---- the host ----
  void Present() override {
    stdout_.Flush();
    if (!window_) return;
    const bool changed = picture_.Draw(Pc(), Now());
    if (!changed && !windowDirty_) return;
    int w = 0, h = 0;
    SDL_Surface* surface = output_ ? nullptr : SDL_GetWindowSurface(window_);
    if (surface)
      w = surface->w, h = surface->h;
    else if (output_)
      SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || h <= 0 || !Canvas(w, h)) return;
    const desktop::Rect place = desktop::PictureRect(w, h, aspect43_, fill_);
    rects_.clear();
    const uint32_t* pixels = picture_.Pixels();
    if (windowDirty_) {
      shown_.assign(pixels, pixels + vga::kWidth * vga::kHeight);
      SDL_FillRect(canvas_, nullptr, 0);
      DrawPicture(place, place);
      rects_.push_back(SDL_Rect{0, 0, w, h});
    } else {
      for (const vga::Renderer::Box& b : picture_.Changes()) {
        const desktop::Rect part =
            desktop::ChangedPart(shown_.data(), pixels, vga::kWidth, {b.x, b.y, b.w, b.h});
        if (part.w == 0) continue;
        for (int y = part.y; y < part.y + part.h; ++y) {
          const size_t at = static_cast<size_t>(y * vga::kWidth + part.x);
          std::copy(pixels + at, pixels + at + static_cast<size_t>(part.w),
                    shown_.begin() + static_cast<ptrdiff_t>(at));
        }
        const desktop::Rect area = WindowArea(place, part);
        DrawPicture(place, area);
        rects_.push_back(SDL_Rect{area.x, area.y, area.w, area.h});
      }
    }
    if (rects_.empty() && !messageNew_) return;
    DrawMessage(place);
    Show(surface);
    windowDirty_ = false;
  }

  void Poll() override {
    // Right after a wait the window system has just been asked (SDL asks it on every wake-up), and
    // the next wait asks again before it sleeps: asking once more in between costs system calls and
    // finds nothing new.
    if (Now() - lastPump_ >= kPumpInterval) SDL_PumpEvents();
    DrainEvents();
    EndOfBatch();
  }

  void WaitUntil(uint64_t until) override {
    for (;;) {
      const uint64_t now = Now();
      if (until && now >= until) return;
      // The machine's own deadline (the next timer interrupt, say) is met as closely as SDL's
      // whole milliseconds allow: the tone player's step is under 2 ms, and the program must run
      // inside it. A picture's change or the message's end is waited for a little past its time.
      int timeout = until ? TimeoutMs(until, now, false) : -1;
      auto earlier = [&timeout, now](uint64_t t) {
        if (!t) return;
        const int ms = TimeoutMs(t, now, true);
        if (timeout < 0 || ms < timeout) timeout = ms;
      };
      earlier(picture_.NextChange(now));
      earlier(messageUntil_);
      SDL_Event e;
      bool arrived = false;
      if (timeout >= 0 ? SDL_WaitEventTimeout(&e, timeout) : SDL_WaitEvent(&e)) {
        arrived |= Handle(e);
        arrived |= DrainEvents();
      }
      lastPump_ = Now();
      arrived |= EndOfBatch();
      if (messageUntil_ && Now() >= messageUntil_) EndMessage();
      if (arrived) return;
      Present();
    }
  }

  bool PollStdin(uint8_t& byte, bool& eof) override {
    eof = false;
    if (!stdin_) {
      eof = true;
      return false;
    }
    std::lock_guard<std::mutex> lock(stdin_->mutex);
    if (!stdin_->bytes.empty()) {
      byte = stdin_->bytes.front();
      stdin_->bytes.pop_front();
      return true;
    }
    eof = stdin_->eof;
    return false;
  }

  void WriteStdout(uint8_t byte) override { stdout_.Put(byte); }

  // The console bell: the desktop's own bell, as a terminal rings its own (X11's, which the
  // desktop plays as its bell sound), and the window's flash where the window system has one.
  void RingBell() override {
    if (!window_) return;
    if (const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window_, SDL_SYSWM_X11)) {
      XBell(info->info.x11.display, 0);
      XFlush(info->info.x11.display);
    }
    SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY);
  }

  void ConsoleOutput(uint8_t ch) override {
    if (copyOutput_) stdout_.Put(ch);
  }

  void Sound(const Event& e) override { speaker_->OnEvent(e); }

  // ---- the window ----
  // The milliseconds SDL is to wait until `wake`, rounded up. SDL counts its timeout in whole
  // milliseconds of its own clock and may end it up to one early: `past` adds one more, for a
  // wake at a blink's turn, which would find nothing to draw and wait again at once if early.
  static int TimeoutMs(uint64_t wake, uint64_t now, bool past) {
    const uint64_t clocks = wake > now ? wake - now : 0;
    return static_cast<int>(
        std::min<uint64_t>((clocks * 1000 + kPitHz - 1) / kPitHz + (past ? 1 : 0), 60000));
  }

  void OpenWindow(int requestedScale) {
    desktop::Rect area = desktop::UnknownUsableArea();
    if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0)
      area = desktop::Rect{usable.x, usable.y, usable.w, usable.h};
    const desktop::FirstScale first = desktop::ChooseFirstScale(area, requestedScale, aspect43_);
    if (!first.note.empty()) std::fprintf(stderr, "tivrolan-vga: %s\n", first.note.c_str());
    const desktop::Rect size = desktop::PictureSize(first.scale, aspect43_);
    // Made hidden first: the program's other windows are looked for on its own connection.
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.w, size.h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window_) {
      const desktop::Point at = desktop::PlaceWindow(area, size, OtherWindows(window_));
      SDL_SetWindowPosition(window_, at.x, at.y);
      SDL_ShowWindow(window_);
    }
    if (window_) output_ = X11Output::For(window_);
    if (window_ && !output_) output_ = WaylandOutput::For(window_);
    // Anywhere else SDL's window surface. On X11 (a display of a depth or order our output does
    // not take) that is SDL's own shared-memory image; other drivers keep it in a texture their
    // renderer draws, which the hint at the start ruled out.
    if (window_ && !output_ && !WindowSystemInfo(window_, SDL_SYSWM_X11))
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    if (!window_ || (!output_ && !SDL_GetWindowSurface(window_))) {
      const std::string why = SDL_GetError();
      Shutdown();
      throw NoDisplay("cannot open a window: " + why);
    }
    const desktop::Rect one = desktop::PictureSize(1, aspect43_);
    SDL_SetWindowMinimumSize(window_, one.w / 2, one.h / 2);
  }

  // The canvas's changed rectangles onto the window.
  void Show(SDL_Surface* surface) {
    if (output_) return output_->Put(canvas_, rects_);
    if (!surface) return;
    for (SDL_Rect& r : rects_) SDL_BlitSurface(canvas_, &r, surface, &r);
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }

  // The window's pixels as they are put together before they go to the window: the picture, and
  // over it the window's own line. False when it cannot be had.
  bool Canvas(int w, int h) {
    if (canvas_ && canvas_->w == w && canvas_->h == h) return true;
    if (canvas_) SDL_FreeSurface(canvas_);
    canvas_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    windowDirty_ = true;
    return canvas_ != nullptr;
  }

  // The window pixels a changed box of the picture covers: exactly its blocks by whole pixels,
  // one more line and column round it where the sharp scaler shares edge pixels.
  desktop::Rect WindowArea(const desktop::Rect& place, const desktop::Rect& b) const {
    const int x0 = place.x + b.x * place.w / vga::kWidth, y0 = place.y + b.y * place.h / vga::kHeight;
    const int x1 = place.x + ((b.x + b.w) * place.w + vga::kWidth - 1) / vga::kWidth;
    const int y1 = place.y + ((b.y + b.h) * place.h + vga::kHeight - 1) / vga::kHeight;
    if (desktop::WholeMultiple(place, vga::kWidth, vga::kHeight))
      return desktop::Rect{x0, y0, x1 - x0, y1 - y0};
    const int l = std::max(place.x, x0 - 1), t = std::max(place.y, y0 - 1);
    return desktop::Rect{l, t, std::min(place.x + place.w, x1 + 1) - l,
                         std::min(place.y + place.h, y1 + 1) - t};
  }

  // The picture's part in `area` (window pixels) onto the canvas: by whole window pixels, or
  // sharp where the picture fills the window.
  void DrawPicture(const desktop::Rect& place, const desktop::Rect& area) {
    SDL_LockSurface(canvas_);
    auto* pixels = static_cast<uint32_t*>(canvas_->pixels);
    if (fill_ && !desktop::WholeMultiple(place, vga::kWidth, vga::kHeight))
      desktop::DrawSharp(picture_.Pixels(), vga::kWidth, vga::kHeight, place, area, pixels,
                         canvas_->pitch / 4);
    else
      desktop::DrawNearest(picture_.Pixels(), vga::kWidth, vga::kHeight, place, area, pixels,
                           canvas_->pitch / 4);
    SDL_UnlockSurface(canvas_);
  }

  // The window's own line over the picture, while it is up; drawn again wherever the picture under
  // it was.
  void DrawMessage(const desktop::Rect& place) {
    if (message_.empty()) return;
    const desktop::OverlayLayout layout = desktop::LayOutOverlay(place, message_);
    const SDL_Rect band{layout.band.x, layout.band.y, layout.band.w, layout.band.h};
    const bool under = std::any_of(rects_.begin(), rects_.end(),
                                   [&band](const SDL_Rect& r) { return SDL_HasIntersection(&r, &band); });
    if (!under && !messageNew_) return;
    SDL_LockSurface(canvas_);
    desktop::DrawOverlay(layout, message_, static_cast<uint32_t*>(canvas_->pixels), canvas_->pitch / 4);
    SDL_UnlockSurface(canvas_);
    rects_.push_back(band);
    messageNew_ = false;
  }

  void ShowMessage(const std::string& text) {
    message_ = text;
    messageNew_ = true;
    messageUntil_ = Now() + kMessageClocks;
    SDL_SetWindowTitle(window_, (std::string(kTitle) + " - " + text).c_str());
  }

  void EndMessage() {
    message_.clear();
    messageUntil_ = 0;
    SDL_SetWindowTitle(window_, kTitle);
    windowDirty_ = true;  // the picture under the line comes back
  }

  // Handles the events already fetched from the window system (without asking it again, which
  // costs a round of system calls); true when one brought input for the machine.
  bool DrainEvents() {
    SDL_Event e;
    bool arrived = false;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) arrived |= Handle(e);
    return arrived;
  }

  // One window-system event; true when it brought input for the machine.
  bool Handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        Close();
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) Close();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
          windowDirty_ = true;
          Present();
        }
        return false;
      case SDL_KEYDOWN:
        return KeyDown(e.key);
      case SDL_KEYUP:
        keys_.KeyUp(e.key);
        return false;
      case SDL_TEXTINPUT:
        return keys_.Text(e.text.text);
      default:
        if (e.type == wakeEvent_) return true;
        if (e.type == audioIdleEvent_) speaker_->LetGoIfIdle();
        return false;
    }
  }

  bool KeyDown(const SDL_KeyboardEvent& k) {
    const desktop::WindowKeys::Outcome o = keys_.KeyDown(k);
    if (o.own == desktop::WindowKey::FullScreen) ToggleFullScreen();
    if (o.own == desktop::WindowKey::Picture) SavePicture();
    return o.typed;
  }

  // Keys still waiting for their text had none.
  bool EndOfBatch() { return keys_.EndOfBatch(); }

  void ToggleFullScreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    windowDirty_ = true;
  }

  void SavePicture() {
    // The picture as the program last presented it, at its own 720 x 400.
    picture_.Draw(Pc(), Now());
    const std::string folder = desktop::PicturesFolder(AskPicturesFolder(), CurrentFolder(), IsFolder);
    const std::string path = desktop::PicturePath(folder, std::time(nullptr), Exists);
    std::string error;
    const bool saved = desktop::WritePng(path, picture_.Pixels(), vga::kWidth, vga::kHeight, error);
    ShowMessage(desktop::PictureMessage(path, saved, error));
  }

  // The window was closed: the run ends here, as quitting a desktop program ends it.
  [[noreturn]] void Close() { throw ProgramEnd(kExitOnClose); }

  void Shutdown() {
    if (stdin_) {
      std::lock_guard<std::mutex> lock(stdin_->mutex);
      stdin_->closed = true;
    }
    speaker_.reset();
    output_.reset();
    if (canvas_) SDL_FreeSurface(canvas_);
    canvas_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
  }

  const bool aspect43_, fill_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* canvas_ = nullptr;         // the window's pixels before they go to the window
  std::unique_ptr<WindowOutput> output_;  // where the window is an X11 or a Wayland one
  std::vector<SDL_Rect> rects_;
  std::vector<uint32_t> shown_;  // the picture as the window shows it
  uint32_t wakeEvent_ = 0, audioIdleEvent_ = 0;
  vga::Renderer picture_;
  bool windowDirty_ = true;
  std::string message_;  // the window's own line over the picture, while it is up
  bool messageNew_ = false;
  uint64_t messageUntil_ = 0;
  uint64_t lastPump_ = 0;  // when the window system was last asked for events

  desktop::WindowKeys keys_{Pc(), [this] { RingBell(); }};

  std::shared_ptr<StdinReader> stdin_;
  StdoutBlocks stdout_;  // redirected standard output, passed on in blocks
  bool copyOutput_ = false;
  std::unique_ptr<SdlSpeaker> speaker_;
};

}  // namespace

std::unique_ptr<Face> MakeDesktopFace(const DesktopOptions& options) {
  return std::make_unique<DesktopFace>(options);
}

}  // namespace platform
