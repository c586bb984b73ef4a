// The page face in the browser: the page's calls carried out (page.js, as Module.page), and the
// calls the page makes into the program (its key events and its audio worklet). What the face does
// with them is in page_face.h.
#include "faces/page/page_machine.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "faces/page/page_face.h"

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
// The screen's rows as text, what is news on it and the answer typed so far (UTF-8, `news` and
// `answer` may be empty).
EM_JS(void, tivrolan_page_text,
      (const char* rows, int rowsLength, const char* news, int newsLength, const char* answer,
       int answerLength),
      { Module.page.text(rows, rowsLength, news, newsLength, answer, answerLength); });

namespace faces::page {

namespace {

class BrowserPage final : public Page {
 public:
  double NowMs() const override { return emscripten_get_now(); }
  void Wait(double ms) override { tivrolan_page_wait(ms); }
  void Present(const uint8_t* rgba, const int32_t* boxes, int count) override {
    tivrolan_page_present(rgba, boxes, count);
  }
  void Blink(const int32_t* words, int count, double originMs, double frameMs) override {
    tivrolan_page_blink(words, count, originMs, frameMs);
  }
  void Bell() override { tivrolan_page_bell(); }
  void Text(std::string_view rows, std::string_view news, std::string_view answer) override {
    tivrolan_page_text(rows.data(), static_cast<int>(rows.size()), news.data(), static_cast<int>(news.size()),
                       answer.data(), static_cast<int>(answer.size()));
  }
};

BrowserPage page;

// The face while it runs: the page's key and audio callbacks reach it.
class RunningFace;
RunningFace* running = nullptr;

class RunningFace final : public PageFace {
 public:
  RunningFace() : PageFace(page, DateFromPacked(tivrolan_page_date()), tivrolan_page_audio_wake) {
    running = this;
  }
  ~RunningFace() override { running = nullptr; }
};

}  // namespace

std::unique_ptr<Face> MakePageFace() {
  return std::make_unique<RunningFace>();
}

void ProgramEnded(int exitCode) {
  tivrolan_page_ended(exitCode);
}

}  // namespace faces::page

// ---- what the page calls ------------------------------------------------------------------------

namespace {
bool audioIdle = true;
char keyText[256];
}  // namespace

extern "C" {

// A keydown: 1 when the program takes the key (the page then keeps the browser from acting on it),
// 2 when the page is to move the focus off the screen, 0 when the browser acts on it.
EMSCRIPTEN_KEEPALIVE int tivrolan_key(const char* code, const char* key, int mods) {
  using faces::page::KeyRoute;
  const KeyRoute route = faces::page::running ? faces::page::running->BrowserKey(code, key, mods)
                                              : faces::page::RouteKey(code, key, mods);
  return route == KeyRoute::Pc ? 1 : route == KeyRoute::LeaveScreen ? 2 : 0;
}

EMSCRIPTEN_KEEPALIVE void tivrolan_key_up(int mods) {
  if (faces::page::running) faces::page::running->BrowserKeyUp(mods);
}

// The page's audio runs (after the first key press).
EMSCRIPTEN_KEEPALIVE void tivrolan_audio_start() {
  if (faces::page::running) faces::page::running->Speaker().Start();
}

// The worklet asks for `count` samples: their address (valid until the next call).
EMSCRIPTEN_KEEPALIVE const float* tivrolan_audio_render(int count) {
  static std::vector<float> silence;
  audioIdle = true;
  if (!faces::page::running || count <= 0) {
    silence.assign(static_cast<size_t>(std::max(count, 0)), 0.0f);
    return silence.data();
  }
  return faces::page::running->Speaker().Render(static_cast<size_t>(count), audioIdle);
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
