#include "faces/terminal/view.h"

#include <algorithm>
#include <vector>

namespace faces {

namespace {

constexpr int kLastRow = pc::kRows - 1;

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
  return !std::equal(a + row * pc::kColumns, a + (row + 1) * pc::kColumns, b + row * pc::kColumns);
}

// A row of one cell repeated (a shade band, a blank row): nothing is lost where it is left out.
bool Uniform(const uint16_t* cells, int row) {
  const uint16_t* r = cells + row * pc::kColumns;
  return std::all_of(r, r + pc::kColumns, [&](uint16_t c) { return c == r[0]; });
}

}  // namespace

Fit FitFor(bool sizeKnown, int rows, int cols) {
  if (!sizeKnown) return Fit::Whole;
  if (cols < kMinPanColumns || rows < kMinPanRows) return Fit::TooSmall;
  if (cols < pc::kColumns || rows < RowWindow::kShown) return Fit::Panned;
  return rows < pc::kRows ? Fit::AllButOneRow : Fit::Whole;
}

std::string TooSmallMessage(int rows, int cols) {
  const std::string text = "Tivrolan needs a terminal of at least " + std::to_string(kMinPanColumns) + " x " +
                           std::to_string(kMinPanRows) + "; this one is " + std::to_string(cols) + " x " +
                           std::to_string(rows) + ". Press Ctrl+C to leave.";
  const std::vector<std::string> lines = Wrap(text, std::max(cols, 1));
  std::string out;
  for (size_t i = 0; i < lines.size() && static_cast<int>(i) < rows; ++i) {
    if (i) out += "\r\n";
    out += lines[i];
  }
  return out;
}

bool RowWindow::Follow(const uint16_t* cells, const pc::Cursor& cursor) {
  const int before = top_;
  const bool cursorFirst = cursor.visible && cursor.row == 0;
  const bool cursorLast = cursor.visible && cursor.row == kLastRow;
  const bool firstChanged = !known_ || RowDiffers(cells, last_.data(), 0);
  const bool lastChanged = !known_ || RowDiffers(cells, last_.data(), kLastRow);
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
  std::copy(cells, cells + pc::kCells, last_.begin());
  const bool moved = known_ && top_ != before;
  known_ = true;
  return moved;
}

pc::Cursor RowWindow::Shown(const pc::Cursor& cursor) const {
  pc::Cursor v = cursor;
  v.row -= top_;
  if (v.row < 0 || v.row >= kShown) v.visible = false;
  return v;
}

}  // namespace faces

