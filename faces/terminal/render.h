// The frame planner: turns the PC's text page into terminal output.
//
// The renderer keeps a shadow copy of what the terminal shows and, for each frame, sends only the
// cells that differ from it, in the order that costs the fewest bytes: row by row, or colour by
// colour so that each colour is set once. Where the terminal has them, blank stretches to the end
// of a row or of the screen are erased and runs of one glyph repeated, whenever that is shorter
// than the cells; a frame that changes much of the screen may go out as a clear and the cells that
// differ from it. The bytes themselves come from the `SequenceWriter`. It produces bytes and never
// touches a terminal itself, so that every frame can be checked byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "faces/terminal/sequences.h"

namespace faces {

class ScreenRenderer {
 public:
  explicit ScreenRenderer(ColorMode mode = ColorMode::Ansi16) : writer_(mode) {}

  // Appends to `out` what brings the terminal from the shadow to `cells` (character | attribute << 8,
  // Rows() rows of Columns() cells) and `cursor`. `blinkHidden` is the off phase of the blink: blinking
  // characters show as blanks.
  void Render(const uint16_t* cells, const pc::Cursor& cursor, bool blinkHidden, std::string& out);

  // The terminal's contents, colours and cursor are unknown (after a clear, a resize or a resume):
  // the next frame sends everything.
  void Invalidate();

  // How many rows the terminal shows (all 25, or 24 of them); the next frame sends everything.
  void SetRows(int rows);
  int Rows() const { return rows_; }
  // How many columns: all 80, or fewer for a narrow terminal's view; the cells given to `Render`
  // are then rows of that many. The next frame sends everything.
  void SetColumns(int cols);
  int Columns() const { return cols_; }

  // Terminals that declare synchronized output get large frames wrapped in it.
  void SetSyncOutput(bool on) { sync_ = on; }
  void SetFeatures(const TerminalFeatures& features) { writer_.SetFeatures(features); }

  // True when a cell of the 25 rows has the blink bit on a visible character.
  static bool AnyBlink(const uint16_t* cells);

 private:
  // What a cell looks like: character, foreground (kAnyFg for blanks) and background.
  using Look = uint16_t;
  static constexpr int kAnyFg = SequenceWriter::kAnyFg;
  Look LookOf(uint16_t cell, bool blinkHidden) const;
  static uint8_t LookChar(Look l) { return static_cast<uint8_t>(l & 0xFF); }
  static int LookFg(Look l) { return (l >> 8) & 0x1F; }
  static int LookBg(Look l) { return (l >> 13) & 0x7; }
  static bool IsBlankLook(Look l) { return LookChar(l) == ' '; }
  using Looks = std::array<Look, pc::kCells>;

  enum class DrawOrder : uint8_t {
    Screen,        // row by row
    ByColour,      // the cells of one colour pair, in screen order, then those of the next
    ByBackground,  // the same for each background
  };
  // A frame being planned: the looks wanted and, for each cell, how far its blank look runs on
  // (for the erases) and how many cells from it on change.
  struct Plan {
    const Looks& looks;
    int cells;
    std::array<int16_t, pc::kCells + 1> blankTo;
    std::array<int16_t, pc::kCells + 1> changedFrom;
    int ChangedIn(int from, int to) const {
      return changedFrom[static_cast<size_t>(from)] - changedFrom[static_cast<size_t>(to)];
    }
  };

  void MoveTo(int target, std::string& out);
  bool Changed(const Looks& looks, int i) const {
    return !shown_.valid || looks[static_cast<size_t>(i)] != shown_.shadow[static_cast<size_t>(i)];
  }
  int CountChanged(const Looks& looks) const;
  // The blank look the whole screen could be cleared to first, or -1.
  int ClearCandidate(const Looks& looks, int changed) const;
  // Sends the cells of the plan that differ from the shadow in `order`; `clearWith` >= 0 first
  // erases the whole screen in that blank look's background.
  void DrawCells(Plan& plan, int clearWith, DrawOrder order, std::string& out);
  void PreparePlan(Plan& plan) const;
  // Draws cell i, and with it whatever an erase or a repeat takes along; gives the last cell done,
  // or the screen's end when everything from i on is done.
  int DrawCell(const Plan& plan, int i, std::string& out);
  bool TryErase(const Plan& plan, int i, std::string& out, int& last);
  int TryRepeat(const Plan& plan, int i, std::string& out);
  // Bytes the changed cells of looks[from, to) would cost written one by one, roughly: their glyphs
  // and a move over each gap of unchanged cells.
  size_t PlainCost(const Looks& looks, int from, int to) const;
  void PlaceCursor(const pc::Cursor& cursor, std::string& out);

  // What the terminal shows: the renderer's picture of it, and the writer's of its settings.
  struct Shown {
    bool valid = false;  // shadow holds what the terminal shows
    Looks shadow{};
    SequenceWriter::State terminal;
  };
  Shown Save() const { return {shown_.valid, shown_.shadow, writer_.Saved()}; }
  void Restore(const Shown& s) {
    shown_ = s;
    writer_.Restore(s.terminal);
  }

  SequenceWriter writer_;
  int rows_ = pc::kRows;
  int cols_ = pc::kColumns;
  bool sync_ = false;
  Shown shown_;
};

}  // namespace faces
