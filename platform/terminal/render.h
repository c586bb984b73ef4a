// Turns the PC's text page into terminal output.
//
// The renderer keeps a shadow copy of what the terminal shows and, for each frame, sends only the
// cells that differ from it: the cursor is moved by the shortest sequence that gets it there, only
// the colour parameters that change are sent, and the hardware cursor is shown, shaped and placed
// only when it changed. Where the terminal has them, blank stretches to the end of a row or of the
// screen are erased and runs of one glyph repeated, whenever that is shorter than the cells. It
// produces bytes and never touches a terminal itself, so that every frame can be checked byte for
// byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// How the terminal shows colours.
enum class ColorMode : uint8_t {
  TrueColor,     // the exact VGA palette as 24-bit colours
  Ansi16,        // the 16 ANSI colours, 90-97 for the bright foregrounds
  LinuxConsole,  // 8 colours plus bold for the bright foregrounds
};

// What the terminal can do beyond moving the cursor and writing glyphs.
struct TerminalFeatures {
  // Erase in line and erase in display (CSI K, CSI J), the erased cells taking the background colour
  // in effect (back-colour erase); the cursor stays where it is.
  bool erase = false;
  // Repeat the glyph just written (CSI n b), used for glyphs of one byte.
  bool repeat = false;
};

// What the terminal the TERM name names is known to do. xterm and the many terminals that answer to
// its name erase in the background colour and repeat; the Linux console erases in it but does not
// repeat. Anything else (tmux and screen under their own names among them, whose descriptions do not
// promise the background colour) gets neither.
TerminalFeatures FeaturesForTerm(const char* term);

// The hardware cursor as the front end shows it (0-based row and column).
struct CursorView {
  bool visible = false;
  int row = 0;
  int col = 0;
  bool block = false;  // false: underline (overtype), true: block (insert)

  bool operator==(const CursorView&) const = default;
};

// The cursor the BIOS data area describes: position bytes (column, row) and shape bytes (end line,
// start line). Start line bit 5, or a start below the end, switches it off as on the VGA; one or two
// scan lines are an underline, more a block.
CursorView CursorFromBios(uint8_t col, uint8_t row, uint8_t endLine, uint8_t startLine);

class ScreenRenderer {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kCells = kRows * kCols;

  explicit ScreenRenderer(ColorMode mode = ColorMode::Ansi16, bool linuxCursor = false)
      : mode_(mode), linuxCursor_(linuxCursor) {}

  // Appends to `out` what brings the terminal from the shadow to `cells` (character | attribute << 8)
  // and `cursor`. `blinkHidden` is the off phase of the blink: blinking characters show as blanks.
  void Render(const uint16_t* cells, const CursorView& cursor, bool blinkHidden, std::string& out);

  // The terminal's contents, colours and cursor are unknown (after a clear, a resize or a resume):
  // the next frame sends everything.
  void Invalidate();

  // Terminals that declare synchronized output get large frames wrapped in it.
  void SetSyncOutput(bool on) { sync_ = on; }
  void SetFeatures(const TerminalFeatures& features) { features_ = features; }

  // True when a cell on screen has the blink bit on a visible character.
  static bool AnyBlink(const uint16_t* cells);

 private:
  // What a cell looks like: character, foreground (kAnyFg for blanks) and background.
  using Look = uint16_t;
  static constexpr int kAnyFg = 16;
  static Look LookOf(uint16_t cell, bool blinkHidden);
  static uint8_t LookChar(Look l) { return static_cast<uint8_t>(l & 0xFF); }
  static int LookFg(Look l) { return (l >> 8) & 0x1F; }
  static int LookBg(Look l) { return (l >> 13) & 0x7; }

  static bool IsBlankLook(Look l) { return LookChar(l) == ' '; }
  using Looks = std::array<Look, kCells>;

  void MoveTo(int target, std::string& out);
  void SetColors(int fg, int bg, std::string& out);
  bool ColorsMatch(Look l) const;
  enum class DrawOrder : uint8_t {
    Screen,        // row by row
    ByColour,      // the cells of one colour pair, in screen order, then those of the next
    ByBackground,  // the same for each background
  };
  // Sends the cells of `looks` that differ from the shadow in `order`; `clearWith` >= 0 first
  // erases the whole screen in that blank look's background.
  void DrawCells(const Looks& looks, int clearWith, DrawOrder order, std::string& out);
  // Bytes the changed cells of looks[from, to) would cost written one by one, roughly: their glyphs
  // and a move over each gap of unchanged cells.
  size_t PlainCost(const Looks& looks, int from, int to) const;

  // What the terminal shows and what it is set to: the renderer's picture of it.
  struct Shown {
    bool valid = false;  // shadow holds what the terminal shows
    Looks shadow{};
    int pos = -1;          // cell the terminal cursor stands on; -1 = unknown
    int fg = -1, bg = -1;  // colours in effect on the terminal; -1 = unknown
    int cursorShown = -1;  // -1 unknown, 0 hidden, 1 shown
    int cursorBlock = -1;  // -1 unknown, 0 underline, 1 block
  };

  ColorMode mode_;
  bool linuxCursor_;
  bool sync_ = false;
  TerminalFeatures features_{};
  Shown shown_;
};

}  // namespace platform