namespace faces {

namespace {

// Where a view of `n` cells of `total` starts: where it was (`at`) unless the cursor (`cursor`,
// -1 when hidden) or the stretch that changed ([from, to], from > to when nothing did) is out of
// it. The cursor always comes into view, and with it as much of the change as fits, from its
// cursor's side.
int Place(int at, int n, int total, int cursor, int from, int to) {
  auto within = [&](int lo, int hi) { return std::clamp(at, hi - n + 1, lo); };
  const bool changed = from <= to;
  int start = at;
  if (cursor >= 0) {
    const int lo = changed ? std::min(from, cursor) : cursor;
    const int hi = changed ? std::max(to, cursor) : cursor;
    if (hi - lo < n)
      start = within(lo, hi);
    else if (from > cursor)
      start = cursor;  // the change below or right of the cursor: as much of it as fits
    else if (to < cursor)
      start = cursor - n + 1;
    else
      start = within(cursor, cursor);
  } else if (changed) {
    start = to - from < n ? within(from, to) : from;
  }
  return std::clamp(start, 0, total - n);
}

}  // namespace

void PanWindow::SetSize(int rows, int cols) {
  // The line below makes it one row more than it shows, and the terminal's picture has 25 at most.
  rows_ = std::clamp(rows - 1, 1, pc::kRows - 1);
  cols_ = std::clamp(cols, 1, pc::kColumns);
  top_ = std::clamp(top_, 0, pc::kRows - rows_);
  left_ = std::clamp(left_, 0, pc::kColumns - cols_);
  known_ = false;
}

void PanWindow::Follow(const uint16_t* cells, const pc::Cursor& cursor) {
  // What changed: its rows, the bands of one cell left out where anything else changed, and the
  // columns of those rows that changed.
  int rowFrom = pc::kRows, rowTo = -1, colFrom = pc::kColumns, colTo = -1;
  for (const bool bands : {false, true}) {
    for (int r = 0; r < pc::kRows; ++r) {
      if (known_ && !RowDiffers(cells, last_.data(), r)) continue;
      if (!bands && Uniform(cells, r)) continue;
      rowFrom = std::min(rowFrom, r);
      rowTo = std::max(rowTo, r);
      for (int c = 0; c < pc::kColumns; ++c) {
        const int i = r * pc::kColumns + c;
        if (known_ && cells[i] == last_[static_cast<size_t>(i)]) continue;
        colFrom = std::min(colFrom, c);
        colTo = std::max(colTo, c);
      }
    }
    if (rowTo >= 0) break;
  }
  const bool seen = cursor.visible;
  top_ = Place(top_, rows_, pc::kRows, seen ? cursor.row : -1, rowFrom, rowTo);
  left_ = Place(left_, cols_, pc::kColumns, seen ? cursor.col : -1, colFrom, colTo);
  std::copy(cells, cells + pc::kCells, last_.begin());
  known_ = true;
}

void PanWindow::Compose(const uint16_t* cells, uint16_t* view) const {
  for (int r = 0; r < rows_; ++r)
    std::copy_n(cells + (top_ + r) * pc::kColumns + left_, cols_, view + r * cols_);
  const std::string text = StatusText(top_, left_, rows_, cols_, cols_);
  uint16_t* line = view + rows_ * cols_;
  for (int c = 0; c < cols_; ++c) {
    const auto ch =
        static_cast<uint8_t>(c < static_cast<int>(text.size()) ? text[static_cast<size_t>(c)] : ' ');
    line[c] = static_cast<uint16_t>(ch | 0x70 << 8);
  }
}

pc::Cursor PanWindow::Shown(const pc::Cursor& cursor) const {
  pc::Cursor v = cursor;
  v.row -= top_;
  v.col -= left_;
  if (v.row < 0 || v.row >= rows_ || v.col < 0 || v.col >= cols_) v.visible = false;
  return v;
}

std::string PanWindow::StatusText(int top, int left, int rows, int cols, int width) {
  // The code page's arrows: up, down, left, right.
  std::string arrows;
  if (top > 0) arrows += '\x18';
  if (top + rows < pc::kRows) arrows += '\x19';
  if (left > 0) arrows += '\x1B';
  if (left + cols < pc::kColumns) arrows += '\x1A';
  auto span = [](int from, int n) { return std::to_string(from + 1) + "-" + std::to_string(from + n); };
  // Columns are named only where some are out of view.
  const std::string r = span(top, rows);
  const bool narrow = cols < pc::kColumns;
  const std::string shown = "Rows " + r + (narrow ? ", columns " + span(left, cols) : "");
  const std::string brief = "Rows " + r + (narrow ? ", cols " + span(left, cols) : "");
  const std::string tiny = "R" + r + (narrow ? " C" + span(left, cols) : "");
  const std::string forms[] = {
      " " + arrows + " " + shown + " of the PC's 80 x 25 screen; the rest is out of view",
      " " + arrows + " " + shown + " of the PC's 80 x 25 screen",
      " " + arrows + " " + shown + " of 80 x 25",
      " " + arrows + " " + brief + " of 80x25",
      arrows + " " + tiny + " of 80x25",
  };
  for (const std::string& f : forms)
    if (static_cast<int>(f.size()) <= width) return f;
  return forms[std::size(forms) - 1].substr(0, static_cast<size_t>(std::max(width, 0)));
}

}  // namespace faces
