// What the terminal machine decides about its output, apart from the system calls: the terminal's
// capabilities, the glyphs of a terminal without UTF-8, the answer to the glyph question, the rows
// an 80 x 24 terminal shows, and what is written again after the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "faces/terminal/capabilities.h"
#include "faces/terminal/charset.h"
#include "faces/terminal/screen_output.h"
#include "faces/terminal/view.h"

namespace {

using faces::ColorMode;
using faces::CursorShapes;
using faces::DecideCapabilities;
using faces::Fit;
using faces::GlyphSet;
using faces::ReadTerminfo;
using faces::TerminalCaps;
using faces::TerminfoEntry;
using pc::kCells;
using pc::kColumns;

// Sets an environment variable for the life of the object, and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// The entries named here come with ncurses-base.
TerminalCaps CapsFor(const char* term, bool utf8 = true, const char* colorterm = nullptr) {
  return DecideCapabilities(term, ReadTerminfo(term), colorterm, utf8);
}

TEST(TerminalCapabilities, FromTheTerminfoEntryAndTheFactsBeyondIt) {
  const ScopedEnv noTmux("TMUX", nullptr);
  struct Case {
    const char* term;
    ColorMode colors;
    bool erase, repeat;
    CursorShapes shapes;
    const char* enterScreen;
    bool askSync;
  };
  const Case cases[] = {
      {"xterm-256color", ColorMode::Ansi16, true, true, CursorShapes::Decscusr, "\x1b[?1049h\x1b[22;0;0t",
       true},
      // The plain xterm entry says 8 colours; xterm and those answering to its name have 16.
      {"xterm", ColorMode::Ansi16, true, true, CursorShapes::Decscusr, "\x1b[?1049h\x1b[22;0;0t", true},
      // tmux fills erased cells with the background though its entry does not say so.
      {"tmux-256color", ColorMode::Ansi16, true, false, CursorShapes::Decscusr, "\x1b[?1049h", true},
      {"screen", ColorMode::Ansi8, false, false, CursorShapes::None, "\x1b[?1049h", true},
      {"linux", ColorMode::Ansi8, true, false, CursorShapes::LinuxConsole, "", false},
      // No colours at all: the monochrome picture; xterm's entries other than its plain one are
      // taken at their word.
      {"vt100", ColorMode::Mono, false, false, CursorShapes::None, "", true},
      {"vt220", ColorMode::Mono, false, false, CursorShapes::None, "", true},
      {"xterm-mono", ColorMode::Mono, false, false, CursorShapes::None,
       "\x1b"
       "7\x1b[?47h",
       true},
      {"xterm-color", ColorMode::Ansi8, false, false, CursorShapes::None,
       "\x1b"
       "7\x1b[?47h",
       true},
      {"rxvt", ColorMode::Ansi8, true, false, CursorShapes::None,
       "\x1b"
       "7\x1b[?47h",
       true},
  };
  for (const Case& c : cases) {
    const TerminalCaps caps = CapsFor(c.term);
    EXPECT_TRUE(caps.known) << c.term;
    EXPECT_EQ(caps.colors, c.colors) << c.term;
    EXPECT_EQ(caps.features.erase, c.erase) << c.term;
    EXPECT_EQ(caps.features.repeat, c.repeat) << c.term;
    EXPECT_EQ(caps.features.cursorShapes, c.shapes) << c.term;
    EXPECT_EQ(caps.enterScreen, c.enterScreen) << c.term;
    EXPECT_EQ(caps.askModes, c.askSync) << c.term;
    EXPECT_EQ(caps.features.glyphs, GlyphSet::Utf8) << c.term;
  }
  // screen's names inside tmux are tmux.
  const ScopedEnv inTmux("TMUX", "/tmp/tmux-0/default,1,0");
  EXPECT_TRUE(CapsFor("screen").features.erase);
  EXPECT_FALSE(CapsFor("vt100").features.erase);
}

TEST(TerminalCapabilities, TrueColourWhereTheEnvironmentOrTheEntrySaysSo) {
  EXPECT_EQ(CapsFor("xterm-256color", true, "truecolor").colors, ColorMode::TrueColor);
  EXPECT_EQ(CapsFor("xterm-256color", true, "24bit").colors, ColorMode::TrueColor);
  EXPECT_EQ(CapsFor("xterm-256color", true, "yes").colors, ColorMode::Ansi16);
  EXPECT_EQ(CapsFor("linux", true, "truecolor").colors, ColorMode::Ansi8);
  TerminfoEntry direct;
  direct.found = true;
  direct.colors = 1 << 24;
  direct.rgb = true;
  EXPECT_EQ(DecideCapabilities("xterm-direct", direct, nullptr, true).colors, ColorMode::TrueColor);
  // By the entry's colour count alone (a name with no facts of its own): 16 or more, or 8 and bold.
  const std::pair<int, ColorMode> counts[] = {
      {-1, ColorMode::Mono},   {2, ColorMode::Mono},    {8, ColorMode::Ansi8},   {15, ColorMode::Ansi8},
      {16, ColorMode::Ansi16}, {88, ColorMode::Ansi16}, {256, ColorMode::Ansi16}};
  for (const auto& [colors, mode] : counts) {
    TerminfoEntry e;
    e.found = true;
    e.colors = colors;
    EXPECT_EQ(DecideCapabilities("some-terminal", e, nullptr, true).colors, mode) << colors;
  }
}

TEST(TerminalCapabilities, NoColorAsksForTheMonochromePicture) {
  const std::pair<const char*, ColorMode> values[] = {
      {nullptr, ColorMode::Ansi16}, {"", ColorMode::Ansi16}, {"1", ColorMode::Mono}, {"no", ColorMode::Mono}};
  for (const auto& [value, mode] : values) {
    EXPECT_EQ(
        DecideCapabilities("xterm-256color", ReadTerminfo("xterm-256color"), nullptr, true, value).colors,
        mode)
        << (value ? value : "unset");
    // Over COLORTERM too, and for a terminal without an entry.
    if (value && *value) {
      EXPECT_EQ(DecideCapabilities("xterm-256color", ReadTerminfo("xterm-256color"), "truecolor", true, value)
                    .colors,
                ColorMode::Mono);
      EXPECT_EQ(DecideCapabilities("no-such-terminal-anywhere", TerminfoEntry{}, nullptr, true, value).colors,
                ColorMode::Mono);
    }
  }
}

TEST(TerminalCapabilities, ATerminalWithoutAnEntryGetsAConservativeSet) {
  EXPECT_FALSE(ReadTerminfo("no-such-terminal-anywhere").found);
  EXPECT_FALSE(ReadTerminfo(nullptr).found);
  for (const bool utf8 : {true, false}) {
    const TerminalCaps caps = CapsFor("no-such-terminal-anywhere", utf8);
    EXPECT_FALSE(caps.known);
    EXPECT_EQ(caps.colors, ColorMode::Ansi8);
    EXPECT_FALSE(caps.features.erase);
    EXPECT_FALSE(caps.features.repeat);
    EXPECT_EQ(caps.features.cursorShapes, CursorShapes::None);
    EXPECT_FALSE(caps.askModes);
    EXPECT_EQ(caps.EnterModes(), "");
    EXPECT_EQ(caps.LeaveModes(), "");
    EXPECT_EQ(caps.features.glyphs, utf8 ? GlyphSet::Utf8 : GlyphSet::Ascii);
  }
}

TEST(TerminalCapabilities, ModesEnteredAndLeft) {
  struct Case {
    const char* term;
    bool utf8;
    GlyphSet glyphs;
    const char* enter;
    const char* leave;
  };
  const Case cases[] = {
      // The cursor's style put back with the entry's own reset (Se).
      {"xterm-256color", true, GlyphSet::Utf8, "\x1b[?1049h\x1b[22;0;0t", "\x1b[2 q"},
      {"xterm-256color", false, GlyphSet::LineDrawing, "\x1b[?1049h\x1b[22;0;0t", "\x1b(B\x1b[2 q"},
      // The entry's padding ($<2>, $<4>) is left out.
      {"vt220", false, GlyphSet::LineDrawing, "\x1b)0", "\x1b(B"},
      {"vt100", false, GlyphSet::LineDrawing, "\x1b(B\x1b)0", "\x0f"},
      {"linux", true, GlyphSet::Utf8, "", "\x1b[?0c"},
  };
  for (const Case& c : cases) {
    const TerminalCaps caps = CapsFor(c.term, c.utf8);
    EXPECT_EQ(caps.features.glyphs, c.glyphs) << c.term;
    EXPECT_EQ(caps.EnterModes(), c.enter) << c.term;
    EXPECT_EQ(caps.LeaveModes(), c.leave) << c.term;
  }
  EXPECT_EQ(CapsFor("xterm-256color").leaveScreen, "\x1b[?1049l\x1b[23;0;0t");
  // The style the terminal said it had comes back exactly, whatever the entry says; a terminal
  // whose entry has no Ss (kitty's) takes the shapes once it has said so; an entry with Ss but no
  // Se gets the terminal's default style.
  TerminalCaps xterm = CapsFor("xterm-256color");
  xterm.LearnCursorStyle(4);
  EXPECT_EQ(xterm.LeaveModes(), "\x1b[4 q");
  TerminfoEntry kittyEntry;  // as kitty's own xterm-kitty: no Ss, no Se
  kittyEntry.found = true;
  kittyEntry.colors = 256;
  TerminalCaps kitty = DecideCapabilities("xterm-kitty", kittyEntry, nullptr, true);
  EXPECT_EQ(kitty.features.cursorShapes, CursorShapes::None);
  EXPECT_EQ(kitty.LeaveModes(), "");
  kitty.LearnCursorStyle(0);
  EXPECT_EQ(kitty.features.cursorShapes, CursorShapes::Decscusr);
  EXPECT_EQ(kitty.LeaveModes(), "\x1b[0 q");
  TerminalCaps console = CapsFor("linux");
  console.LearnCursorStyle(2);
  EXPECT_EQ(console.LeaveModes(), "\x1b[?0c");
  TerminfoEntry noReset;
  noReset.found = true;
  noReset.cursorShape = "\x1b[%p1%d q";
  EXPECT_EQ(DecideCapabilities("some-terminal", noReset, nullptr, true).LeaveModes(), "\x1b[0 q");
  // vt220's line-drawing switch comes without its padding too.
  EXPECT_EQ(CapsFor("vt220", false).features.lineDrawing.on, "\x1b(0");
}

TEST(TerminalCapabilities, AnAlternateScreenOnlyWithBothWaysInAndOut) {
  TerminfoEntry e;
  e.found = true;
  e.smcup = "\x1b[?1049h";
  EXPECT_EQ(DecideCapabilities("half", e, nullptr, true).enterScreen, "");
  e.smcup.clear();
  e.rmcup = "\x1b[?1049l";
  EXPECT_EQ(DecideCapabilities("half", e, nullptr, true).leaveScreen, "");
}

TEST(TerminalCapabilities, ABrokenLineDrawingMapCannotSendControlBytes) {
  TerminfoEntry e;
  e.found = true;
  e.smacs = "\x1b(0";
  e.rmacs = "\x1b(B";
  e.acsc = std::string("q\x1bxx") + "l\x7f";
  const TerminalCaps caps = DecideCapabilities("odd", e, nullptr, false);
  ASSERT_EQ(caps.features.glyphs, GlyphSet::LineDrawing);
  EXPECT_EQ(caps.features.lineDrawing.map['q'], 0);
  EXPECT_EQ(caps.features.lineDrawing.map['x'], 'x');
  EXPECT_EQ(caps.features.lineDrawing.map['l'], 0);
  // The frame corner then falls back to ASCII.
  EXPECT_EQ(faces::NarrowGlyphFor(0xC9, caps.features.lineDrawing), (faces::NarrowGlyph{'+', false}));
}

TEST(TerminalCharset, FramesShadesAndBlocksThroughTheLineDrawingSet) {
  const faces::LineDrawing xterm = CapsFor("xterm-256color", false).features.lineDrawing;
  const faces::LineDrawing tmux = CapsFor("tmux-256color", false).features.lineDrawing;
  struct Case {
    uint8_t ch;
    faces::NarrowGlyph xterm, tmux;
  };
  const Case cases[] = {
      {0xC9, {'l', true}, {'l', true}},    // ╔ as ┌
      {0xCD, {'q', true}, {'q', true}},    // ═ as ─
      {0xBA, {'x', true}, {'x', true}},    // ║
      {0xBC, {'j', true}, {'j', true}},    // ╝
      {0xCE, {'n', true}, {'n', true}},    // ╬
      {0xB0, {'a', true}, {'h', true}},    // ░: the board of squares where there is one
      {0xB2, {'a', true}, {'a', true}},    // ▓
      {0xDB, {'a', true}, {'0', true}},    // █: the solid block where there is one
      {0xF8, {'f', true}, {'f', true}},    // °
      {0x82, {'e', false}, {'e', false}},  // é
      {0x9A, {'U', false}, {'U', false}},  // Ü
      {0xE1, {'B', false}, {'B', false}},  // ß
      {'7', {'7', false}, {'7', false}},  {0x00, {' ', false}, {' ', false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faces::NarrowGlyphFor(c.ch, xterm), c.xterm) << int(c.ch);
    EXPECT_EQ(faces::NarrowGlyphFor(c.ch, tmux), c.tmux) << int(c.ch);
  }
  for (int ch = 0; ch < 256; ++ch) {
    const char a = faces::AsciiFor(static_cast<uint8_t>(ch));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "code " << ch << " has no printable ASCII form";
    if (ch >= 0x20 && ch < 0x7F) {
      EXPECT_EQ(a, ch);
    }
  }
}

TEST(TerminalCharset, TheLocaleSaysWhetherTextIsUtf8) {
  const ScopedEnv ctype("LC_CTYPE", nullptr), lang("LANG", nullptr);
  struct Case {
    const char* lcAll;
    bool utf8;
  };
  const Case cases[] = {
      {"C.UTF-8", true},          {"C", false},          {"POSIX", false}, {"en_US.UTF-8", true},
      {"de_DE.utf8@euro", true},  {"sv_SE.Utf-8", true}, {"en_US", false}, {"ja_JP.eucJP", false},
      {"en_US.ISO-8859-1", false}};
  for (const Case& c : cases) {
    const ScopedEnv all("LC_ALL", c.lcAll);
    EXPECT_EQ(faces::LocaleIsUtf8(), c.utf8) << c.lcAll;
  }
  // The first that is set and not empty counts.
  const ScopedEnv all("LC_ALL", "");
  const ScopedEnv utf8Lang("LANG", "C.UTF-8");
  EXPECT_TRUE(faces::LocaleIsUtf8());
  const ScopedEnv latin1Ctype("LC_CTYPE", "en_GB.ISO-8859-1");
  EXPECT_FALSE(faces::LocaleIsUtf8());
  const ScopedEnv nothing("LANG", nullptr), noCtype("LC_CTYPE", nullptr);
  EXPECT_FALSE(faces::LocaleIsUtf8());
}

TEST(TerminalView, HowATerminalOfEachSizeShowsTheScreen) {
  struct Case {
    bool known;
    int rows, cols;
    Fit fit;
  };
  const Case cases[] = {
      {true, 25, 80, Fit::Whole},         {true, 60, 200, Fit::Whole}, {true, 24, 80, Fit::AllButOneRow},
      {true, 24, 132, Fit::AllButOneRow}, {true, 23, 80, Fit::Panned}, {true, 25, 79, Fit::Panned},
      {true, 20, 70, Fit::Panned},        {true, 4, 32, Fit::Panned},  {true, 3, 32, Fit::TooSmall},
      {true, 4, 31, Fit::TooSmall},       {true, 1, 1, Fit::TooSmall}, {false, 0, 0, Fit::Whole},
  };
  for (const Case& c : cases)
    EXPECT_EQ(faces::FitFor(c.known, c.rows, c.cols), c.fit) << c.rows << "x" << c.cols;
}

TEST(TerminalView, TheMessageFitsAndSaysHowToLeave) {
  EXPECT_EQ(faces::TooSmallMessage(3, 40),
            "Tivrolan needs a terminal of at least 32\r\n"
            "x 4; this one is 40 x 3. Press Ctrl+C to\r\n"
            "leave.");
  const std::string narrow = faces::TooSmallMessage(3, 12);
  size_t lines = 1, longest = 0, start = 0;
  for (size_t i = 0; i <= narrow.size(); ++i) {
    if (i == narrow.size() || narrow[i] == '\r') {
      longest = std::max(longest, i - start);
      if (i < narrow.size()) ++lines, start = i + 2;
    }
  }
  EXPECT_EQ(lines, 3u);
  EXPECT_LE(longest, 12u);
}

using Screen = std::array<uint16_t, kCells>;

Screen Bands() {
  Screen s;
  s.fill(0x17B1);
  for (int i = kColumns; i < 24 * kColumns; ++i) s[static_cast<size_t>(i)] = 0x1E20;
  return s;
}

void SetRow(Screen& s, int row, uint16_t word) {
  std::fill(s.begin() + row * kColumns, s.begin() + (row + 1) * kColumns, word);
}

pc::Cursor CursorAt(int row, int col) {
  pc::Cursor c;
  c.visible = true;
  c.row = row;
  c.col = col;
  return c;
}

TEST(TerminalView, TheRowsShownFollowTheCursorAndWhatChanged) {
  faces::RowWindow w;
  Screen s = Bands();
  EXPECT_FALSE(w.Follow(s.data(), CursorAt(6, 40)));
  EXPECT_EQ(w.Top(), 0) << "both ends shade bands: row 25 is left out";
  // The function-key line comes on in row 25.
  SetRow(s, 24, 0x7031);
  EXPECT_TRUE(w.Follow(s.data(), CursorAt(6, 40)));
  EXPECT_EQ(w.Top(), 1);
  EXPECT_FALSE(w.Follow(s.data(), CursorAt(6, 41))) << "nothing changed at either end";
  EXPECT_EQ(w.Top(), 1);
  // Something written in row 1.
  SetRow(s, 0, 0x1741);
  EXPECT_TRUE(w.Follow(s.data(), {}));
  EXPECT_EQ(w.Top(), 0);
  // The cursor's row wins over a change at the other end.
  SetRow(s, 0, 0x1742);
  EXPECT_TRUE(w.Follow(s.data(), CursorAt(24, 3)));
  EXPECT_EQ(w.Top(), 1);
  const pc::Cursor shown = w.Shown(CursorAt(24, 3));
  EXPECT_TRUE(shown.visible);
  EXPECT_EQ(shown.row, 23);
  EXPECT_FALSE(w.Shown(CursorAt(0, 3)).visible) << "a cursor outside the view is not shown";
  const pc::Cursor first = w.Shown(CursorAt(1, 3));
  EXPECT_TRUE(first.visible && first.row == 0) << "the view's first row is shown, the cursor on it too";
  // A fresh start where only row 1 is a band: row 1 is left out.
  w.Reset();
  Screen t = Bands();
  SetRow(t, 24, 0x7031);
  t[24 * kColumns + 5] = 0x7032;
  EXPECT_FALSE(w.Follow(t.data(), CursorAt(6, 40)));
  EXPECT_EQ(w.Top(), 1);
}

// The text of the cells of `view` from `from` on, `n` of them.
std::string Text(const uint16_t* view, int from, int n) {
  std::string t;
  for (int i = from; i < from + n; ++i) t.push_back(static_cast<char>(view[i] & 0xFF));
  return t;
}

TEST(TerminalView, ASmallTerminalsPartFollowsTheCursorAndWhatChanged) {
  struct Step {
    const char* what;
    int row, col;  // a cell written (-1: none)
    pc::Cursor cursor;
    int top, left;  // where the view stands after it
  };
  // A view of 10 rows and 40 columns (11 x 40 terminal) over the bands' screen.
  const Step steps[] = {
      {"the first frame: the cursor comes into view", -1, -1, CursorAt(6, 50), 0, 11},
      {"typing within the view: it stays", 6, 45, CursorAt(6, 46), 0, 11},
      {"the cursor past its right edge: it and what was typed in view", 6, 46, CursorAt(6, 60), 0, 21},
      {"the cursor down past the bottom: just in", -1, -1, CursorAt(14, 60), 5, 21},
      {"written out of view, no cursor: the view goes there", 22, 3, {}, 13, 3},
      {"nothing changed, no cursor: it stays", -1, -1, {}, 13, 3},
      {"written beside the cursor: both in view", 2, 10, CursorAt(4, 45), 2, 6},
      {"written too far down: the cursor, and the change's side of it", 20, 79, CursorAt(4, 45), 4, 40},
      {"back at the top left corner", 0, 0, CursorAt(0, 0), 0, 0},
  };
  faces::PanWindow w;
  w.SetSize(11, 40);
  EXPECT_EQ(w.Rows(), 10);
  EXPECT_EQ(w.Columns(), 40);
  Screen s = Bands();
  for (const Step& step : steps) {
    if (step.row >= 0) s[static_cast<size_t>(step.row * kColumns + step.col)] = 0x1E41;
    w.Follow(s.data(), step.cursor);
    EXPECT_EQ(w.Top(), step.top) << step.what;
    EXPECT_EQ(w.Left(), step.left) << step.what;
    if (step.cursor.visible) {
      const pc::Cursor shown = w.Shown(step.cursor);
      EXPECT_TRUE(shown.visible) << step.what;
      EXPECT_EQ(shown.row, step.cursor.row - step.top) << step.what;
      EXPECT_EQ(shown.col, step.cursor.col - step.left) << step.what;
    }
  }
  EXPECT_FALSE(w.Shown(CursorAt(24, 79)).visible) << "a cursor outside the view is not shown";
  // A terminal of 26 rows or more but narrow: 24 rows above the line (the picture has 25 at most).
  w.SetSize(40, 60);
  EXPECT_EQ(w.Rows(), 24);
}

TEST(TerminalView, ASmallTerminalsPartAndTheLineThatSaysWhichItIs) {
  faces::PanWindow w;
  w.SetSize(5, 40);
  Screen s = Bands();
  for (int c = 0; c < 10; ++c)
    s[static_cast<size_t>(12 * kColumns + 30 + c)] = static_cast<uint16_t>(0x1E30 + c);
  w.Follow(s.data(), CursorAt(12, 35));
  std::array<uint16_t, 5 * 40> view{};
  w.Compose(s.data(), view.data());
  // The cursor's row holds the screen's cells of the columns in view.
  const int row = 12 - w.Top(), col = 30 - w.Left();
  EXPECT_EQ(Text(view.data(), row * 40 + col, 10), "0123456789");
  EXPECT_EQ(view[static_cast<size_t>(row * 40 + col)], 0x1E30);
  // The line below: black on light grey all along, what is shown and arrows where more is.
  const std::string line = Text(view.data(), 4 * 40, 40);
  EXPECT_EQ(w.Top(), 9);
  EXPECT_EQ(w.Left(), 0);
  EXPECT_EQ(line, " \x18\x19\x1A Rows 10-13, columns 1-40 of 80 x 25");
  for (int c = 0; c < 40; ++c) EXPECT_EQ(view[static_cast<size_t>(4 * 40 + c)] >> 8, 0x70);

  // The longest form that fits; columns only where some are out of view; never longer than the
  // width, however narrow.
  using faces::PanWindow;
  EXPECT_EQ(PanWindow::StatusText(1, 0, 22, 80, 80),
            " \x18\x19 Rows 2-23 of the PC's 80 x 25 screen; the rest is out of view");
  EXPECT_EQ(PanWindow::StatusText(0, 10, 19, 70, 70),
            " \x19\x1B Rows 1-19, columns 11-80 of the PC's 80 x 25 screen");
  EXPECT_EQ(PanWindow::StatusText(5, 3, 3, 32, 32), "\x18\x19\x1B\x1A R6-8 C4-35 of 80x25");
  for (int width = 1; width <= 80; ++width)
    EXPECT_LE(PanWindow::StatusText(5, 3, 3, width, width).size(), static_cast<size_t>(width));
}

// A run's screens for the ScreenOutput tests: terminal caps as for xterm-256color, with or without
// the alternate screen.
TerminalCaps Xterm(bool alternateScreen = true) {
  TerminalCaps caps = CapsFor("xterm-256color");
  if (!alternateScreen) caps.enterScreen = caps.leaveScreen = "";
  return caps;
}

pc::Snapshot Snap(const Screen& cells, pc::Cursor cursor = {}) {
  pc::Snapshot s;
  s.cells = cells;
  s.cursor = cursor;
  return s;
}

TEST(TerminalScreenOutput, AnEightyByTwentyFourTerminalGetsTwentyFourRows) {
  faces::ScreenOutput out(Xterm(), "xterm-256color");
  std::string bytes;
  EXPECT_EQ(out.Resize(true, 24, 80, bytes), Fit::AllButOneRow);
  EXPECT_EQ(bytes, "\x1b[0m\x1b[H\x1b[2J");
  EXPECT_TRUE(out.ScreenShown());
  EXPECT_EQ(out.FinalRow(), 24);
  Screen s = Bands();
  for (int c = 0; c < 5; ++c)
    s[static_cast<size_t>(23 * kColumns + c)] = static_cast<uint16_t>(0x1E00 | "Last!"[c]);
  bytes.clear();
  out.Frame(Snap(s), 0, false, bytes);
  EXPECT_NE(bytes.find("Last!"), std::string::npos) << "row 24 is shown";
  EXPECT_EQ(bytes.find("\x1b[25"), std::string::npos) << "nothing is written to a 25th row";
  // Row 25 gets the key line: the view moves up a row, and it goes to the terminal's last row.
  for (int c = 0; c < 4; ++c)
    s[static_cast<size_t>(24 * kColumns + c)] = static_cast<uint16_t>(0x7000 | "Keys"[c]);
  bytes.clear();
  out.Frame(Snap(s), 0, false, bytes);
  EXPECT_NE(bytes.find("\x1b[23HLast!\n\r\x1b[30;47mKeys"), std::string::npos)
      << testing::PrintToString(bytes);

  // An exactly 80 x 25 terminal shows all of it; a terminal that does not say its size too.
  for (const bool known : {true, false}) {
    faces::ScreenOutput whole(Xterm(), "xterm-256color");
    bytes.clear();
    EXPECT_EQ(whole.Resize(known, 25, 80, bytes), Fit::Whole);
    EXPECT_EQ(whole.FinalRow(), 25);
    whole.Frame(Snap(Bands()), 0, false, bytes);
    bytes.clear();
    whole.Frame(Snap(s), 0, false, bytes);
    EXPECT_EQ(bytes, "\x1b[24H\x1b[93mLast!\n\r\x1b[30;47mKeys");
  }
}

TEST(TerminalScreenOutput, ASmallTerminalGetsAPartAndTheLineBelowIt) {
  faces::ScreenOutput out(Xterm(), "xterm-256color");
  std::string bytes;
  EXPECT_EQ(out.Resize(true, 20, 70, bytes), Fit::Panned);
  EXPECT_TRUE(out.ScreenShown());
  EXPECT_EQ(out.FinalRow(), 20);
  Screen s = Bands();
  for (int c = 0; c < 5; ++c)
    s[static_cast<size_t>(23 * kColumns + 75 + c)] = static_cast<uint16_t>(0x1E00 | "Last!"[c]);
  bytes.clear();
  out.Frame(Snap(s, CursorAt(23, 79)), 0, false, bytes);
  EXPECT_NE(bytes.find("Last!"), std::string::npos) << "the cursor's corner is shown";
  // The line on the terminal's last row, with up, down and left arrows: more is out of view there.
  const size_t line = bytes.find("\x1b[20H");
  EXPECT_NE(
      bytes.find("\xe2\x86\x91\xe2\x86\x93\xe2\x86\x90 Rows 6-24, columns 11-80 of the PC's 80 x 25 screen",
                 line),
      std::string::npos)
      << testing::PrintToString(bytes);
  EXPECT_NE(bytes.find("\x1b[19;70H"), std::string::npos) << "the cursor in the view's last cell";
  EXPECT_EQ(bytes.find("\x1b[21"), std::string::npos) << "nothing below the line";
}

TEST(TerminalScreenOutput, AnAnswerOfNoUtf8DrawsEverythingAgainInTheNarrowGlyphs) {
  faces::ScreenOutput out(Xterm(), "xterm-256color");
  std::string bytes;
  out.Resize(true, 25, 80, bytes);
  const Screen s = Bands();
  bytes.clear();
  out.Frame(Snap(s), 0, false, bytes);
  EXPECT_NE(bytes.find("\xe2\x96\x92"), std::string::npos) << "the shades in UTF-8 first";
  out.UseNarrowGlyphs(CapsFor("xterm-256color", false));
  EXPECT_EQ(out.Caps().features.glyphs, GlyphSet::LineDrawing);
  EXPECT_EQ(out.Caps().LeaveModes().substr(0, 3), "\x1b(B") << "the normal set put back at the end";
  bytes.clear();
  out.Frame(Snap(s), 0, false, bytes);
  EXPECT_EQ(bytes.find_first_of("\x80\xff"), std::string::npos);
  // The same screen all drawn again: both bands, as the checker board.
  EXPECT_EQ(bytes.substr(0, 4), "\x1b[0m") << testing::PrintToString(bytes);
  EXPECT_NE(bytes.find("\x1b(0a"), std::string::npos) << testing::PrintToString(bytes);
  EXPECT_NE(bytes.find("\x1b[25H"), std::string::npos) << testing::PrintToString(bytes);
  // A later UTF-8 answer (there is none in one run, but it is the other way) switches back.
  out.UseUtf8();
  bytes.clear();
  out.Frame(Snap(s), 0, false, bytes);
  EXPECT_NE(bytes.find("\xe2\x96\x92"), std::string::npos);
}

TEST(TerminalScreenOutput, ATooSmallTerminalGetsTheMessageAndNoFrames) {
  faces::ScreenOutput out(Xterm(), "xterm-256color");
  std::string bytes;
  EXPECT_EQ(out.Resize(true, 3, 40, bytes), Fit::TooSmall);
  EXPECT_EQ(bytes, "\x1b[0m\x1b[H\x1b[2J" + faces::TooSmallMessage(3, 40));
  EXPECT_EQ(out.FinalRow(), 3);
  EXPECT_FALSE(out.ScreenShown());
  Screen s = Bands();
  s[0] = 0x9E31;  // blinking
  bytes.clear();
  out.Frame(Snap(s), 0, false, bytes);
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(out.Blinking()) << "nothing to blink on a message";
  // Grown: the whole screen comes back.
  bytes.clear();
  out.Resize(true, 30, 100, bytes);
  out.Frame(Snap(s), 0, false, bytes);
  EXPECT_GT(bytes.size(), 200u);
  EXPECT_TRUE(out.Blinking());
}

TEST(TerminalScreenOutput, BlinkingFollowsThePhaseAndTheLastFrameShowsEverything) {
  faces::ScreenOutput out(Xterm(), "xterm-256color");
  std::string bytes;
  out.Resize(true, 25, 80, bytes);
  Screen s = Bands();
  s[static_cast<size_t>(5 * kColumns + 7)] = 0x9E31;
  // The VGA's blink: 16 of its frames on, 16 off; frame 16 starts at clock 272391.
  constexpr uint64_t kHalf = 272391;
  EXPECT_FALSE(faces::ScreenOutput::BlinkOffPhase(kHalf - 1));
  EXPECT_EQ(faces::ScreenOutput::NextBlinkChange(0), kHalf);
  EXPECT_EQ(faces::ScreenOutput::NextBlinkChange(kHalf - 1), kHalf);
  EXPECT_EQ(faces::ScreenOutput::NextBlinkChange(kHalf), 544781u);
  const uint64_t off = kHalf;  // the second half period
  ASSERT_TRUE(faces::ScreenOutput::BlinkOffPhase(off));
  EXPECT_FALSE(faces::ScreenOutput::BlinkOffPhase(544781));
  bytes.clear();
  out.Frame(Snap(s), off, false, bytes);
  EXPECT_EQ(bytes.find('1'), std::string::npos) << "the blinking 1 is dark in the off phase";
  bytes.clear();
  out.Frame(Snap(s), off, false, bytes);
  EXPECT_EQ(bytes, "") << "same screen, same phase";
  bytes.clear();
  out.Frame(Snap(s), off, true, bytes);
  EXPECT_EQ(bytes, "\x1b[6;8H\x1b[93m1") << "the last frame shows it, whatever the phase";
  // With bit 7 as the bright background nothing blinks.
  pc::Snapshot bright = Snap(s);
  bright.blink = false;
  bytes.clear();
  out.Frame(bright, off, false, bytes);
  EXPECT_FALSE(out.Blinking());
}

void Write(faces::ScreenOutput& out, const std::string& text) {
  for (const char c : text) out.NoteConsoleOutput(static_cast<uint8_t>(c));
}

TEST(TerminalScreenOutput, WhatTheLastScreenSaidIsWrittenAgainAfterTheAlternateScreen) {
  const std::string report = "\r\nSubscript out of range in module DAZAVAB3 at address 0F2E:1234\r\n";
  const std::string prompt = "\r\nHit any key to return to system\r\n";
  struct Case {
    const char* name;
    TerminalCaps caps;
    std::string written;
    std::string farewell;
  };
  const Case cases[] = {
      {"error report", Xterm(), report + prompt,
       "Subscript out of range in module DAZAVAB3 at address 0F2E:1234\n"},
      {"break report", Xterm(), "*Break*" + prompt, "*Break*\n"},
      {"the bell is not written", Xterm(), "\a", ""},
      {"no report", Xterm(), "", ""},
      {"the report stays on a terminal without the alternate screen", Xterm(false), report + prompt, ""},
      {"no terminfo entry", CapsFor("no-such-terminal"), "",
       "tivrolan: TERM=no-such-terminal has no terminfo entry; the screen was drawn with plain ANSI "
       "sequences "
       "(8 colours, no alternate screen)\n"},
  };
  for (const Case& c : cases) {
    faces::ScreenOutput out(c.caps, c.caps.known ? "xterm-256color" : "no-such-terminal");
    Write(out, c.written);
    EXPECT_EQ(out.Farewell(), c.farewell) << c.name;
  }
  // Only the last lines are kept, however much was written.
  faces::ScreenOutput out(Xterm(), "xterm-256color");
  for (int i = 0; i < 100; ++i) Write(out, "line " + std::to_string(i) + "\r\n");
  Write(out, "*Break*");
  const std::string farewell = out.Farewell();
  EXPECT_EQ(farewell.find("line 92"), std::string::npos);
  EXPECT_NE(farewell.find("line 99\n*Break*\n"), std::string::npos);
  // In a terminal without UTF-8 the report's glyphs are ASCII.
  faces::ScreenOutput narrow(CapsFor("xterm-256color", false), "xterm-256color");
  Write(narrow, "\x82t\x82\r\n");
  EXPECT_EQ(narrow.Farewell(), "ete\n");
  faces::ScreenOutput wide(Xterm(), "xterm-256color");
  Write(wide, "\x82t\x82\r\n");
  EXPECT_EQ(wide.Farewell(), "été\n");
}

}  // namespace
