#include "platform/terminal/render.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/pc/palette.h"

namespace platform {

namespace {

// PC colour number -> ANSI colour number (the PC counts blue as 1, ANSI counts red as 1).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A frame larger than this goes out inside synchronized output where the terminal has it; smaller
// ones are a single short write that no terminal shows half done, and the wrapper would cost more
// than the frame.
constexpr size_t kSyncThreshold = 128;
// A frame that changes more cells than this hides a visible cursor while it draws, so the cursor
// is not seen running across the screen on terminals without synchronized output.
constexpr int kHideCursorCells = 8;

constexpr bool IsBlank(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

void AppendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out.push_back(buf[--len]);
}

void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out.push_back(final);
}

void AppendGlyph(std::string& out, uint8_t ch) {
  if (IsBlank(ch)) {
    out.push_back(' ');
  } else {
    out += Cp437Glyph(ch);
  }
}

}  // namespace

TerminalFeatures FeaturesForTerm(const char* term) {
  const std::string_view name = term ? term : "";
  if (name.starts_with("xterm")) return {.erase = true, .repeat = true};
  if (name == "linux" || name.starts_with("linux-")) return {.erase = true, .repeat = false};
  return {};
}

CursorView CursorFromBios(uint8_t col, uint8_t row, uint8_t endLine, uint8_t startLine) {
  CursorView v;
  const bool off = (startLine & 0x20) != 0 || (startLine & 0x1F) > (endLine & 0x1F);
  if (off || col >= ScreenRenderer::kCols || row >= ScreenRenderer::kRows) return v;
  v.visible = true;
  v.row = row;
  v.col = col;
  v.block = (endLine & 0x1F) - (startLine & 0x1F) >= 2;
  return v;
}

bool ScreenRenderer::AnyBlink(const uint16_t* cells) {
  for (int i = 0; i < kCells; ++i) {
    if ((cells[i] & 0x8000) && !IsBlank(static_cast<uint8_t>(cells[i]))) return true;
  }
  return false;
}

ScreenRenderer::Look ScreenRenderer::LookOf(uint16_t cell, bool blinkHidden) {
  uint8_t ch = static_cast<uint8_t>(cell);
  const uint8_t attr = static_cast<uint8_t>(cell >> 8);
  int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  if ((attr & 0x80) && blinkHidden) ch = ' ';
  if (IsBlank(ch)) {
    ch = ' ';
    fg = kAnyFg;
  }
  return static_cast<Look>(ch | fg << 8 | bg << 13);
}

void ScreenRenderer::Invalidate() {
  shown_.valid = false;
  shown_.pos = -1;
  shown_.fg = shown_.bg = -1;
  shown_.cursorShown = shown_.cursorBlock = -1;
}

bool ScreenRenderer::ColorsMatch(Look l) const {
  return LookBg(l) == shown_.bg && (LookFg(l) == kAnyFg || LookFg(l) == shown_.fg);
}

void ScreenRenderer::MoveTo(int target, std::string& out) {
  if (shown_.pos == target) return;
  const int row = target / kCols, col = target % kCols;

  // Absolute position: always possible.
  std::string best = "\x1b[";
  if (row > 0 || col > 0) {
    if (row > 0) AppendNumber(best, row + 1);
    if (col > 0) {
      best.push_back(';');
      AppendNumber(best, col + 1);
    }
  }
  best.push_back('H');

  if (shown_.pos >= 0) {
    const int prow = shown_.pos / kCols, pcol = shown_.pos % kCols;
    const int dr = row - prow;
    std::string vertical;
    if (dr > 0 && dr <= 3)
      vertical.assign(static_cast<size_t>(dr), '\n');
    else if (dr > 0)
      AppendCsi(vertical, dr, 'B');
    else if (dr < 0)
      AppendCsi(vertical, -dr, 'A');

    std::string horizontal;
    const int dc = col - pcol;
    if (col == 0 && dc != 0) {
      horizontal = "\r";
    } else if (dc > 0) {
      AppendCsi(horizontal, dc, 'C');
      // On the same row, rewriting the few cells in between is often shorter than a move.
      if (dr == 0 && shown_.valid) {
        std::string rewrite;
        bool ok = true;
        for (int i = shown_.pos; i < target && ok; ++i) {
          ok = ColorsMatch(shown_.shadow[static_cast<size_t>(i)]);
          if (ok) AppendGlyph(rewrite, LookChar(shown_.shadow[static_cast<size_t>(i)]));
        }
        if (ok && rewrite.size() < horizontal.size()) horizontal = rewrite;
      }
    } else if (dc < 0) {
      if (-dc <= 3)
        horizontal.assign(static_cast<size_t>(-dc), '\b');
      else
        AppendCsi(horizontal, -dc, 'D');
    }
    if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
  }
  out += best;
  shown_.pos = target;
}

