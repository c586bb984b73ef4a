// Which part of the PC's screen a terminal of a given size shows.
//
// A terminal of 80 x 25 or more shows the whole screen. One of 80 x 24 (the default of most
// terminal windows, and of a 25-row tmux with its status line) shows 24 of the 25 rows: those that
// hold the cursor and what the program has just written, which leaves out row 1 or row 25 (both
// shade bands but when row 25 holds the function-key line). A smaller one, down to
// kMinPanColumns x kMinPanRows, shows as much of the screen as fits above a line that says which
// part that is, the part following the cursor and what was just written both down and across
// (`PanWindow`). Anything smaller shows a message instead.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "faces/terminal/render.h"

namespace faces {

enum class Fit : uint8_t {
  Whole,         // all 25 rows
  AllButOneRow,  // 24 of them
  Panned,        // a part of the screen and a line saying which
  TooSmall,
};
// The smallest terminal the screen is shown in at all: a prompt and what is typed after it, and
// the line that says which part is shown.
constexpr int kMinPanColumns = 32;
constexpr int kMinPanRows = 4;
// How a terminal of `rows` x `cols` shows the screen; a terminal that does not say its size is
// taken to be big enough.
Fit FitFor(bool sizeKnown, int rows, int cols);

// The message a terminal too small shows: lines of at most `cols` columns, at most `rows` of them.
std::string TooSmallMessage(int rows, int cols);

// The 24 rows an 80 x 24 terminal shows, following the program's writing from frame to frame.
class RowWindow {
 public:
  static constexpr int kShown = pc::kRows - 1;

  // The first of the PC's rows (0-based) the terminal shows: 0 or 1.
  int Top() const { return top_; }
  // Looks at the screen about to be shown (all 25 rows) and moves the view where the cursor or what
  // changed since the last call demands it; true when it moved.
  bool Follow(const uint16_t* cells, const pc::Cursor& cursor);
  // The next call decides afresh, as for a first frame.
  void Reset() { known_ = false; }
  // The cursor as the terminal shows it: its row counted from Top(), hidden outside the view.
  pc::Cursor Shown(const pc::Cursor& cursor) const;

 private:
  std::array<uint16_t, pc::kCells> last_{};
  bool known_ = false;
  int top_ = 0;
};

// The part of the screen a terminal smaller than 80 x 24 shows: `Rows()` x `Columns()` cells of
// it, moved along with the program's writing from frame to frame, and below them a line (in the
// PC's black on light grey) saying which rows and columns of the screen these are, with an arrow
// on each side where more is out of view.
class PanWindow {
 public:
  // A terminal of `rows` x `cols` (at least kMinPanRows x kMinPanColumns). Decides afresh.
  void SetSize(int rows, int cols);
  int Rows() const { return rows_; }     // the screen's rows shown, the line below them apart
  int Columns() const { return cols_; }  // the screen's columns shown
  int Top() const { return top_; }
  int Left() const { return left_; }

  // Looks at the screen about to be shown and moves the view where the cursor (first) and what
  // changed since the last call (as much of it as fits beside the cursor) demand it.
  void Follow(const uint16_t* cells, const pc::Cursor& cursor);
  void Reset() { known_ = false; }
  // Fills `view` with the (Rows() + 1) x Columns() cells the terminal shows: the part of `cells`
  // in view, then the line that says which it is.
  void Compose(const uint16_t* cells, uint16_t* view) const;
  // The cursor as the terminal shows it, hidden outside the view.
  pc::Cursor Shown(const pc::Cursor& cursor) const;

  // The line's text (code-page characters) for a view of `rows` x `cols` from (top, left), at most
  // `width` long: the longest of its forms that fits.
  static std::string StatusText(int top, int left, int rows, int cols, int width);

 private:
  std::array<uint16_t, pc::kCells> last_{};
  bool known_ = false;
  int rows_ = pc::kRows, cols_ = pc::kColumns;
  int top_ = 0, left_ = 0;
};

}  // namespace faces
