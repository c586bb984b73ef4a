// The PC's screen as text, for people who read it with a screen reader.
//
// The page shows the screen as pixels; beside them it keeps the 25 rows as text to read, and a log
// of what is news. News is decided at the moments the program waits for a key with no deadline:
// then the screen stands still, so the steps of an opening window and the blink never count. What
// changed since the last such moment is news, read out in the pieces that the window frames cut
// the rows into, except
//   - what a window that went away gives back (the screen as it first stood),
//   - the user's own editing of the answer at the cursor (the reader echoes typed keys itself),
// and a question is news when the cursor moved to another row or the text before it changed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace platform::web {

inline constexpr int kTextCols = 80, kTextRows = 25;
inline constexpr int kTextCells = kTextCols * kTextRows;

// The screen as the reader is given it: the cells (character | attribute << 8) row by row, and
// the cursor (0-based) when it shows.
struct ScreenView {
  std::span<const uint16_t, kTextCells> cells;
  int cursorRow = 0, cursorCol = 0;
  bool cursorShown = false;
};

// The 25 rows as text, one line each: frames and shading as blanks, trailing blanks dropped.
std::string RowsText(std::span<const uint16_t, kTextCells> cells);

class Announcer {
 public:
  // What is news on the screen the program now waits on: one line per piece, top to bottom, the
  // text of blinking cells named after them; empty when nothing is news.
  std::string Settle(const ScreenView& view);

 private:
  bool first_ = true;
  std::array<uint16_t, kTextCells> last_{};        // the screen at the last moment of news
  std::array<uint16_t, kTextCells> background_{};  // the screen as it first stood
  int lastRow_ = -1, lastCol_ = -1;                // the cursor then; -1 when hidden
};

}  // namespace platform::web