void ScreenRenderer::SetColors(int fg, int bg, std::string& out) {
  const bool needFg = fg != kAnyFg && fg != shown_.fg;
  const bool needBg = bg != shown_.bg;
  if (!needFg && !needBg) return;
  out += "\x1b[";
  bool first = true;
  auto param = [&](auto&&... parts) {
    if (!first) out.push_back(';');
    first = false;
    (AppendNumber(out, parts), ...);
  };
  auto rgb = [&](int base, int colour) {
    if (!first) out.push_back(';');
    first = false;
    AppendNumber(out, base);
    out += ";2";
    for (uint8_t c : kVgaPalette[colour]) {
      out.push_back(';');
      AppendNumber(out, c);
    }
  };
  if (needFg) {
    switch (mode_) {
      case ColorMode::TrueColor:
        rgb(38, fg);
        break;
      case ColorMode::Ansi16:
        param(fg < 8 ? 30 + kAnsi[fg] : 90 + kAnsi[fg - 8]);
        break;
      case ColorMode::LinuxConsole:
        // The console shows bold as the bright colour; intensity and colour are separate switches.
        if (shown_.fg < 0 || (fg >= 8) != (shown_.fg >= 8)) param(fg >= 8 ? 1 : 22);
        if (shown_.fg < 0 || (fg & 7) != (shown_.fg & 7)) param(30 + kAnsi[fg & 7]);
        break;
    }
    shown_.fg = fg;
  }
  if (needBg) {
    if (mode_ == ColorMode::TrueColor)
      rgb(48, bg);
    else
      param(40 + kAnsi[bg]);
    shown_.bg = bg;
  }
  out.push_back('m');
}

size_t ScreenRenderer::PlainCost(const Looks& looks, int from, int to) const {
  size_t cost = 0;
  bool gap = false;
  for (int i = from; i < to; ++i) {
    const Look l = looks[static_cast<size_t>(i)];
    if (shown_.valid && l == shown_.shadow[static_cast<size_t>(i)]) {
      gap = true;
      continue;
    }
    if (gap) cost += 3;
    gap = false;
    cost += IsBlank(LookChar(l)) ? 1 : Cp437Glyph(LookChar(l)).size();
  }
  return cost;
}

