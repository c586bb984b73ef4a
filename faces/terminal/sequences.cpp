#include "faces/terminal/sequences.h"

#include "faces/terminal/charset.h"
#include "pc/cp437.h"
#include "pc/palette.h"

namespace faces {

namespace {

// PC colour number -> ANSI colour number (the PC counts blue as 1, ANSI counts red as 1).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr bool IsBlank(uint8_t ch) {
  return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

// The monochrome attributes, as bits of the state's foreground.
constexpr int kBold = 1, kUnderline = 2, kReverse = 4;

// What a monochrome display makes of a colour pair; for a blank (kAnyFg) bold does not show and
// is left as it is (`kBold` in `dontCare`).
int MonoBits(int fg, int bg, int& dontCare) {
  dontCare = 0;
  int bits = bg != 0 ? kReverse : 0;
  if (fg == SequenceWriter::kAnyFg) {
    dontCare = kBold;
    return bits;
  }
  if (fg >= 8) bits |= kBold;
  if (bg == 0 && (fg & 7) == 1) bits |= kUnderline;
  return bits;
}

}  // namespace

void AppendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out.push_back(buf[--len]);
}

namespace {

// The parameters of one SGR sequence as they are written: numbers with ';' between them.
class SgrParams {
 public:
  explicit SgrParams(std::string& out) : out_(out) {}
  void operator()(int n) {
    if (!first_) out_.push_back(';');
    first_ = false;
    AppendNumber(out_, n);
  }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace

void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out.push_back(final);
}

void SequenceWriter::SetFeatures(const TerminalFeatures& features) {
  // A terminal that takes the shapes only now (it said so) has not been told the shape yet.
  if (features.cursorShapes != features_.cursorShapes) state_.cursorBlock = kUnknown;
  features_ = features;
  state_.lineDrawingOn = kUnknown;
}

void SequenceWriter::MoveTo(int target, const std::string* rewrite, std::string& out) {
  if (state_.pos == target) return;
  const int row = target / cols_, col = target % cols_;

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

  if (state_.pos >= 0) {
    const int prow = state_.pos / cols_, pcol = state_.pos % cols_;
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
      if (dr == 0 && rewrite && rewrite->size() < horizontal.size()) horizontal = *rewrite;
    } else if (dc < 0) {
      if (-dc <= 3)
        horizontal.assign(static_cast<size_t>(-dc), '\b');
      else
        AppendCsi(horizontal, -dc, 'D');
    }
    if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
  }
  out += best;
  state_.pos = target;
}

bool SequenceWriter::ColorsMatch(int fg, int bg) const {
  if (mode_ == ColorMode::Mono) {
    int dontCare = 0;
    const int want = MonoBits(fg, bg, dontCare);
    return state_.fg >= 0 && ((state_.fg ^ want) & ~dontCare) == 0;
  }
  return bg == state_.bg && (fg == kAnyFg || fg == state_.fg);
}

void SequenceWriter::SetMono(int fg, int bg, std::string& out) {
  int dontCare = 0;
  int want = MonoBits(fg, bg, dontCare);
  const int now = state_.fg;
  if (now >= 0) want = (want & ~dontCare) | (now & dontCare);
  state_.bg = bg;
  if (now == want) return;
  out += "\x1b[";
  SgrParams param(out);
  if (now < 0) param(0);
  struct Attr {
    int bit, on, off;
  };
  for (const Attr a : {Attr{kBold, 1, 22}, Attr{kUnderline, 4, 24}, Attr{kReverse, 7, 27}}) {
    const bool on = (want & a.bit) != 0;
    if (now < 0 ? on : on != ((now & a.bit) != 0)) param(on ? a.on : a.off);
  }
  out.push_back('m');
  state_.fg = want;
}

