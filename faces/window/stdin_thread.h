// Redirected standard input for the window: read by a thread of its own, blocked in read(), which
// wakes the window's event loop when bytes arrive or the input ends, so that the window stays
// alive while the program reads it.
#pragma once

#include <cstdint>
#include <memory>

namespace faces::window {

// Whether standard input brings the program data: a pipe, a file or a socket. A window started from
// a desktop launcher gets /dev/null there, or a terminal when started from a shell; neither is
// input meant for the program, whose keyboard is the window's.
bool StdinIsData();

class StdinThread {
 public:
  // Starts reading standard input; each block read, and its end, is told by pushing an SDL event
  // of type `wakeEvent`.
  explicit StdinThread(uint32_t wakeEvent);
  // Nothing more is pushed. The thread may stay blocked in read() until the process ends: what
  // it shares is its own as well.
  ~StdinThread();
  StdinThread(const StdinThread&) = delete;
  StdinThread& operator=(const StdinThread&) = delete;

  // The next byte read, if there is one; `eof` says whether the input is over and all taken.
  bool Take(uint8_t& byte, bool& eof);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace faces::window
