#include "platform/terminal/render.h"

#include <algorithm>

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
  valid_ = false;
  pos_ = -1;
  fg_ = bg_ = -1;
  cursorShown_ = cursorBlock_ = -1;
}

bool ScreenRenderer::ColorsMatch(Look l) const {
  return LookBg(l) == bg_ && (LookFg(l) == kAnyFg || LookFg(l) == fg_);
}

void ScreenRenderer::MoveTo(int target, std::string& out) {
  if (pos_ == target) return;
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

  if (pos_ >= 0) {
    const int prow = pos_ / kCols, pcol = pos_ % kCols;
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
      if (dr == 0 && valid_) {
        std::string rewrite;
        bool ok = true;
        for (int i = pos_; i < target && ok; ++i) {
          ok = ColorsMatch(shadow_[static_cast<size_t>(i)]);
          if (ok) AppendGlyph(rewrite, LookChar(shadow_[static_cast<size_t>(i)]));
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
  pos_ = target;
}

void ScreenRenderer::SetColors(int fg, int bg, std::string& out) {
  const bool needFg = fg != kAnyFg && fg != fg_;
  const bool needBg = bg != bg_;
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
        if (fg_ < 0 || (fg >= 8) != (fg_ >= 8)) param(fg >= 8 ? 1 : 22);
        if (fg_ < 0 || (fg & 7) != (fg_ & 7)) param(30 + kAnsi[fg & 7]);
        break;
    }
    fg_ = fg;
  }
  if (needBg) {
    if (mode_ == ColorMode::TrueColor)
      rgb(48, bg);
    else
      param(40 + kAnsi[bg]);
    bg_ = bg;
  }
  out.push_back('m');
}

void ScreenRenderer::Render(const uint16_t* cells, const CursorView& cursor, bool blinkHidden,
                            std::string& out) {
  std::array<Look, kCells> looks;
  int changed = 0;
  for (int i = 0; i < kCells; ++i) {
    looks[static_cast<size_t>(i)] = LookOf(cells[i], blinkHidden);
    if (!valid_ || looks[static_cast<size_t>(i)] != shadow_[static_cast<size_t>(i)]) ++changed;
  }
  const bool cursorChanged =
      cursorShown_ != (cursor.visible ? 1 : 0) ||
      (cursor.visible && (cursorBlock_ != (cursor.block ? 1 : 0) || pos_ != cursor.row * kCols + cursor.col));
  if (changed == 0 && !cursorChanged) return;

  std::string body;
  if (!valid_) body += "\x1b[0m";
  if (changed > kHideCursorCells && cursorShown_ != 0 && !sync_) {
    body += "\x1b[?25l";
    cursorShown_ = 0;
  }
  for (int i = 0; i < kCells; ++i) {
    const Look l = looks[static_cast<size_t>(i)];
    if (valid_ && l == shadow_[static_cast<size_t>(i)]) continue;
    MoveTo(i, body);
    SetColors(LookFg(l), LookBg(l), body);
    AppendGlyph(body, LookChar(l));
    shadow_[static_cast<size_t>(i)] = l;
    // After the last column the terminal may or may not have moved on; ask nothing of it.
    pos_ = (i % kCols == kCols - 1) ? -1 : i + 1;
  }
  valid_ = true;

  if (cursor.visible) {
    MoveTo(cursor.row * kCols + cursor.col, body);
    if (cursorBlock_ != (cursor.block ? 1 : 0)) {
      // The PC's cursor blinks: blinking underline and block (the console's own codes on Linux,
      // where half a cell is what the insert shape covers).
      if (linuxCursor_)
        body += cursor.block ? "\x1b[?4c" : "\x1b[?2c";
      else
        body += cursor.block ? "\x1b[1 q" : "\x1b[3 q";
      cursorBlock_ = cursor.block ? 1 : 0;
    }
    if (cursorShown_ != 1) {
      body += "\x1b[?25h";
      cursorShown_ = 1;
    }
  } else if (cursorShown_ != 0) {
    body += "\x1b[?25l";
    cursorShown_ = 0;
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
