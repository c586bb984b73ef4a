// Which part of the PC's screen a terminal of a given size shows.
//
// A terminal of 80 x 25 or more shows the whole screen. One of 80 x 24 (the default of most
// terminal windows, and of a 25-row tmux with its status line) shows 24 of the 25 rows: those that
// hold the cursor and what the program has just written, which leaves out row 1 or row 25 (both
// shade bands but when row 25 holds the function-key line). Anything smaller shows a message
// instead.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/terminal/render.h"

namespace platform {

enum class Fit : uint8_t {
  Whole,         // all 25 rows
  AllButOneRow,  // 24 of them
  TooSmall,
};
// How a terminal of `rows` x `cols` shows the screen; a terminal that does not say its size is
// taken to be big enough.
Fit FitFor(bool sizeKnown, int rows, int cols);

// The message a terminal too small shows: lines of at most `cols` columns, at most `rows` of them.
std::string TooSmallMessage(int rows, int cols);

// The 24 rows an 80 x 24 terminal shows, following the program's writing from frame to frame.
class RowWindow {
 public:
  static constexpr int kShown = kRows - 1;

  // The first of the PC's rows (0-based) the terminal shows: 0 or 1.
  int Top() const { return top_; }
  // Looks at the screen about to be shown (all 25 rows) and moves the view where the cursor or what
  // changed since the last call demands it; true when it moved.
  bool Follow(const uint16_t* cells, const Cursor& cursor);
  // The next call decides afresh, as for a first frame.
  void Reset() { known_ = false; }
  // The cursor as the terminal shows it: its row counted from Top(), hidden outside the view.
  Cursor Shown(const Cursor& cursor) const;

 private:
  std::array<uint16_t, kCells> last_{};
  bool known_ = false;
  int top_ = 0;
};

}  // namespace platform
