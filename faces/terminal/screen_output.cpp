/*
 * Decides what bytes the terminal gets for each PC screen and appends them to the caller's string.
 * `Resize` picks how the screen fits and sizes the renderer to match, and `Frame` then sends a
 * snapshot whole, through the row window or through the panned view. `presented_` ties the parts
 * together: whatever changes the terminal's state clears it, so that the next `Frame` draws even
 * an unchanged screen. Console output is collected separately until `Farewell` turns it into text.
 */
#include "faces/terminal/screen_output.h"

#include <string_view>

#include "faces/terminal/charset.h"
#include "pc/cp437.h"

namespace faces {

namespace {

// Report lines kept for the farewell: an error report takes three, the break report two.
constexpr size_t kReportLines = 8;
// The report's last line asks for a key, which by the time it is written again has been pressed.
constexpr std::string_view kKeyPrompt = "Hit any key to return to system";

}  // namespace

ScreenOutput::ScreenOutput(const TerminalCaps& caps, const char* term)
    : caps_(caps), term_(term ? term : ""), renderer_(caps.colors) {
  renderer_.SetFeatures(caps_.features);
}

void ScreenOutput::UseUtf8() {
  if (caps_.features.glyphs == GlyphSet::Utf8) return;
  caps_.features.glyphs = GlyphSet::Utf8;
  renderer_.SetFeatures(caps_.features);
  renderer_.Invalidate();
  presented_ = false;
}

void ScreenOutput::UseNarrowGlyphs(const TerminalCaps& narrow) {
  if (caps_.features.glyphs != GlyphSet::Utf8) return;
  caps_.features.glyphs = narrow.features.glyphs;
  caps_.features.lineDrawing = narrow.features.lineDrawing;
  caps_.enacs = narrow.enacs;
  renderer_.SetFeatures(caps_.features);
  renderer_.Invalidate();
  presented_ = false;
}

// No `Invalidate` here, as the cells are still right: clearing `presented_` is enough to get an
// unchanged screen to the renderer, which then sends the shape if the writer no longer knows it.
void ScreenOutput::LearnCursorStyle(int style) {
  caps_.LearnCursorStyle(style);
  renderer_.SetFeatures(caps_.features);
  presented_ = false;
}

Fit ScreenOutput::Resize(bool known, int rows, int cols, std::string& out) {
  fit_ = FitFor(known, rows, cols);
  // Attributes are reset before the erase, since a terminal with back-colour erase would otherwise
  // fill the screen with the last background used.
  out += "\x1b[0m\x1b[H\x1b[2J";
  if (fit_ == Fit::Panned) {
    pan_.SetSize(rows, cols);
    renderer_.SetColumns(pan_.Columns());
    // One row more than the pan window's, for the line `Compose` puts into the view.
    renderer_.SetRows(pan_.Rows() + 1);
  } else {
    renderer_.SetColumns(pc::kColumns);
    renderer_.SetRows(fit_ == Fit::AllButOneRow ? RowWindow::kShown : pc::kRows);
  }
  window_.Reset();
  presented_ = false;
  if (fit_ == Fit::TooSmall) {
    const std::string message = TooSmallMessage(rows, cols);
    out += message;
    int lines = 1;
    for (const char c : message) lines += c == '\n' ? 1 : 0;
    finalRow_ = lines;
  } else {
    finalRow_ = renderer_.Rows();
  }
  return fit_;
}

void ScreenOutput::Frame(const pc::Snapshot& screen, uint64_t now, bool ending, std::string& out) {
  if (!ScreenShown()) return;
  const bool sameScreen = presented_ && screen == last_;
  if (sameScreen && !blinking_) return;
  if (!sameScreen) blinking_ = screen.blink && ScreenRenderer::AnyBlink(screen.cells.data());
  const bool hidden = blinking_ && !ending && BlinkOffPhase(now);
  // An unchanged blinking screen goes out only when its phase flips. With `ending` set, `hidden`
  // is false, so a screen last drawn in the off phase is drawn once more with its text visible.
  if (sameScreen && hidden == lastHidden_) return;

  if (fit_ == Fit::Panned) {
    if (!sameScreen) pan_.Follow(screen.cells.data(), screen.cursor);
    pan_.Compose(screen.cells.data(), view_.data());
    renderer_.Render(view_.data(), pan_.Shown(screen.cursor), hidden, out);
  } else if (fit_ == Fit::AllButOneRow) {
    window_.Follow(screen.cells.data(), screen.cursor);
    renderer_.Render(screen.cells.data() + window_.Top() * pc::kColumns, window_.Shown(screen.cursor), hidden,
                     out);
  } else {
    renderer_.Render(screen.cells.data(), screen.cursor, hidden, out);
  }
  last_ = screen;
  lastHidden_ = hidden;
  presented_ = true;
}

void ScreenOutput::NoteConsoleOutput(uint8_t ch) {
  if (ch == '\n') {
    report_.emplace_back();
    // The open line counts too: the eighth newline makes nine entries and drops the oldest.
    if (report_.size() > kReportLines) report_.pop_front();
  } else if (ch != '\r' && ch != '\a' && report_.back().size() < pc::kColumns) {
    report_.back().push_back(static_cast<char>(ch));
  }
}

std::string ScreenOutput::Farewell() const {
  std::string out;
  // Without the alternate screen the report is still there, above the prompt.
  if (!caps_.enterScreen.empty()) {
    for (const std::string& line : report_) {
      if (line.find_first_not_of(' ') == std::string::npos || line == kKeyPrompt) continue;
      for (const char c : line) {
        const auto ch = static_cast<uint8_t>(c);
        if (caps_.features.glyphs == GlyphSet::Utf8)
          out += ch == 0 ? std::string_view(" ") : pc::Cp437Glyph(ch);
        else
          out.push_back(AsciiFor(ch));
      }
      out += '\n';
    }
  }
  if (!caps_.known) {
    out += "tivrolan: TERM=" + term_ +
           " has no terminfo entry; the screen was drawn with plain ANSI sequences (8 colours, no "
           "alternate screen)\n";
  }
  return out;
}

}  // namespace faces
