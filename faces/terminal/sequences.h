// The escape-sequence writer: what the terminal is set to, and the shortest bytes that change it.
//
// It keeps the terminal's cursor position, colours, character set and cursor state as far as they
// are known, and appends the sequences that bring them where the frame planner wants them: a cursor
// move by the shortest of an absolute, a relative and a rewriting move, only the colour parameters
// that change, a glyph in the form the terminal shows. It decides nothing about which cells to send.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/text_mode.h"

namespace faces {

// How the terminal shows colours.
enum class ColorMode : uint8_t {
  TrueColor,  // the exact VGA palette as 24-bit colours
  Ansi16,     // the 16 ANSI colours, 90-97 for the bright foregrounds
  Ansi8,      // 8 colours plus bold for the bright foregrounds (the Linux console, rxvt)
  // No colours (vt100, vt220, xterm-mono, or NO_COLOR): the attributes shown as a monochrome PC
  // display shows them. A coloured background is reverse video, a bright foreground bold, blue
  // on black underlined; black on black shows nothing.
  Mono,
};

// How the terminal is told the cursor's shape.
enum class CursorShapes : uint8_t {
  None,          // it is not: the terminal's own shape stays
  Decscusr,      // CSI n SP q (xterm and the many that follow it)
  LinuxConsole,  // the console's CSI ? n c
};

// How the code page's glyphs reach the terminal.
enum class GlyphSet : uint8_t {
  Utf8,         // every glyph as its Unicode character
  LineDrawing,  // frames, shades and blocks through the DEC line-drawing set, the rest as ASCII
  Ascii,        // the nearest ASCII for everything
};

// The DEC line-drawing set as the terminal's terminfo entry gives it.
struct LineDrawing {
  std::string on;   // smacs: switch to the line-drawing set
  std::string off;  // rmacs: back to the normal set
  // acsc: for each VT100 line-drawing character, the byte this terminal shows it with, 0 = none.
  std::array<char, 128> map{};
};

// What the terminal can do beyond moving the cursor and writing glyphs.
struct TerminalFeatures {
  // Erase in line and erase in display (CSI K, CSI J), the erased cells taking the background colour
  // in effect (back-colour erase); the cursor stays where it is.
  bool erase = false;
  // Repeat the glyph just written (CSI n b), used for glyphs of one byte.
  bool repeat = false;
  CursorShapes cursorShapes = CursorShapes::Decscusr;
  GlyphSet glyphs = GlyphSet::Utf8;
  LineDrawing lineDrawing;
};

class SequenceWriter {
 public:
  static constexpr int kUnknown = -1;

  explicit SequenceWriter(ColorMode mode = ColorMode::Ansi16) : mode_(mode) {}
  void SetFeatures(const TerminalFeatures& features);
  const TerminalFeatures& Features() const { return features_; }

  // Everything the terminal is set to is unknown (after a clear, a resize or a resume).
  void Forget() { state_ = State{}; }
  // What the terminal is set to, to try a frame and go back.
  struct State {
    int pos = kUnknown;
    int fg = kUnknown, bg = kUnknown;
    int lineDrawingOn = kUnknown;  // the character set in effect: 1 line drawing, 0 normal
    int cursorShown = kUnknown;
    int cursorBlock = kUnknown;
  };
  const State& Saved() const { return state_; }
  void Restore(const State& state) { state_ = state; }

  // How many columns a row of cells has (the cells are counted in rows of that many).
  void SetColumns(int cols) { cols_ = cols; }

  // The cell the terminal cursor stands on, kUnknown when not known.
  int Pos() const { return state_.pos; }
  void SetPos(int cell) { state_.pos = cell; }
  // Moves the cursor to `target`. `rewrite`, when not null, is what rewriting the cells between
  // the cursor and a target further on in the same row would cost: used where shorter.
  void MoveTo(int target, const std::string* rewrite, std::string& out);

  // Colours: kAnyFg for a cell whose foreground does not show (a blank).
  static constexpr int kAnyFg = 16;
  void SetColors(int fg, int bg, std::string& out);
  bool ColorsMatch(int fg, int bg) const;
  // Whether cells of background `bg` can be erased (the terminal has the erases and shows the
  // erased cells as that background: in monochrome only the plain one, as reverse video is no
  // background an erase takes).
  bool ErasesIn(int bg) const { return features_.erase && (mode_ != ColorMode::Mono || bg == 0); }
  // In monochrome, whether a cell in these colours shows its character at all.
  bool Shows(int fg, int bg) const { return mode_ != ColorMode::Mono || bg != 0 || (fg & 7) != 0; }

  // Writes the glyph of code-page character `ch` (blanks as a space), switching the character set
  // where needed. Where the cursor then stands is the caller's to say (`SetPos`).
  void Glyph(uint8_t ch, std::string& out);
  // The bytes a glyph costs, without any switch of character set.
  size_t GlyphCost(uint8_t ch) const;
  // Whether `ch` can be written with no switch of character set first.
  bool GlyphInSetNow(uint8_t ch) const;
  // The glyph's bytes alone (for a rewriting move; only where GlyphInSetNow).
  void AppendGlyphBytes(uint8_t ch, std::string& out) const;

  // Erases to the end of the line (K) or of the screen (J) in the background in effect.
  void Erase(char final, std::string& out);
  // Repeats the glyph just written `count` more times.
  static void AppendRepeat(int count, std::string& out);

  // The hardware cursor: its shape and whether it shows; kUnknown until set.
  void SetCursorShape(bool block, std::string& out);
  void ShowCursor(bool shown, std::string& out);

 private:
  void SetMono(int fg, int bg, std::string& out);

  ColorMode mode_;
  int cols_ = pc::kColumns;
  TerminalFeatures features_{};
  State state_;
};

// Appends CSI, the number (left out when it is 1) and the final byte.
void AppendCsi(std::string& out, int n, char final);
void AppendNumber(std::string& out, int n);

}  // namespace faces