void SequenceWriter::SetColors(int fg, int bg, std::string& out) {
  if (mode_ == ColorMode::Mono) {
    SetMono(fg, bg, out);
    return;
  }
  const bool needFg = fg != kAnyFg && fg != state_.fg;
  const bool needBg = bg != state_.bg;
  if (!needFg && !needBg) return;
  out += "\x1b[";
  SgrParams param(out);
  auto rgb = [&](int base, int colour) {
    param(base);
    out += ";2";
    for (uint8_t c : pc::kVgaPalette[colour]) {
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
      case ColorMode::Ansi8:
        // Bold shows as the bright colour; intensity and colour are separate switches.
        if (state_.fg < 0 || (fg >= 8) != (state_.fg >= 8)) param(fg >= 8 ? 1 : 22);
        if (state_.fg < 0 || (fg & 7) != (state_.fg & 7)) param(30 + kAnsi[fg & 7]);
        break;
      case ColorMode::Mono:
        break;
    }
    state_.fg = fg;
  }
  if (needBg) {
    if (mode_ == ColorMode::TrueColor)
      rgb(48, bg);
    else
      param(40 + kAnsi[bg]);
    state_.bg = bg;
  }
  out.push_back('m');
}

bool SequenceWriter::GlyphInSetNow(uint8_t ch) const {
  if (features_.glyphs != GlyphSet::LineDrawing) return true;
  if (IsBlank(ch)) return true;  // a space in either set
  return state_.lineDrawingOn == (NarrowGlyphFor(ch, features_.lineDrawing).lineDrawing ? 1 : 0);
}

void SequenceWriter::AppendGlyphBytes(uint8_t ch, std::string& out) const {
  if (IsBlank(ch)) {
    // A blank is a blank in either set (the line-drawing set leaves the space alone).
    out.push_back(' ');
    return;
  }
  switch (features_.glyphs) {
    case GlyphSet::Utf8:
      out += pc::Cp437Glyph(ch);
      break;
    case GlyphSet::LineDrawing:
      out.push_back(NarrowGlyphFor(ch, features_.lineDrawing).byte);
      break;
    case GlyphSet::Ascii:
      out.push_back(AsciiFor(ch));
      break;
  }
}

size_t SequenceWriter::GlyphCost(uint8_t ch) const {
  if (IsBlank(ch) || features_.glyphs != GlyphSet::Utf8) return 1;
  return pc::Cp437Glyph(ch).size();
}

void SequenceWriter::Glyph(uint8_t ch, std::string& out) {
  if (features_.glyphs == GlyphSet::LineDrawing && !IsBlank(ch)) {
    const int want = NarrowGlyphFor(ch, features_.lineDrawing).lineDrawing ? 1 : 0;
    if (state_.lineDrawingOn != want) {
      out += want ? features_.lineDrawing.on : features_.lineDrawing.off;
      state_.lineDrawingOn = want;
    }
  }
  AppendGlyphBytes(ch, out);
}

void SequenceWriter::Erase(char final, std::string& out) {
  out += "\x1b[";
  out.push_back(final);
}

void SequenceWriter::AppendRepeat(int count, std::string& out) {
  AppendCsi(out, count, 'b');
}

void SequenceWriter::SetCursorShape(bool block, std::string& out) {
  if (state_.cursorBlock == (block ? 1 : 0)) return;
  // The PC's cursor blinks: blinking underline and block (the console's own codes on Linux,
  // where half a cell is what the insert shape covers).
  switch (features_.cursorShapes) {
    case CursorShapes::Decscusr:
      out += block ? "\x1b[1 q" : "\x1b[3 q";
      break;
    case CursorShapes::LinuxConsole:
      out += block ? "\x1b[?4c" : "\x1b[?2c";
      break;
    case CursorShapes::None:
      break;
  }
  state_.cursorBlock = block ? 1 : 0;
}

void SequenceWriter::ShowCursor(bool shown, std::string& out) {
  if (state_.cursorShown == (shown ? 1 : 0)) return;
  out += shown ? "\x1b[?25h" : "\x1b[?25l";
  state_.cursorShown = shown ? 1 : 0;
}

}  // namespace faces
