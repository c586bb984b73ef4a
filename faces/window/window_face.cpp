// The window face: the PC in real time in an SDL2 window.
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
// window_plan.h; this file carries it out with SDL. SDL's start is video_start.h, the standard
// input's thread stdin_thread.h, the ways onto X11 and Wayland windows window_output.h, what is
// asked of the window system past SDL window_system.h, where pictures go pictures_folder.h.
#include "faces/window/window_face.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "faces/host/face.h"
#include "faces/host/stdout_blocks.h"
#include "faces/vga/vga.h"
#include "faces/window/overlay.h"
#include "faces/window/pictures_folder.h"
#include "faces/window/png_file.h"
#include "faces/window/sdl_speaker.h"
#include "faces/window/settings.h"
#include "faces/window/stdin_thread.h"
#include "faces/window/termination.h"
#include "faces/window/video_start.h"
#include "faces/window/view.h"
#include "faces/window/window_keys.h"
#include "faces/window/window_output.h"
#include "faces/window/window_plan.h"
#include "faces/window/window_system.h"
#include "pc/run_error.h"

namespace faces {

using window::SdlSpeaker;

namespace {

constexpr const char* kTitle = "Tivrolan";
constexpr uint64_t kMessageClocks = 4 * pc::kPitHz;  // how long the window's own line stays up
constexpr uint64_t kPumpInterval = pc::ClocksFromMs(1);
constexpr int kExitOnClose = 0;
constexpr int kFrameWaitMs = 200;                  // for the window manager to say what frame the window gets
constexpr uint64_t kScaleSaveClocks = pc::kPitHz;  // a resized window's scale is kept after this

class WindowFace final : public Face {
 public:
  explicit WindowFace(const WindowOptions& options) : settings_(options.remember) {
    // What the command line leaves unsaid is as the user last left it.
    const window::Settings& kept = settings_.Get();
    aspect43_ = options.aspect43.value_or(kept.aspect43.value_or(false));
    fill_ = options.fill.value_or(kept.fill.value_or(false));
    mute_ = options.mute.value_or(kept.mute.value_or(false));
    // The window is the screen: DOS output goes there, and a copy to standard output that is not
    // a terminal (see the top of this file).
    Pc().SetRedirection(window::StdinIsData(), false);
    copyOutput_ = !isatty(1);
    window::CatchTermination();
    window::StartVideo();
    const uint32_t events = SDL_RegisterEvents(2);
    wakeEvent_ = events;
    audioIdleEvent_ = events + 1;
    OpenWindow(options.scale ? options.scale : kept.scale.value_or(0), options.scale != 0);
    SDL_StartTextInput();
    if (Pc().StdinRedirected()) stdin_ = std::make_unique<window::StdinThread>(wakeEvent_);
    speaker_ = std::make_unique<SdlSpeaker>(audioIdleEvent_);
    speaker_->SetMuted(mute_);
  }

  ~WindowFace() override {
    stdout_.Flush();
    Shutdown();
  }

