// What the terminal machine shows, apart from the system calls that show it.
//
// `ScreenOutput` owns the renderer and decides each frame: the blink phase, the 24 rows an
// 80 x 24 terminal shows, the part a smaller one shows, the message a tiny one gets, and what is written
// again on standard error once the terminal is given back (what the last screen said that the user must still
// read, and a word about a terminal without a terminfo entry). It produces bytes; the machine sends them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "faces/terminal/capabilities.h"
#include "faces/terminal/render.h"
#include "faces/terminal/view.h"
#include "pc/machine.h"
#include "pc/vga_timing.h"

namespace faces {

class ScreenOutput {
 public:
  ScreenOutput() = default;
  ScreenOutput(const TerminalCaps& caps, const char* term);
  const TerminalCaps& Caps() const { return caps_; }
  // The terminal itself said that it decodes UTF-8 (where the locale said it did not).
  void UseUtf8();
  // The terminal said that it does not decode UTF-8 (where the locale said it did): the glyphs of
  // `narrow` (the same terminal's capabilities without UTF-8) from the next frame on, all drawn again.
  void UseNarrowGlyphs(const TerminalCaps& narrow);
  // The terminal said its cursor's style (see `TerminalCaps::LearnCursorStyle`); the next frame
  // sets the cursor's shape where it is new.
  void LearnCursorStyle(int style);

  // The terminal has synchronized output (or not): frames are wrapped in it.
  void SetSyncOutput(bool on) { renderer_.SetSyncOutput(on); }

  // The terminal is `rows` x `cols` (`known` false: it did not say): clears it and, when it is
  // too small, writes the message instead of the screen. Returns how it shows the screen.
  Fit Resize(bool known, int rows, int cols, std::string& out);
  bool ScreenShown() const { return fit_ != Fit::TooSmall; }
  // The 1-based terminal row of the picture's last line.
  int FinalRow() const { return finalRow_; }

  // Appends the frame that shows `screen` at PIT clock `now` (nothing when the terminal already
  // shows it). `ending`: the last frame of the run, whatever blinks in its visible phase.
  void Frame(const pc::Snapshot& screen, uint64_t now, bool ending, std::string& out);
  // Something on screen blinks: the machine wakes for the blink.
  bool Blinking() const { return blinking_ && ScreenShown(); }
  // Bit-7 text blinks on the VGA's frames, as the card blinks it (the terminal's own cursor
  // blinks as the terminal has it).
  static bool BlinkOffPhase(uint64_t now) { return !pc::BlinkShownAt(now, pc::kTextBlinkFrames); }
  // The clock of the next change of blink phase after `now`.
  static uint64_t NextBlinkChange(uint64_t now) { return pc::NextBlinkTurn(now, pc::kTextBlinkFrames); }

  // A character the program wrote through DOS's direct console output (an error report, the
  // break report), kept to be written again after the run.
  void NoteConsoleOutput(uint8_t ch);
  // What goes to standard error once the terminal is given back: the report lines where the
  // screen they were on is gone with the alternate screen, and the note on a terminal without a
  // terminfo entry. Each line ends in "\n".
  std::string Farewell() const;

 private:
  TerminalCaps caps_;
  std::string term_;
  ScreenRenderer renderer_;
  RowWindow window_;
  PanWindow pan_;
  std::array<uint16_t, pc::kCells> view_{};  // what a panned view shows, its line included
  Fit fit_ = Fit::Whole;
  int finalRow_ = pc::kRows;

  pc::Snapshot last_{};
  bool presented_ = false;
  bool blinking_ = false;
  bool lastHidden_ = false;

  std::deque<std::string> report_{1};  // lines of direct console output, the last one open
};

}  // namespace faces
