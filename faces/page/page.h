// The page the page face runs in: what the browser does for it (page.js, as Module.page).
//
// The face's logic talks to the page only through this, so that it builds and is tested natively
// with a scripted page; page_machine.cpp carries each call out in the browser.
#pragma once

#include <cstdint>
#include <string_view>

namespace faces::page {

class Page {
 public:
  // The page's clock in milliseconds (the one its blink worker runs on).
  virtual double NowMs() const = 0;
  // Sleeps until `ms` milliseconds have passed (< 0: no limit) or a key arrives, whichever is
  // first; the page's key callbacks run meanwhile.
  virtual void Wait(double ms) = 0;
  // Shows 720 x 400 RGBA pixels, of which `count` boxes (x, y, width, height each) changed.
  virtual void Present(const uint8_t* rgba, const int32_t* boxes, int count) = 0;
  // What blinks above the canvas: `count` words (see `BlinkWords`), the clock's origin on the page's
  // clock and the VGA's frame in milliseconds.
  virtual void Blink(const int32_t* words, int count, double originMs, double frameMs) = 0;
  virtual void Bell() = 0;
  // The screen's rows as text, what is news on it and the answer typed so far at the question the
  // cursor is at (UTF-8; `news` and `answer` may be empty).
  virtual void Text(std::string_view rows, std::string_view news, std::string_view answer) = 0;

 protected:
  ~Page() = default;
};

}  // namespace faces::page