void ScreenRenderer::DrawCells(const Looks& looks, int clearWith, DrawOrder order, std::string& out) {
  Looks& shadow = shown_.shadow;
  if (clearWith >= 0) {
    // The whole screen in one blank look, erased from the top left: some terminals keep what an
    // erase of the whole display (CSI 2 J) takes away in their scrollback.
    const Look blank = static_cast<Look>(clearWith);
    MoveTo(0, out);
    SetColors(kAnyFg, LookBg(blank), out);
    out += "\x1b[J";
    shadow.fill(blank);
    shown_.valid = true;
  }

  // How far each cell's blank look runs on (for the erases), and how many cells from each on change.
  std::array<int16_t, kCells + 1> blankTo;
  std::array<int16_t, kCells + 1> changedFrom;
  blankTo[kCells] = kCells;
  changedFrom[kCells] = 0;
  for (int i = kCells - 1; i >= 0; --i) {
    const auto at = static_cast<size_t>(i);
    const bool changed = !shown_.valid || looks[at] != shadow[at];
    changedFrom[at] = static_cast<int16_t>(changedFrom[at + 1] + (changed ? 1 : 0));
    if (!IsBlankLook(looks[at]))
      blankTo[at] = static_cast<int16_t>(i);
    else
      blankTo[at] =
          static_cast<int16_t>(i + 1 < kCells && looks[at + 1] == looks[at] ? blankTo[at + 1] : i + 1);
  }
  auto changedIn = [&](int from, int to) {
    return changedFrom[static_cast<size_t>(from)] - changedFrom[static_cast<size_t>(to)];
  };
  // An erase costs three bytes after the move and colour that the first cell needs anyway; the cells
  // it stands for would cost at least one each.
  constexpr int kEraseCells = 3;

  // Draws cell i, and with it whatever an erase or a repeat takes along; gives the last cell done, or
  // kCells when everything from i on is done.
  auto draw = [&](int i) {
    const auto at = static_cast<size_t>(i);
    const Look l = looks[at];
    const int rowEnd = (i / kCols + 1) * kCols;

    if (features_.erase && IsBlankLook(l)) {
      const int to = blankTo[at];
      if (to == kCells && changedIn(i, kCells) >= kEraseCells) {
        // Blank to the end of the screen.
        MoveTo(i, out);
        SetColors(kAnyFg, LookBg(l), out);
        out += "\x1b[J";
        std::fill(shadow.begin() + i, shadow.end(), l);
        return kCells;
      }
      if (to >= rowEnd && changedIn(i, rowEnd) >= kEraseCells) {
        MoveTo(i, out);
        SetColors(kAnyFg, LookBg(l), out);
        out += "\x1b[K";
        std::fill(shadow.begin() + i, shadow.begin() + rowEnd, l);
        return rowEnd - 1;
      }
    }

    MoveTo(i, out);
    SetColors(LookFg(l), LookBg(l), out);
    AppendGlyph(out, LookChar(l));
    shadow[at] = l;
    int last = i;

    // Only a glyph of one byte is repeated: tmux, answering to xterm's name, ignores a repeat that
    // follows any other.
    if (features_.repeat && (IsBlank(LookChar(l)) || Cp437Glyph(LookChar(l)).size() == 1)) {
      // The same look further on in this row, up to the last of those cells that changed: one repeat
      // writes them all, the unchanged ones in between again, where that is shorter.
      int j = i + 1, upTo = i;
      while (j < rowEnd && looks[static_cast<size_t>(j)] == l) {
        if (!shown_.valid || shadow[static_cast<size_t>(j)] != l) upTo = j;
        ++j;
      }
      const int count = upTo - i;
      if (count > 0) {
        std::string repeat;
        AppendCsi(repeat, count, 'b');
        if (repeat.size() < PlainCost(looks, i + 1, upTo + 1)) {
          out += repeat;
          std::fill(shadow.begin() + i + 1, shadow.begin() + upTo + 1, l);
          last = upTo;
        }
      }
    }
    // After the last column the terminal may or may not have moved on; ask nothing of it.
    shown_.pos = (last % kCols == kCols - 1) ? -1 : last + 1;
    return last;
  };

  if (order == DrawOrder::Screen) {
    for (int i = 0; i < kCells; ++i) {
      if (shown_.valid && looks[static_cast<size_t>(i)] == shadow[static_cast<size_t>(i)]) continue;
      i = draw(i);
    }
  } else {
    // All the cells of one colour pair, then those of the next: a colour is set once, not at every
    // change of colour along the rows, for the price of the longer moves. Blanks come after the
    // glyphs on the same background, whose colours they can take as they are.
    std::vector<int16_t> cellsInOrder;
    for (int i = 0; i < kCells; ++i)
      if (!shown_.valid || looks[static_cast<size_t>(i)] != shadow[static_cast<size_t>(i)])
        cellsInOrder.push_back(static_cast<int16_t>(i));
    // By background alone the cells of one background go in screen order, their foregrounds as
    // they come.
    const unsigned shift = order == DrawOrder::ByBackground ? 13 : 8;
    std::stable_sort(cellsInOrder.begin(), cellsInOrder.end(), [&](int16_t x, int16_t y) {
      return looks[static_cast<size_t>(x)] >> shift < looks[static_cast<size_t>(y)] >> shift;
    });
    for (const int16_t i : cellsInOrder) {
      if (shown_.valid && looks[static_cast<size_t>(i)] == shadow[static_cast<size_t>(i)]) continue;
      draw(i);  // an erase to the end leaves the cells before it to their own colours' turn
    }
  }
  shown_.valid = true;
}