 private:
  // ---- the host ----
  void Present() override {
    stdout_.Flush();
    if (!window_) return;
    const bool changed = picture_.Draw(Pc(), Now());
    if (!changed && !windowDirty_ && !messageNew_) return;
    int w = 0, h = 0;
    SDL_Surface* surface = output_ ? nullptr : SDL_GetWindowSurface(window_);
    if (surface)
      w = surface->w, h = surface->h;
    else if (output_)
      SDL_GetWindowSizeInPixels(window_, &w, &h);  // the device's pixels, on a scaled output too
    if (w <= 0 || h <= 0 || !Canvas(w, h)) return;
    const window::Rect place = window::PictureRect(w, h, aspect43_, fill_);
    rects_.clear();
    const uint32_t* pixels = picture_.Pixels();
    if (windowDirty_) {
      shown_.assign(pixels, pixels + vga::kWidth * vga::kHeight);
      SDL_FillRect(canvas_, nullptr, 0);
      DrawPicture(place, place);
      rects_.push_back(SDL_Rect{0, 0, w, h});
    } else {
      for (const vga::Renderer::Box& b : picture_.Changes()) {
        const window::Rect part =
            window::ChangedPart(shown_.data(), pixels, vga::kWidth, {b.x, b.y, b.w, b.h});
        if (part.w == 0) continue;
        for (int y = part.y; y < part.y + part.h; ++y) {
          const size_t at = static_cast<size_t>(y * vga::kWidth + part.x);
          std::copy(pixels + at, pixels + at + static_cast<size_t>(part.w),
                    shown_.begin() + static_cast<ptrdiff_t>(at));
        }
        const window::Rect area = WindowArea(place, part);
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
    if (window::TerminationAsked()) Close();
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
      int timeout = until ? window::WaitMs(until, now, false) : -1;
      auto earlier = [&timeout, now](uint64_t t) {
        if (!t) return;
        const int ms = window::WaitMs(t, now, true);
        if (timeout < 0 || ms < timeout) timeout = ms;
      };
      earlier(picture_.NextChange(now));
      earlier(messageUntil_);
      earlier(scaleSaveAt_);
      SDL_Event e;
      bool arrived = false;
      if (timeout >= 0 ? SDL_WaitEventTimeout(&e, timeout) : SDL_WaitEvent(&e)) {
        arrived |= Handle(e);
        arrived |= DrainEvents();
      }
      lastPump_ = Now();
      if (window::TerminationAsked()) Close();
      arrived |= EndOfBatch();
      if (messageUntil_ && Now() >= messageUntil_) EndMessage();
      if (scaleSaveAt_ && Now() >= scaleSaveAt_) SaveScale();
      if (arrived) return;
      Present();
    }
  }

  bool PollStdin(uint8_t& byte, bool& eof) override {
    if (stdin_) return stdin_->Take(byte, eof);
    eof = true;
    return false;
  }

  void WriteStdout(uint8_t byte) override { stdout_.Put(byte); }

  // The console bell: the desktop's own bell, as a terminal rings its own (X11's, which the
  // desktop plays as its bell sound), and the window's flash where the window system has one.
  void RingBell() override {
    if (!window_) return;
    window::RingX11Bell(window_);
    SDL_FlashWindow(window_, SDL_FLASH_BRIEFLY);
  }

  void ConsoleOutput(uint8_t ch) override {
    if (copyOutput_) stdout_.Put(ch);
  }

  void Sound(const pc::Event& e) override { speaker_->OnEvent(e); }

  // ---- the window ----
  // `asked`: the scale is the command line's, which is told when it does not fit.
  void OpenWindow(int requestedScale, bool asked) {
    window::Rect area = window::UnknownUsableArea();
    if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0)
      area = window::Rect{usable.x, usable.y, usable.w, usable.h};
    window::FirstWindow first = window::ChooseFirstWindow(area, requestedScale, aspect43_);
    // Made hidden first: the program's other windows are looked for on its own connection, and the
    // window manager is asked what frame it will put round the window.
    window_ =
        SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, first.size.w, first.size.h,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_) {
      const window::Frame frame = window::X11Frame(window_, kFrameWaitMs).value_or(window::kAssumedFrame);
      area_ = area;
      frame_ = frame;
      if (frame != window::kAssumedFrame) {
        first = window::ChooseFirstWindow(area, requestedScale, aspect43_, frame);
        SDL_SetWindowSize(window_, first.size.w, first.size.h);
      }
      const window::Point at =
          window::PlaceWindow(area, first.size, window::OtherWindows(window_, kTitle), frame);
      // A window manager puts the frame's top left corner where a new window is asked to be
      // (the default gravity), and SDL, not knowing the frame yet, passes the place on as it is.
      SDL_SetWindowPosition(window_, at.x - frame.left, at.y - frame.top);
      SDL_ShowWindow(window_);
      sizeSet_ = first.size;
    }
    if (asked && !first.note.empty()) std::fprintf(stderr, "tivrolan-vga: %s\n", first.note.c_str());
    if (window_) output_ = window::MakeX11Output(window_);
    if (window_ && !output_) output_ = window::MakeWaylandOutput(window_);
    // Anywhere else SDL's window surface. On X11 (a display of a depth or order our output does
    // not take) that is SDL's own shared-memory image; other drivers keep it in a texture their
    // renderer draws, which the hint at the start ruled out.
    if (window_ && !output_ && !window::WindowSystemInfo(window_, SDL_SYSWM_X11))
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    if (!window_ || (!output_ && !SDL_GetWindowSurface(window_))) {
      const std::string why = SDL_GetError();
      Shutdown();
      throw DisplayError("cannot open a window: " + why);
    }
    const window::Rect one = window::PictureSize(1, aspect43_);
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
  // one more line and column round it where area averaging shares edge pixels.
  window::Rect WindowArea(const window::Rect& place, const window::Rect& b) const {
    const int x0 = place.x + b.x * place.w / vga::kWidth, y0 = place.y + b.y * place.h / vga::kHeight;
    const int x1 = place.x + ((b.x + b.w) * place.w + vga::kWidth - 1) / vga::kWidth;
    const int y1 = place.y + ((b.y + b.h) * place.h + vga::kHeight - 1) / vga::kHeight;
    if (window::WholeMultiple(place, vga::kWidth, vga::kHeight))
      return window::Rect{x0, y0, x1 - x0, y1 - y0};
    const int l = std::max(place.x, x0 - 1), t = std::max(place.y, y0 - 1);
    return window::Rect{l, t, std::min(place.x + place.w, x1 + 1) - l,
                        std::min(place.y + place.h, y1 + 1) - t};
  }

