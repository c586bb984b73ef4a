#include "faces/terminal/render.h"

#include <algorithm>
#include <vector>

namespace faces {

namespace {

// A frame larger than this goes out inside synchronized output where the terminal has it; smaller
// ones are a single short write that no terminal shows half done, and the wrapper would cost more
// than the frame.
constexpr size_t kSyncThreshold = 128;
// A frame that changes more cells than this hides a visible cursor while it draws, so the cursor
// is not seen running across the screen on terminals without synchronized output.
constexpr int kHideCursorCells = 8;
// An erase costs three bytes after the move and colour that the first cell needs anyway; the cells
// it stands for would cost at least one each.
constexpr int kEraseCells = 3;

constexpr bool IsBlank(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

}  // namespace

bool ScreenRenderer::AnyBlink(const uint16_t* cells) {
  for (int i = 0; i < pc::kCells; ++i) {
    if ((cells[i] & 0x8000) && !IsBlank(static_cast<uint8_t>(cells[i]))) return true;
  }
  return false;
}

ScreenRenderer::Look ScreenRenderer::LookOf(uint16_t cell, bool blinkHidden) const {
  uint8_t ch = static_cast<uint8_t>(cell);
  const uint8_t attr = static_cast<uint8_t>(cell >> 8);
  int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  if ((attr & 0x80) && blinkHidden) ch = ' ';
  if (IsBlank(ch) || !writer_.Shows(fg, bg)) {
    ch = ' ';
    fg = kAnyFg;
  }
  return static_cast<Look>(ch | fg << 8 | bg << 13);
}

void ScreenRenderer::Invalidate() {
  shown_.valid = false;
  writer_.Forget();
}

void ScreenRenderer::SetRows(int rows) {
  rows_ = std::clamp(rows, 1, pc::kRows);
  Invalidate();
}

void ScreenRenderer::SetColumns(int cols) {
  cols_ = std::clamp(cols, 1, pc::kColumns);
  writer_.SetColumns(cols_);
  Invalidate();
}

void ScreenRenderer::MoveTo(int target, std::string& out) {
  // On the same row, rewriting the cells in between may be shorter than a move; it is possible
  // where they are known, in the colours set and the character set in effect.
  const int pos = writer_.Pos();
  std::string rewrite;
  bool ok = shown_.valid && pos >= 0 && target > pos && target / cols_ == pos / cols_;
  for (int i = pos; ok && i < target; ++i) {
    const Look l = shown_.shadow[static_cast<size_t>(i)];
    ok = writer_.ColorsMatch(LookFg(l), LookBg(l)) && writer_.GlyphInSetNow(LookChar(l));
    if (ok) writer_.AppendGlyphBytes(LookChar(l), rewrite);
  }
  writer_.MoveTo(target, ok ? &rewrite : nullptr, out);
}

size_t ScreenRenderer::PlainCost(const Looks& looks, int from, int to) const {
  size_t cost = 0;
  bool gap = false;
  for (int i = from; i < to; ++i) {
    if (!Changed(looks, i)) {
      gap = true;
      continue;
    }
    if (gap) cost += 3;
    gap = false;
    cost += writer_.GlyphCost(LookChar(looks[static_cast<size_t>(i)]));
  }
  return cost;
}

void ScreenRenderer::PreparePlan(Plan& plan) const {
  const Looks& looks = plan.looks;
  const int cells = plan.cells;
  plan.blankTo[static_cast<size_t>(cells)] = static_cast<int16_t>(cells);
  plan.changedFrom[static_cast<size_t>(cells)] = 0;
  for (int i = cells - 1; i >= 0; --i) {
    const auto at = static_cast<size_t>(i);
    plan.changedFrom[at] = static_cast<int16_t>(plan.changedFrom[at + 1] + (Changed(looks, i) ? 1 : 0));
    if (!IsBlankLook(looks[at]))
      plan.blankTo[at] = static_cast<int16_t>(i);
    else
      plan.blankTo[at] =
          static_cast<int16_t>(i + 1 < cells && looks[at + 1] == looks[at] ? plan.blankTo[at + 1] : i + 1);
  }
}

bool ScreenRenderer::TryErase(const Plan& plan, int i, std::string& out, int& last) {
  const auto at = static_cast<size_t>(i);
  const Look l = plan.looks[at];
  if (!IsBlankLook(l) || !writer_.ErasesIn(LookBg(l))) return false;
  const int rowEnd = (i / cols_ + 1) * cols_;
  const int to = plan.blankTo[at];
  int end = 0;
  char final = 0;
  if (to == plan.cells && plan.ChangedIn(i, plan.cells) >= kEraseCells) {
    end = plan.cells;  // blank to the end of the screen
    final = 'J';
  } else if (to >= rowEnd && plan.ChangedIn(i, rowEnd) >= kEraseCells) {
    end = rowEnd;
    final = 'K';
  } else {
    return false;
  }
  MoveTo(i, out);
  writer_.SetColors(kAnyFg, LookBg(l), out);
  writer_.Erase(final, out);
  std::fill(shown_.shadow.begin() + i, shown_.shadow.begin() + end, l);
  last = end - 1;
  return true;
}

int ScreenRenderer::TryRepeat(const Plan& plan, int i, std::string& out) {
  const Look l = plan.looks[static_cast<size_t>(i)];
  // Only a glyph of one byte is repeated: tmux, answering to xterm's name, ignores a repeat that
  // follows any other.
  if (!writer_.Features().repeat || writer_.GlyphCost(LookChar(l)) != 1) return i;
  // The same look further on in this row, up to the last of those cells that changed: one repeat
  // writes them all, the unchanged ones in between again, where that is shorter.
  const int rowEnd = (i / cols_ + 1) * cols_;
  int j = i + 1, upTo = i;
  while (j < rowEnd && plan.looks[static_cast<size_t>(j)] == l) {
    if (Changed(plan.looks, j)) upTo = j;
    ++j;
  }
  const int count = upTo - i;
  if (count == 0) return i;
  std::string repeat;
  SequenceWriter::AppendRepeat(count, repeat);
  if (repeat.size() >= PlainCost(plan.looks, i + 1, upTo + 1)) return i;
  out += repeat;
  std::fill(shown_.shadow.begin() + i + 1, shown_.shadow.begin() + upTo + 1, l);
  return upTo;
}

int ScreenRenderer::DrawCell(const Plan& plan, int i, std::string& out) {
  int last = i;
  if (TryErase(plan, i, out, last)) {
    writer_.SetPos(i);  // the cursor stays where the erase began
    return last == plan.cells - 1 ? plan.cells : last;
  }
  const Look l = plan.looks[static_cast<size_t>(i)];
  MoveTo(i, out);
  writer_.SetColors(LookFg(l), LookBg(l), out);
  writer_.Glyph(LookChar(l), out);
  shown_.shadow[static_cast<size_t>(i)] = l;
  last = TryRepeat(plan, i, out);
  // After the last column the terminal may or may not have moved on; ask nothing of it.
  writer_.SetPos((last % cols_ == cols_ - 1) ? SequenceWriter::kUnknown : last + 1);
  return last;
}

void ScreenRenderer::DrawCells(Plan& plan, int clearWith, DrawOrder order, std::string& out) {
  if (clearWith >= 0) {
    // The whole screen in one blank look, erased from the top left: some terminals keep what an
    // erase of the whole display (CSI 2 J) takes away in their scrollback.
    const Look blank = static_cast<Look>(clearWith);
    MoveTo(0, out);
    writer_.SetColors(kAnyFg, LookBg(blank), out);
    writer_.Erase('J', out);
    shown_.shadow.fill(blank);
    shown_.valid = true;
  }
  PreparePlan(plan);
  if (order == DrawOrder::Screen) {
    for (int i = 0; i < plan.cells; ++i)
      if (Changed(plan.looks, i)) i = DrawCell(plan, i, out);
  } else {
    // All the cells of one colour pair, then those of the next: a colour is set once, not at every
    // change of colour along the rows, for the price of the longer moves. Blanks come after the
    // glyphs on the same background, whose colours they can take as they are. By background alone
    // the cells of one background go in screen order, their foregrounds as they come.
    std::vector<int16_t> cellsInOrder;
    for (int i = 0; i < plan.cells; ++i)
      if (Changed(plan.looks, i)) cellsInOrder.push_back(static_cast<int16_t>(i));
    const unsigned shift = order == DrawOrder::ByBackground ? 13 : 8;
    std::stable_sort(cellsInOrder.begin(), cellsInOrder.end(), [&](int16_t x, int16_t y) {
      return plan.looks[static_cast<size_t>(x)] >> shift < plan.looks[static_cast<size_t>(y)] >> shift;
    });
    // An erase to the end leaves the cells before it to their own colours' turn.
    for (const int16_t i : cellsInOrder)
      if (Changed(plan.looks, i)) DrawCell(plan, i, out);
  }
  shown_.valid = true;
}

int ScreenRenderer::CountChanged(const Looks& looks) const {
  int changed = 0;
  for (int i = 0; i < rows_ * cols_; ++i) changed += Changed(looks, i) ? 1 : 0;
  return changed;
}

int ScreenRenderer::ClearCandidate(const Looks& looks, int changed) const {
  // A frame that changes much of the screen may be cheaper as a clear in its commonest blank look
  // and then only the cells that differ from it.
  const int cells = rows_ * cols_;
  if (!writer_.Features().erase || changed <= cells / 4) return -1;
  std::array<int, 8> blanks{};
  for (int i = 0; i < cells; ++i)
    if (IsBlankLook(looks[static_cast<size_t>(i)]) && writer_.ErasesIn(LookBg(looks[static_cast<size_t>(i)])))
      ++blanks[static_cast<size_t>(LookBg(looks[static_cast<size_t>(i)]))];
  const auto most = std::max_element(blanks.begin(), blanks.end());
  if (*most <= cells / 4) return -1;
  return static_cast<int>(' ' | kAnyFg << 8 | (most - blanks.begin()) << 13);
}

void ScreenRenderer::PlaceCursor(const pc::Cursor& cursor, std::string& out) {
  if (!cursor.visible) {
    writer_.ShowCursor(false, out);
    return;
  }
  MoveTo(cursor.row * cols_ + cursor.col, out);
  writer_.SetCursorShape(cursor.block, out);
  writer_.ShowCursor(true, out);
}

void ScreenRenderer::Render(const uint16_t* cells, const pc::Cursor& cursor, bool blinkHidden,
                            std::string& out) {
  Looks looks{};
  for (int i = 0; i < rows_ * cols_; ++i) looks[static_cast<size_t>(i)] = LookOf(cells[i], blinkHidden);
  const int changed = CountChanged(looks);
  const SequenceWriter::State& now = writer_.Saved();
  const bool cursorChanged = now.cursorShown != (cursor.visible ? 1 : 0) ||
                             (cursor.visible && (now.cursorBlock != (cursor.block ? 1 : 0) ||
                                                 now.pos != cursor.row * cols_ + cursor.col));
  if (changed == 0 && !cursorChanged) return;

  std::string body;
  if (!shown_.valid) body += "\x1b[0m";
  if (changed > kHideCursorCells && !sync_) writer_.ShowCursor(false, body);

  // Drawn in screen order and, for larger frames, colour by colour and background by background,
  // each with and without a clear: the shortest goes out.
  const int clearWith = ClearCandidate(looks, changed);
  const Shown before = Save();
  std::string best;
  Shown afterBest;
  Plan plan{looks, rows_ * cols_, {}, {}};
  for (const int clear : {-1, clearWith}) {
    if (clear < 0 && !best.empty()) break;
    for (const DrawOrder order : {DrawOrder::Screen, DrawOrder::ByColour, DrawOrder::ByBackground}) {
      if (order != DrawOrder::Screen && changed <= kHideCursorCells) continue;
      Restore(before);
      std::string candidate = body;
      DrawCells(plan, clear, order, candidate);
      if (best.empty() || candidate.size() < best.size()) {
        best = std::move(candidate);
        afterBest = Save();
      }
    }
  }
  Restore(afterBest);
  body = std::move(best);
  PlaceCursor(cursor, body);

  if (sync_ && body.size() > kSyncThreshold) {
    out += "\x1b[?2026h";
    out += body;
    out += "\x1b[?2026l";
  } else {
    out += body;
  }
}

}  // namespace faces
