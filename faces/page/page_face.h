// The page face: the PC in real time in a browser page, as the page's host.
//
// The program runs on the page's main thread and gives the browser its turn whenever it waits:
// `WaitUntil` suspends the program in the page's wait, which ends at the deadline or at the next
// key press, whichever comes first. There is no frame loop: the canvas is drawn when the screen
// changed, and a timer is set only for the next moment that matters (a due interrupt or a
// deadline). The canvas holds the steady picture (blinking text shown, no cursor); the cursor and
// the blinking cells blink on a canvas above it, drawn by a worker of the page's on a thread of its
// own, so that a turn of the blink wakes neither the program nor the page. A wait for a key with no
// deadline is the moment the screen stands: its rows go to the page as text, with what is news on
// them and the answer being typed, for screen readers; in a pause (a wait of a quarter second or
// more) the rows as they stand go too, without news.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "faces/host/face.h"
#include "faces/page/browser_keys.h"
#include "faces/page/page.h"
#include "faces/page/page_clock.h"
#include "faces/page/screen_text.h"
#include "faces/page/web_audio.h"
#include "faces/vga/vga.h"

namespace faces::page {

class PageFace : public Face {
 public:
  // `audioWake` is called when sound begins while the page's audio is let go.
  PageFace(Page& page, const pc::DosDate& today, void (*audioWake)());
  ~PageFace() override;

  // A keydown from the page: who acts on it. The PC's keys are typed for the program.
  KeyRoute BrowserKey(std::string_view code, std::string_view key, int mods);
  // A keyup: only the shift state changes (releases raise no interrupt here).
  void BrowserKeyUp(int mods);

  WebSpeaker& Speaker() { return speaker_; }

  // ---- the host ----
  // The page's clock since the face started.
  uint64_t Now() const override;
  void Present() override { Show(); }
  void WaitUntil(uint64_t until) override;
  // Standard input and output are never redirected in a page.
  bool PollStdin(uint8_t&, bool& eof) override {
    eof = true;
    return false;
  }
  void WriteStdout(uint8_t) override {}
  void RingBell() override { page_.Bell(); }
  void Sound(const pc::Event& e) override { speaker_.OnEvent(e); }

 private:
  void Show();
  void Settle();
  void ShowRows();

  // A wait this long (or waits for this long without one that showed them) shows the rows.
  static constexpr uint64_t kRowsPause = pc::kPitHz / 4;

  Page& page_;
  const double origin_;  // the page clock's milliseconds at the start
  vga::Renderer renderer_;
  WebSpeaker speaker_;
  std::vector<uint32_t> rgba_;  // the picture as the canvas takes it
  std::vector<int32_t> boxes_;  // x, y, width, height of each box that changed
  BlinkLayout blink_;
  bool blinkSent_ = false;
  Announcer announcer_;
  size_t keysTyped_ = 0;   // keys typed so far, so that a wait knows one came
  bool answered_ = false;  // ENTER typed since the screen was last read out
  std::string rows_;       // the rows as the page has them
  uint64_t rowsAt_ = 0;    // when they were last looked at
};

}  // namespace faces::page
