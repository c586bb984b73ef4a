// The web machine: the PC in real time in a browser page.
//
// The program runs on the page's main thread and gives the browser its turn whenever it waits:
// `WaitUntil` suspends the program (Asyncify) in a promise that the page settles at the deadline or
// at the next key press, whichever comes first. There is no frame loop: the canvas is drawn when the
// screen changed, and a timer is set only for the next moment that matters (a due interrupt or a
// deadline). The canvas holds the steady picture (blinking text shown, no cursor); the cursor and
// the blinking cells blink on a canvas above it, drawn by a worker of the page's on a thread of its
// own, so that a turn of the blink wakes neither the program nor the page.
#include "platform/web/web_machine.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vga/vga.h"
#include "platform/web/browser_keys.h"
#include "platform/web/page_clock.h"
#include "platform/web/screen_text.h"
#include "platform/web/web_audio.h"

// ---- what the page provides (page.js, as Module.page) ---------------------------------------------

// Sleeps until `ms` milliseconds have passed (< 0: no limit) or a key arrives, whichever is first.
EM_ASYNC_JS(void, tivrolan_page_wait, (double ms), { await Module.page.wait(ms); });
// Shows 720 x 400 RGBA pixels, of which `count` boxes (x, y, width, height each) changed.
EM_JS(void, tivrolan_page_present, (const uint8_t* rgba, const int32_t* boxes, int count),
      { Module.page.present(rgba, boxes, count); });
// What blinks above the canvas: `count` words (see `BlinkWords`), the clock's origin on the page's
// clock and the VGA's frame in milliseconds.
EM_JS(void, tivrolan_page_blink, (const int32_t* words, int count, double originMs, double frameMs),
      { Module.page.blink(words, count, originMs, frameMs); });
// The browser's local date as ((year * 16 + month) * 32 + day) * 8 + weekday.
EM_JS(double, tivrolan_page_date, (), {
  const d = new Date();
  return ((d.getFullYear() * 16 + d.getMonth() + 1) * 32 + d.getDate()) * 8 + d.getDay();
});
EM_JS(void, tivrolan_page_bell, (), { Module.page.bell(); });
EM_JS(void, tivrolan_page_audio_wake, (), { Module.page.audioWake(); });
EM_JS(void, tivrolan_page_ended, (int code), { Module.page.ended(code); });
// The screen's rows as text and what is news on it (UTF-8, `news` may be empty).
EM_JS(void, tivrolan_page_text, (const char* rows, int rowsLength, const char* news, int newsLength),
      { Module.page.text(rows, rowsLength, news, newsLength); });

namespace platform::web {

namespace {

class WebMachine;
WebMachine* running = nullptr;

class WebMachine : public Machine {
 public:
  WebMachine()
      : start_(emscripten_get_now()), speaker_(tivrolan_page_audio_wake), rgba_(vga::kWidth * vga::kHeight) {
    KeepLog(false);
    SetDate(DateFromPacked(tivrolan_page_date()));
    running = this;
  }

  ~WebMachine() override {
    // The last picture stays on the canvas as it stands, with whatever blinks in its shown phase
    // and no cursor: nothing blinks any more.
    Show();
    Settle();
    running = nullptr;
  }

  // A keydown from the page: who acts on it. The PC's keys are queued for the program.
  KeyRoute BrowserKey(std::string_view code, std::string_view key, int mods) {
    SetShiftState(ShiftStateFromBrowser(mods));
    const KeyRoute route = RouteKey(code, key, mods);
    if (route != KeyRoute::Pc) return route;
    const KeyEvent event = *PcKeyFromBrowser(code, key, mods);
    answered_ |= IsAnswer(event);
    Type(event);
    ++keysTyped_;
    return route;
  }
  // A keyup: only the shift state changes (releases raise no interrupt here).
  void BrowserKeyUp(int mods) { SetShiftState(ShiftStateFromBrowser(mods)); }

  WebSpeaker& Speaker() { return speaker_; }

 protected:
  uint64_t Now() const override {
    const double ms = std::max(0.0, emscripten_get_now() - start_);
    return static_cast<uint64_t>(ms * (static_cast<double>(kPitHz) / 1000.0));
  }

  void Present() override { Show(); }

  void WaitUntil(uint64_t until) override {
    // A wait for a key with no deadline: the screen stands, and what changed on it is news.
    if (!until) Settle();
    for (;;) {
      const uint64_t now = Now();
      if (until && now >= until) return;
      const size_t keysBefore = keysTyped_;
      tivrolan_page_wait(TimerMs(now, until));
      if (keysTyped_ != keysBefore) return;
    }
  }

  // Standard input and output are never redirected in a page.
  bool PollStdin(uint8_t&, bool& eof) override {
    eof = true;
    return false;
  }
  void WriteStdout(uint8_t) override {}
  void RingBell() override { tivrolan_page_bell(); }
  void OnEvent(const Event& e) override { speaker_.OnEvent(e); }

