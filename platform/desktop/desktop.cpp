// The desktop machine: the PC in real time in an SDL2 window.
//
// Time is the monotonic clock, as in the terminal. `Idle` presents the picture (the VGA renderer
// draws the cells that changed; the window is redrawn only when a pixel did) and then sleeps in
// SDL_WaitEventTimeout until the next window event, the next timer interrupt, the next blink or
// cursor phase of what is on screen, or the end of a title-bar message, whichever comes first: a
// program waiting for a key costs nothing.
//
// Redirected standard input is read by a thread of its own, blocked in read(), which wakes the
// event loop when bytes arrive, so the window stays alive while the program reads it.
#include "platform/desktop/desktop.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/desktop/pc_keyboard.h"
#include "platform/desktop/png_file.h"
#include "platform/desktop/sdl_speaker.h"
#include "platform/desktop/view.h"
#include "platform/pc/stdout_blocks.h"
#include "platform/vga/vga.h"

namespace platform {

using desktop::PcKeyboard;
using desktop::SdlSpeaker;

namespace {

constexpr const char* kTitle = "Tivrolan";
constexpr uint64_t kTitleMessageClocks = 3 * kPitHz;
constexpr uint64_t kKeySpacing = ClocksFromMs(4);
constexpr uint64_t kPumpInterval = ClocksFromMs(1);

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

XErrorHandler gPreviousXHandler = nullptr;

// A wake-up SDL sends to a window it has destroyed (see the machine's constructor) is no error.
int IgnoreLateWakeUp(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow && e->request_code == X_SendEvent) return 0;
  return gPreviousXHandler ? gPreviousXHandler(display, e) : 0;
}

// Redirected standard input, read by a thread that wakes the window's event loop. The state is
// shared with the thread, which may outlive the machine blocked in read() until the process ends.
struct StdinReader {
  std::mutex mutex;
  std::deque<uint8_t> bytes;
  bool eof = false;
  bool closed = false;  // the machine is gone: nothing more is posted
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

class DesktopMachine : public Machine {
 public:
  explicit DesktopMachine(const DesktopOptions& options)
      : start_(std::chrono::steady_clock::now()), aspect43_(options.aspect43) {
    KeepLog(false);
    SetDate(LocalDate());
    SetRedirection(StdinIsData(), !isatty(1));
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
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
      throw NoDisplay(std::string("cannot open the display: ") + SDL_GetError());
    const uint32_t events = SDL_RegisterEvents(2);
    wakeEvent_ = events;
    audioIdleEvent_ = events + 1;

    int scale = options.scale;
    if (scale <= 0) {
      SDL_Rect usable{0, 0, vga::kWidth * 2, vga::kHeight * 2};
      SDL_GetDisplayUsableBounds(0, &usable);
      // Room for the window's frame and title bar.
      scale = desktop::LargestScale(usable.w, usable.h - 48, aspect43_);
    }
    const desktop::Rect size = desktop::PictureSize(scale, aspect43_);
    window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                               SDL_WINDOW_RESIZABLE);
    source_ = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(picture_.Pixels()), vga::kWidth,
                                                 vga::kHeight, 32, vga::kWidth * 4, SDL_PIXELFORMAT_RGB888);
    if (!window_ || !source_ || !SDL_GetWindowSurface(window_)) {
      const std::string why = SDL_GetError();
      Shutdown();
      throw NoDisplay("cannot open a window: " + why);
    }
    const desktop::Rect one = desktop::PictureSize(1, aspect43_);
    SDL_SetWindowMinimumSize(window_, one.w / 2, one.h / 2);
    SDL_StartTextInput();

    if (StdinRedirected()) {
      stdin_ = std::make_shared<StdinReader>();
      stdin_->wakeEvent = wakeEvent_;
      std::thread(&StdinReader::Run, stdin_).detach();
    }
    speaker_ = SdlSpeaker::Open(audioIdleEvent_);
  }

  ~DesktopMachine() override {
    stdout_.Flush();
    Shutdown();
  }

 protected:
  uint64_t Now() const override { return ClocksSince(start_); }

  void Present() override {
    stdout_.Flush();
    if (!window_) return;
    const bool changed = picture_.Draw(*this, Now());
    if (!changed && !windowDirty_) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    const desktop::Rect r = desktop::PictureRect(surface->w, surface->h, aspect43_);
    SDL_Rect dest{r.x, r.y, r.w, r.h};
    if (windowDirty_) {
      SDL_FillRect(surface, nullptr, 0);
      SDL_BlitScaled(source_, nullptr, surface, &dest);
      SDL_UpdateWindowSurface(window_);
    } else if (r.w % vga::kWidth == 0 && r.h % vga::kHeight == 0) {
      // Whole multiples: the changed rows alone, drawn exactly as the whole picture would draw them.
      const int sx = r.w / vga::kWidth, sy = r.h / vga::kHeight;
      rects_.clear();
      for (const vga::Renderer::Box& b : picture_.Changes()) {
        SDL_Rect src{b.x, b.y, b.w, b.h};
        SDL_Rect dst{r.x + b.x * sx, r.y + b.y * sy, b.w * sx, b.h * sy};
        SDL_BlitScaled(source_, &src, surface, &dst);
        rects_.push_back(dst);
      }
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    } else {
      // Rows stretched by an odd factor: the whole picture is drawn (so that no seam shows), and
      // the window system gets the lines round each change.
      SDL_BlitScaled(source_, nullptr, surface, &dest);
      rects_.clear();
      for (const vga::Renderer::Box& b : picture_.Changes()) {
        const int y0 = std::max(r.y, r.y + b.y * r.h / vga::kHeight - 1);
        const int y1 = std::min(r.y + r.h, r.y + ((b.y + b.h) * r.h + vga::kHeight - 1) / vga::kHeight + 1);
        rects_.push_back(SDL_Rect{r.x, y0, r.w, y1 - y0});
      }
      SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    }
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
      uint64_t wake = until;
      auto earlier = [&wake](uint64_t t) {
        if (t && (!wake || t < wake)) wake = t;
      };
      earlier(picture_.NextChange(now));
      earlier(titleUntil_);
      int timeout = -1;
      if (wake) {
        const uint64_t clocks = wake > now ? wake - now : 0;
        timeout = static_cast<int>(std::min<uint64_t>((clocks * 1000 + kPitHz - 1) / kPitHz, 60000));
      }
      SDL_Event e;
      bool arrived = false;
      if (timeout < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout)) {
        arrived |= Handle(e);
        arrived |= DrainEvents();
      }
      lastPump_ = Now();
      arrived |= EndOfBatch();
      if (titleUntil_ && Now() >= titleUntil_) {
        titleUntil_ = 0;
        SDL_SetWindowTitle(window_, kTitle);
      }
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

