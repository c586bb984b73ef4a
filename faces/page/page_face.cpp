#include "faces/page/page_face.h"

#include <algorithm>
#include <string>
#include <utility>

namespace faces::page {

PageFace::PageFace(Page& page, const pc::DosDate& today, void (*audioWake)())
    : Face(today),
      page_(page),
      origin_(page.NowMs()),
      speaker_(audioWake),
      rgba_(vga::kWidth * vga::kHeight) {}

PageFace::~PageFace() {
  // The last picture stays on the canvas as it stands, with whatever blinks in its shown phase and
  // no cursor: nothing blinks any more.
  Show();
  Settle();
}

KeyRoute PageFace::BrowserKey(std::string_view code, std::string_view key, int mods) {
  Pc().SetShiftState(ShiftStateFromBrowser(mods));
  const KeyRoute route = RouteKey(code, key, mods, Pc().KeyUseNow());
  if (route != KeyRoute::Pc) return route;
  const pc::KeyEvent event = *PcKeyFromBrowser(code, key, mods);
  answered_ |= IsAnswer(event);
  Pc().Type(event);
  ++keysTyped_;
  return route;
}

void PageFace::BrowserKeyUp(int mods) {
  Pc().SetShiftState(ShiftStateFromBrowser(mods));
}

uint64_t PageFace::Now() const {
  const double ms = std::max(0.0, page_.NowMs() - origin_);
  return static_cast<uint64_t>(ms * (static_cast<double>(pc::kPitHz) / 1000.0));
}

void PageFace::WaitUntil(uint64_t until) {
  // A wait for a key with no deadline: the screen stands, and what changed on it is news. A pause
  // (a box shown for a while) or a longer run of short waits shows the rows as they stand meanwhile.
  if (!until) {
    Settle();
  } else {
    const uint64_t now = Now();
    if (until - std::min(until, now) >= kRowsPause || now - rowsAt_ >= kRowsPause) ShowRows();
  }
  for (;;) {
    const uint64_t now = Now();
    if (until && now >= until) return;
    const size_t keysBefore = keysTyped_;
    page_.Wait(TimerMs(now, until));
    if (keysTyped_ != keysBefore) return;
  }
}

// Draws the steady picture where it changed, and tells the page what blinks on it.
void PageFace::Show() {
  const BlinkLayout blink = BlinkLayoutOf(Pc().Screen());
  if (blink != blink_ || !blinkSent_) {
    blink_ = blink;
    blinkSent_ = true;
    const std::vector<int32_t> words = BlinkWords(blink);
    const double frameMs = static_cast<double>(pc::VgaClockOfFrame(1000000)) * 1000.0 / pc::kPitHz / 1e6;
    page_.Blink(words.data(), static_cast<int>(words.size()), origin_, frameMs);
  }
  if (!renderer_.Draw(Pc(), SteadyClock(Now()))) return;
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
  page_.Present(reinterpret_cast<const uint8_t*>(rgba_.data()), boxes_.data(),
                static_cast<int>(boxes_.size() / 4));
}

// Hands the page the rows as text and what is news on them.
void PageFace::Settle() {
  const pc::Snapshot screen = Pc().Screen();
  const std::string news = announcer_.Settle(screen, answered_);
  answered_ = false;
  rows_ = RowsText(screen.cells);
  rowsAt_ = Now();
  page_.Text(rows_, news, announcer_.Answer());
}

// The rows alone, when they changed: nothing is news while the program does not wait for a key,
// and there is no answer to type.
void PageFace::ShowRows() {
  rowsAt_ = Now();
  std::string rows = RowsText(Pc().Screen().cells);
  if (rows == rows_) return;
  rows_ = std::move(rows);
  page_.Text(rows_, {}, {});
}

}  // namespace faces::page