 private:
  // Draws the steady picture where it changed, and tells the page what blinks on it.
  void Show() {
    const BlinkLayout blink = BlinkLayoutOf(Screen());
    if (blink != blink_ || !blinkSent_) {
      blink_ = blink;
      blinkSent_ = true;
      const std::vector<int32_t> words = BlinkWords(blink);
      const double frameMs = static_cast<double>(VgaClockOfFrame(1000000)) * 1000.0 / kPitHz / 1e6;
      tivrolan_page_blink(words.data(), static_cast<int>(words.size()), start_, frameMs);
    }
    if (!renderer_.Draw(*this, SteadyClock(Now()))) return;
    // Only the boxes that changed are converted to the bytes R, G, B, A that ImageData holds (a
    // little-endian word ABGR) and passed on: a blinking cursor is one cell, not the whole screen.
    const uint32_t* pixels = renderer_.Pixels();
    boxes_.clear();
    for (const vga::Renderer::Box& box : renderer_.Changes()) {
      for (int y = box.y; y < box.y + box.h; ++y) {
        const size_t row = static_cast<size_t>(y) * vga::kWidth;
        for (int x = box.x; x < box.x + box.w; ++x) {
          const uint32_t p = pixels[row + static_cast<size_t>(x)];
          rgba_[row + static_cast<size_t>(x)] = RgbaOfPixel(p);
        }
      }
      boxes_.insert(boxes_.end(), {box.x, box.y, box.w, box.h});
    }
    if (boxes_.empty()) return;
    tivrolan_page_present(reinterpret_cast<const uint8_t*>(rgba_.data()), boxes_.data(),
                          static_cast<int>(boxes_.size() / 4));
  }

  // Hands the page the rows as text and what is news on them.
  void Settle() {
    const Snapshot screen = Screen();
    const std::string rows = RowsText(screen.cells);
    const std::string news = announcer_.Settle(screen, answered_);
    answered_ = false;
    tivrolan_page_text(rows.data(), static_cast<int>(rows.size()), news.data(),
                       static_cast<int>(news.size()));
  }

  const double start_;
  vga::Renderer renderer_;
  WebSpeaker speaker_;
  std::vector<uint32_t> rgba_;  // the picture as the canvas takes it
  std::vector<int32_t> boxes_;  // x, y, width, height of each box that changed
  BlinkLayout blink_;
  bool blinkSent_ = false;
  Announcer announcer_;
  size_t keysTyped_ = 0;   // keys typed so far, so that a wait knows one came
  bool answered_ = false;  // ENTER typed since the screen was last read out
};

}  // namespace

std::unique_ptr<Machine> MakeWebMachine() {
  return std::make_unique<WebMachine>();
}

void ProgramEnded(int exitCode) {
  tivrolan_page_ended(exitCode);
}

}  // namespace platform::web

// ---- what the page calls ------------------------------------------------------------------------

namespace {
bool audioIdle = true;
char keyText[256];
}  // namespace

extern "C" {

// A keydown: 1 when the program takes the key (the page then keeps the browser from acting on it),
// 2 when the page is to move the focus off the screen, 0 when the browser acts on it.
EMSCRIPTEN_KEEPALIVE int tivrolan_key(const char* code, const char* key, int mods) {
  using platform::web::KeyRoute;
  const KeyRoute route = platform::web::running ? platform::web::running->BrowserKey(code, key, mods)
                                                : platform::web::RouteKey(code, key, mods);
  return route == KeyRoute::Pc ? 1 : route == KeyRoute::LeaveScreen ? 2 : 0;
}

EMSCRIPTEN_KEEPALIVE void tivrolan_key_up(int mods) {
  if (platform::web::running) platform::web::running->BrowserKeyUp(mods);
}

// The page's audio runs (after the first key press).
EMSCRIPTEN_KEEPALIVE void tivrolan_audio_start() {
  if (platform::web::running) platform::web::running->Speaker().Start();
}

// The worklet asks for `count` samples: their address (valid until the next call).
EMSCRIPTEN_KEEPALIVE const float* tivrolan_audio_render(int count) {
  static std::vector<float> silence;
  audioIdle = true;
  if (!platform::web::running || count <= 0) {
    silence.assign(static_cast<size_t>(std::max(count, 0)), 0.0f);
    return silence.data();
  }
  return platform::web::running->Speaker().Render(static_cast<size_t>(count), audioIdle);
}

// 1 when the samples last rendered ended a stretch of silence: the worklet may stop asking.
EMSCRIPTEN_KEEPALIVE int tivrolan_audio_idle() {
  return audioIdle ? 1 : 0;
}

// Where the page writes the two strings of a key event (code and key, each NUL-terminated).
EMSCRIPTEN_KEEPALIVE char* tivrolan_key_text() {
  return keyText;
}

}  // extern "C"