  // The console bell: the desktop's own bell, as a terminal rings its own.
  void RingBell() override {
    if (window_) SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY);
  }

  void OnEvent(const Event& e) override {
    if (speaker_) speaker_->OnEvent(e);
  }

 private:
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
        HangUp();
        return false;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) HangUp();
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) {
          windowDirty_ = true;
          Present();
        }
        return false;
      case SDL_KEYDOWN:
        return KeyDown(e.key);
      case SDL_KEYUP:
        keyboard_.KeyUp(e.key.keysym.mod);
        StoreShiftState();
        return false;
      case SDL_TEXTINPUT:
        keyboard_.Text(e.text.text, keys_);
        return QueueKeys();
      default:
        if (e.type == wakeEvent_) return true;
        if (e.type == audioIdleEvent_) {
          if (speaker_) speaker_->LetGoIfIdle();
          return false;
        }
        return false;
    }
  }

  bool KeyDown(const SDL_KeyboardEvent& k) {
    const SDL_Scancode sc = k.keysym.scancode;
    const uint16_t mod = k.keysym.mod;
    // The window's own keys, which the PC never sees: Alt+Enter for full screen, Print Screen
    // for a picture (on the PC it prints the screen and stores no key either).
    if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT) &&
        !(mod & KMOD_CTRL)) {
      keys_.clear();
      keyboard_.Flush(keys_);
      if (!k.repeat) ToggleFullScreen();
      return QueueKeys();
    }
    if (sc == SDL_SCANCODE_PRINTSCREEN && !(mod & KMOD_CTRL)) {
      keys_.clear();
      keyboard_.Flush(keys_);
      if (!k.repeat) SavePicture();
      return QueueKeys();
    }
    keyboard_.KeyDown(sc, k.keysym.sym, mod, keys_);
    StoreShiftState();
    return QueueKeys();
  }

  // Keys still waiting for their text had none.
  bool EndOfBatch() {
    keyboard_.Flush(keys_);
    return QueueKeys();
  }

  bool QueueKeys() {
    const bool any = !keys_.empty();
    const uint64_t now = Now();
    for (const KeyEvent& k : keys_) {
      const uint64_t at = lastKey_ ? std::max(now, lastKey_ + kKeySpacing) : now;
      lastKey_ = at;
      QueueKey(k, at);
    }
    keys_.clear();
    return any;
  }

  void StoreShiftState() { Poke(kBiosData + bda::kKbdFlags, keyboard_.ShiftState()); }

  void ToggleFullScreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    windowDirty_ = true;
  }

  void SavePicture() {
    // The picture as the program last presented it, at its own 720 x 400.
    picture_.Draw(*this, Now());
    const std::string name = desktop::PictureFileName(std::time(nullptr));
    std::string error;
    const std::string title = desktop::WritePng(name, picture_.Pixels(), vga::kWidth, vga::kHeight, error)
                                  ? std::string(kTitle) + " - saved " + name
                                  : std::string(kTitle) + " - cannot save " + name + ": " + error;
    SDL_SetWindowTitle(window_, title.c_str());
    titleUntil_ = Now() + kTitleMessageClocks;
    windowDirty_ = true;
  }

  // The window was closed: the run ends as a terminal program's ends when its terminal hangs up.
  [[noreturn]] void HangUp() {
    stdout_.Flush();
    Shutdown();
    signal(SIGHUP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGHUP);
    _exit(128 + SIGHUP);  // reached only if the signal could not end us
  }

  void Shutdown() {
    if (stdin_) {
      std::lock_guard<std::mutex> lock(stdin_->mutex);
      stdin_->closed = true;
    }
    speaker_.reset();
    if (source_) SDL_FreeSurface(source_);
    source_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
  }

  std::chrono::steady_clock::time_point start_;
  const bool aspect43_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* source_ = nullptr;  // the renderer's pixels, as SDL sees them
  std::vector<SDL_Rect> rects_;
  uint32_t wakeEvent_ = 0, audioIdleEvent_ = 0;
  vga::Renderer picture_;
  bool windowDirty_ = true;
  uint64_t titleUntil_ = 0;
  uint64_t lastPump_ = 0;  // when the window system was last asked for events

  PcKeyboard keyboard_;
  std::vector<KeyEvent> keys_;
  uint64_t lastKey_ = 0;

  std::shared_ptr<StdinReader> stdin_;
  StdoutBlocks stdout_;  // redirected standard output, passed on in blocks
  std::unique_ptr<SdlSpeaker> speaker_;
};

}  // namespace

std::unique_ptr<Machine> MakeDesktopMachine(const DesktopOptions& options) {
  return std::make_unique<DesktopMachine>(options);
}

}  // namespace platform