void ScreenRenderer::Render(const uint16_t* cells, const CursorView& cursor, bool blinkHidden,
                            std::string& out) {
  Looks looks;
  int changed = 0;
  for (int i = 0; i < kCells; ++i) {
    looks[static_cast<size_t>(i)] = LookOf(cells[i], blinkHidden);
    if (!shown_.valid || looks[static_cast<size_t>(i)] != shown_.shadow[static_cast<size_t>(i)]) ++changed;
  }
  const bool cursorChanged = shown_.cursorShown != (cursor.visible ? 1 : 0) ||
                             (cursor.visible && (shown_.cursorBlock != (cursor.block ? 1 : 0) ||
                                                 shown_.pos != cursor.row * kCols + cursor.col));
  if (changed == 0 && !cursorChanged) return;

  std::string body;
  if (!shown_.valid) body += "\x1b[0m";
  if (changed > kHideCursorCells && shown_.cursorShown != 0 && !sync_) {
    body += "\x1b[?25l";
    shown_.cursorShown = 0;
  }

  // A frame that changes much of the screen may be cheaper as a clear in its commonest blank look
  // and then only the cells that differ from it: both are drawn and the shorter is sent.
  int clearWith = -1;
  if (features_.erase && changed > kCells / 4) {
    std::array<int, 8> blanks{};
    for (const Look l : looks)
      if (IsBlankLook(l)) ++blanks[static_cast<size_t>(LookBg(l))];
    const auto most = std::max_element(blanks.begin(), blanks.end());
    if (*most > kCells / 4) clearWith = static_cast<int>(' ' | kAnyFg << 8 | (most - blanks.begin()) << 13);
  }
  // Drawn in screen order and, for larger frames, colour by colour and background by background,
  // each with and without the clear: the shortest goes out.
  const Shown before = shown_;
  std::string best;
  Shown afterBest;
  for (const int clear : {-1, clearWith}) {
    if (clear < 0 && best.size()) break;
    for (const DrawOrder order : {DrawOrder::Screen, DrawOrder::ByColour, DrawOrder::ByBackground}) {
      if (order != DrawOrder::Screen && changed <= kHideCursorCells) continue;
      shown_ = before;
      std::string candidate = body;
      DrawCells(looks, clear, order, candidate);
      if (best.empty() || candidate.size() < best.size()) {
        best = std::move(candidate);
        afterBest = shown_;
      }
    }
  }
  shown_ = afterBest;
  body = std::move(best);

  if (cursor.visible) {
    MoveTo(cursor.row * kCols + cursor.col, body);
    if (shown_.cursorBlock != (cursor.block ? 1 : 0)) {
      // The PC's cursor blinks: blinking underline and block (the console's own codes on Linux,
      // where half a cell is what the insert shape covers).
      if (linuxCursor_)
        body += cursor.block ? "\x1b[?4c" : "\x1b[?2c";
      else
        body += cursor.block ? "\x1b[1 q" : "\x1b[3 q";
      shown_.cursorBlock = cursor.block ? 1 : 0;
    }
    if (shown_.cursorShown != 1) {
      body += "\x1b[?25h";
      shown_.cursorShown = 1;
    }
  } else if (shown_.cursorShown != 0) {
    body += "\x1b[?25l";
    shown_.cursorShown = 0;
  }

  if (sync_ && body.size() > kSyncThreshold) {
    out += "\x1b[?2026h";
    out += body;
    out += "\x1b[?2026l";
  } else {
    out += body;
  }
}

}  // namespace platform
