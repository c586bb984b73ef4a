#include "faces/page/screen_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "pc/cp437.h"

namespace faces::page {

namespace {

// Characters that draw rather than say something: the shading blocks and the line-drawing set.
bool Draws(uint8_t code) {
  return code >= 0xB0 && code <= 0xDF;
}

uint8_t CodeOf(uint16_t cell) {
  return static_cast<uint8_t>(cell);
}

// The glyphs of cells [from, to) of one row (of the blinking ones alone), frames as blanks, runs of
// blanks as one, the ends trimmed.
std::string PieceText(const std::array<uint16_t, pc::kCells>& cells, int row, int from, int to,
                      bool onlyBlinking) {
  std::string text;
  bool blank = false;
  for (int col = from; col < to; ++col) {
    const uint16_t cell = cells[static_cast<size_t>(row * pc::kColumns + col)];
    if (onlyBlinking && !(cell & 0x8000)) {
      blank = !text.empty();
      continue;
    }
    const uint8_t code = CodeOf(cell);
    if (code == 0 || code == ' ' || Draws(code)) {
      blank = !text.empty();
      continue;
    }
    if (blank) text += ' ';
    blank = false;
    text += pc::Cp437Glyph(code);
  }
  return text;
}

// The cells [from, to) of one row as they stand, trailing blanks dropped.
std::string AnswerText(const std::array<uint16_t, pc::kCells>& cells, int row, int from, int to) {
  std::string text;
  size_t end = 0;
  for (int col = from; col < to; ++col) {
    const uint8_t code = CodeOf(cells[static_cast<size_t>(row * pc::kColumns + col)]);
    const bool blank = code == 0 || code == ' ' || Draws(code);
    text += blank ? std::string_view(" ") : pc::Cp437Glyph(code);
    if (!blank) end = text.size();
  }
  text.resize(end);
  return text;
}

// A piece of a row: cells between frames (or the row's ends).
struct Piece {
  int row, from, to;
};

template <typename Visit>
void ForEachPiece(const std::array<uint16_t, pc::kCells>& cells, Visit visit) {
  for (int row = 0; row < pc::kRows; ++row) {
    int from = 0;
    for (int col = 0; col <= pc::kColumns; ++col) {
      if (col < pc::kColumns && !Draws(CodeOf(cells[static_cast<size_t>(row * pc::kColumns + col)])))
        continue;
      if (col > from) visit(Piece{row, from, col});
      from = col + 1;
    }
  }
}

}  // namespace

std::string RowsText(const std::array<uint16_t, pc::kCells>& cells) {
  std::string text;
  for (int row = 0; row < pc::kRows; ++row) {
    std::string line;
    for (int col = 0; col < pc::kColumns; ++col) {
      const uint8_t code = CodeOf(cells[static_cast<size_t>(row * pc::kColumns + col)]);
      line += code == 0 || Draws(code) ? std::string_view(" ") : pc::Cp437Glyph(code);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    if (row + 1 < pc::kRows) text += '\n';
  }
  return text;
}

std::string Announcer::Settle(const pc::Snapshot& view, bool answered) {
  const int cursorRow = view.cursor.visible ? view.cursor.row : -1;
  const int cursorCol = view.cursor.visible ? view.cursor.col : -1;
  if (first_) std::copy(view.cells.begin(), view.cells.end(), background_.begin());
  // The cells left of both the old and the new cursor place hold the question; right of it the
  // user edits the answer.
  const int editFrom = std::min(lastCol_ < 0 ? pc::kColumns : lastCol_, cursorCol);
  const auto differs = [&](const std::array<uint16_t, pc::kCells>& then, const Piece& p) {
    for (int col = p.from; col < p.to; ++col) {
      const auto i = static_cast<size_t>(p.row * pc::kColumns + col);
      if (view.cells[i] != then[i] && (&then == &background_ || view.cells[i] != background_[i])) return true;
    }
    return false;
  };
  const auto asked = [&](const Piece& p) {
    if (cursorRow != lastRow_) return true;
    for (int col = p.from; col < std::min(p.to, editFrom); ++col) {
      const auto i = static_cast<size_t>(p.row * pc::kColumns + col);
      if (view.cells[i] != last_[i]) return true;
    }
    return false;
  };
  // The piece that holds the cursor, and whether the question in it is new.
  bool askedAgain = false;
  ForEachPiece(view.cells, [&](const Piece& p) {
    if (p.row == cursorRow && cursorCol >= p.from && cursorCol <= p.to) askedAgain = answered && !asked(p);
  });
  std::vector<std::string> lines;
  answer_.clear();
  if (cursorRow != answerRow_) answerRow_ = answerFrom_ = -1;
  ForEachPiece(view.cells, [&](const Piece& p) {
    const bool atCursor = p.row == cursorRow && cursorCol >= p.from && cursorCol <= p.to;
    const bool news = atCursor ? asked(p) : !first_ && differs(askedAgain ? background_ : last_, p);
    if (atCursor) {
      // A question asked now: its answer begins at the cursor.
      if (news || answerFrom_ < 0) {
        answerRow_ = cursorRow;
        answerFrom_ = cursorCol;
      }
      answer_ = AnswerText(view.cells, p.row, std::max(p.from, answerFrom_), p.to);
    }
    if (!news) return;
    std::string text = PieceText(view.cells, p.row, p.from, p.to, false);
    if (text.empty()) return;
    const std::string blinking = PieceText(view.cells, p.row, p.from, p.to, true);
    if (!blinking.empty()) text += " (blinking: " + blinking + ")";
    lines.push_back(std::move(text));
  });
  std::copy(view.cells.begin(), view.cells.end(), last_.begin());
  lastRow_ = cursorRow;
  lastCol_ = cursorCol;
  first_ = false;
  std::string news;
  for (const std::string& line : lines) news += (news.empty() ? "" : "\n") + line;
  return news;
}

}  // namespace faces::page