  // The picture's part in `area` (window pixels) onto the canvas: by whole window pixels, or
  // averaged where the picture fills the window or is smaller than its own size.
  void DrawPicture(const window::Rect& place, const window::Rect& area) {
    SDL_LockSurface(canvas_);
    auto* pixels = static_cast<uint32_t*>(canvas_->pixels);
    if (window::Averaged(place, aspect43_, fill_))
      window::DrawAveraged(picture_.Pixels(), vga::kWidth, vga::kHeight, place, area, pixels,
                           canvas_->pitch / 4);
    else
      window::DrawNearest(picture_.Pixels(), vga::kWidth, vga::kHeight, place, area, pixels,
                          canvas_->pitch / 4);
    SDL_UnlockSurface(canvas_);
  }

  // The window's own line over the picture, while it is up; drawn again wherever the picture under
  // it was.
  void DrawMessage(const window::Rect& place) {
    if (message_.empty()) return;
    const window::OverlayLayout layout = window::LayOutOverlay(place, message_);
    const SDL_Rect band{layout.band.x, layout.band.y, layout.band.w, layout.band.h};
    const bool under = std::any_of(rects_.begin(), rects_.end(),
                                   [&band](const SDL_Rect& r) { return SDL_HasIntersection(&r, &band); });
    if (!under && !messageNew_) return;
    SDL_LockSurface(canvas_);
    window::DrawOverlay(layout, message_, static_cast<uint32_t*>(canvas_->pixels), canvas_->pitch / 4);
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
        // (Also what SDL makes of a Wayland compositor that went away: that ends the run with 1
        // and the reason, as a lost X server does.)
        if (const auto lost = window::WaylandConnectionLost(window_)) throw DisplayError(*lost);
        Close();
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) Close();
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) Resized();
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
    const window::WindowKeys::Outcome o = keys_.KeyDown(k);
    if (o.own == window::WindowKey::FullScreen) ToggleFullScreen();
    if (o.own == window::WindowKey::Picture) SavePicture();
    if (o.own == window::WindowKey::Fill) ToggleFill();
    if (o.own == window::WindowKey::Aspect) ToggleAspect();
    if (o.own == window::WindowKey::Mute) ToggleMute();
    return o.typed;
  }

  // ---- the settings the user changes as the run goes, kept for the next start ----
  void ToggleFill() {
    fill_ = !fill_;
    settings_.Keep(&window::Settings::fill, fill_);
    windowDirty_ = true;
    ShowMessage(fill_ ? "The picture fills the window (Ctrl+Alt+Z: whole pixels)"
                      : "Whole pixels (Ctrl+Alt+Z: the picture fills the window)");
  }

