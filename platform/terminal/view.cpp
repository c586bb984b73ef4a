/*
 * Fits the 25-row screen to the terminal and, where only 24 rows fit, picks the outer row to leave
 * out. FitFor chooses the mode from the size, and TooSmallMessage wraps the notice shown instead
 * of the screen. RowWindow carries state between frames: Follow compares the new cells with its
 * copy of the last ones and sets the top row, and Shown shifts the cursor by it, so Follow comes
 * first in each frame.
 */
#include "platform/terminal/view.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr int kLastRow = kRows - 1;

// Splits `text` into lines of at most `width` columns at blanks.
std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string word = text.substr(i, j - i);
    i = j + 1;
    // A word too long for a line is cut: at width 4, "terminal" gives "term" and "inal". A width
    // below 1 would never shorten it.
    while (static_cast<int>(word.size()) > width) {
      if (!line.empty()) lines.push_back(std::move(line)), line.clear();
      lines.push_back(word.substr(0, static_cast<size_t>(width)));
      word.erase(0, static_cast<size_t>(width));
    }
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line.push_back(' ');
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool RowDiffers(const uint16_t* a, const uint16_t* b, int row) {
  return !std::equal(a + row * kColumns, a + (row + 1) * kColumns, b + row * kColumns);
}

// A row of one cell repeated (a shade band, a blank row): nothing is lost where it is left out.
bool Uniform(const uint16_t* cells, int row) {
  const uint16_t* r = cells + row * kColumns;
  return std::all_of(r, r + kColumns, [&](uint16_t c) { return c == r[0]; });
}

}  // namespace

Fit FitFor(bool sizeKnown, int rows, int cols) {
  if (!sizeKnown) return Fit::Whole;
  if (cols < kColumns || rows < RowWindow::kShown) return Fit::TooSmall;
  return rows < kRows ? Fit::AllButOneRow : Fit::Whole;
}

std::string TooSmallMessage(int rows, int cols) {
  const std::string text = "Tivrolan needs a terminal of at least " + std::to_string(kColumns) + " x " +
                           std::to_string(RowWindow::kShown) + " characters; this one is " +
                           std::to_string(cols) + " x " + std::to_string(rows) + ". Press Ctrl+C to leave.";
  const std::vector<std::string> lines = Wrap(text, std::max(cols, 1));
  std::string out;
  for (size_t i = 0; i < lines.size() && static_cast<int>(i) < rows; ++i) {
    // Breaks go between lines only, since one after the last could scroll a full terminal.
    if (i) out += "\r\n";
    out += lines[i];
  }
  return out;
}

bool RowWindow::Follow(const uint16_t* cells, const Cursor& cursor) {
  const int before = top_;
  const bool cursorFirst = cursor.visible && cursor.row == 0;
  const bool cursorLast = cursor.visible && cursor.row == kLastRow;
  const bool firstChanged = !known_ || RowDiffers(cells, last_.data(), 0);
  const bool lastChanged = !known_ || RowDiffers(cells, last_.data(), kLastRow);
  // A visible cursor on an outer row outranks changed cells. With the cursor elsewhere, the one
  // outer row that changed decides; if neither did, `top_` stays.
  if (cursorFirst != cursorLast) {
    top_ = cursorLast ? 1 : 0;
  } else if (firstChanged != lastChanged) {
    top_ = lastChanged ? 1 : 0;
  } else if (firstChanged) {
    // Both new: the one that is a band of one cell is left out, row 25 where both are.
    const bool firstUniform = Uniform(cells, 0), lastUniform = Uniform(cells, kLastRow);
    if (firstUniform != lastUniform)
      top_ = firstUniform ? 1 : 0;
    else if (!known_)
      top_ = 0;
  }
  std::copy(cells, cells + kCells, last_.begin());
  // A first frame is not reported as a move, even where `top_` differs from before Reset.
  const bool moved = known_ && top_ != before;
  known_ = true;
  return moved;
}

Cursor RowWindow::Shown(const Cursor& cursor) const {
  Cursor v = cursor;
  // With top 1, a cursor on row 0 becomes -1 and is hidden; with top 0, row 24 is.
  v.row -= top_;
  if (v.row < 0 || v.row >= kShown) v.visible = false;
  return v;
}

}  // namespace platform