  void ToggleAspect() {
    // A window of its own size (not maximized, not full screen) keeps its scale in the new aspect,
    // as far as the screen allows.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const int scale = window::LargestScale(w, h, aspect43_);  // 1 for a window smaller than that
    aspect43_ = !aspect43_;
    settings_.Keep(&window::Settings::aspect43, aspect43_);
    if (!(SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN_DESKTOP))) {
      sizeSet_ = window::ChooseFirstWindow(area_, scale, aspect43_, frame_).size;
      SDL_SetWindowSize(window_, sizeSet_.w, sizeSet_.h);
      // Moved as far as it must to stay on the screen, frame and all.
      int x = 0, y = 0;
      SDL_GetWindowPosition(window_, &x, &y);
      const window::Point at =
          window::KeepOnScreen(area_, window::Rect{x, y, sizeSet_.w, sizeSet_.h}, frame_);
      if (at.x != x || at.y != y) SDL_SetWindowPosition(window_, at.x, at.y);
    }
    windowDirty_ = true;
    ShowMessage(aspect43_ ? "4:3 picture, as a VGA monitor showed it (Ctrl+Alt+R: square pixels)"
                          : "Square pixels (Ctrl+Alt+R: a 4:3 picture)");
  }

  void ToggleMute() {
    mute_ = !mute_;
    settings_.Keep(&window::Settings::mute, mute_);
    speaker_->SetMuted(mute_);
    ShowMessage(mute_ ? "Sound off (Ctrl+Alt+M: on)" : "Sound on (Ctrl+Alt+M: off)");
  }

  // The window's size changed. Its scale is kept once the window has stayed so a moment (not each
  // step of a drag), where it is the window's own size then (not maximized or full screen) and
  // a change: while nothing is remembered, a scale other than the one the program gave the window
  // (as it opened, or back from full screen).
  void Resized() { scaleSaveAt_ = Now() + kScaleSaveClocks; }

  void SaveScale() {
    scaleSaveAt_ = 0;
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const int scale = window::LargestScale(w, h, aspect43_);
    const std::optional<int> kept = settings_.Get().scale;
    if (kept ? *kept == scale : scale == window::LargestScale(sizeSet_.w, sizeSet_.h, aspect43_)) return;
    settings_.Keep(&window::Settings::scale, scale);
  }

  // Keys still waiting for their text had none.
  bool EndOfBatch() { return keys_.EndOfBatch(); }

  // Full screen through the window manager where it does that, else by the window itself.
  void ToggleFullScreen() {
    if (ownFullScreen_.On())
      ownFullScreen_.Leave(window_);
    else if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)
      SDL_SetWindowFullscreen(window_, 0);
    else if (window::WindowManagerDoesFullScreen(window_))
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    else
      ownFullScreen_.Enter(window_);
    windowDirty_ = true;
  }

  void SavePicture() {
    // The picture as the program last presented it, at its own 720 x 400.
    picture_.Draw(Pc(), Now());
    const std::string path = window::NewPicturePath(std::time(nullptr));
    std::string error;
    const bool saved = window::WritePng(path, picture_.Pixels(), vga::kWidth, vga::kHeight, error);
    ShowMessage(window::PictureMessage(path, saved, error));
  }

  // The window was closed: the run ends here, as quitting a desktop program ends it.
  [[noreturn]] void Close() { throw pc::ProgramEnd(kExitOnClose); }

  void Shutdown() {
    stdin_.reset();
    speaker_.reset();
    output_.reset();
    if (canvas_) SDL_FreeSurface(canvas_);
    canvas_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
  }

  bool aspect43_ = false, fill_ = false, mute_ = false;
  window::KeptSettings settings_;  // as the file has them, and as the user changed them since
  uint64_t scaleSaveAt_ = 0;       // when the user's new window size is to be kept
  window::Rect area_;              // the screen's usable area
  window::Frame frame_ = window::kAssumedFrame;
  window::Rect sizeSet_;  // the size the program last gave the window
  SDL_Window* window_ = nullptr;
  SDL_Surface* canvas_ = nullptr;                 // the window's pixels before they go to the window
  std::unique_ptr<window::WindowOutput> output_;  // where the window is an X11 or a Wayland one
  window::OwnFullScreen ownFullScreen_;           // where no window manager does full screen
  std::vector<SDL_Rect> rects_;
  std::vector<uint32_t> shown_;  // the picture as the window shows it
  uint32_t wakeEvent_ = 0, audioIdleEvent_ = 0;
  vga::Renderer picture_;
  bool windowDirty_ = true;
  std::string message_;  // the window's own line over the picture, while it is up
  bool messageNew_ = false;
  uint64_t messageUntil_ = 0;
  uint64_t lastPump_ = 0;  // when the window system was last asked for events

  window::WindowKeys keys_{Pc(), [this] { RingBell(); }};

  std::unique_ptr<window::StdinThread> stdin_;  // redirected standard input
  StdoutBlocks stdout_;                         // redirected standard output, passed on in blocks
  bool copyOutput_ = false;
  std::unique_ptr<SdlSpeaker> speaker_;
};

}  // namespace

std::unique_ptr<Face> MakeWindowFace(const WindowOptions& options) {
  return std::make_unique<WindowFace>(options);
}

}  // namespace faces
