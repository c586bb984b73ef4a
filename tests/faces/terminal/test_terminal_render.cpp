#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "faces/terminal/capabilities.h"
#include "faces/terminal/charset.h"
#include "faces/terminal/render.h"
#include "pc/cp437.h"

namespace {

using faces::ColorMode;
using faces::GlyphSet;
using faces::ScreenRenderer;
using faces::TerminalFeatures;
using pc::Cursor;
using pc::kCells;

using Cells = std::array<uint16_t, kCells>;

Cursor At(int row, int col, bool block) {
  Cursor c;
  c.visible = true;
  c.row = row;
  c.col = col;
  c.block = block;
  return c;
}

// What the renderer gets for the terminal the TERM name names, from its terminfo entry (those
// named here come with ncurses-base).
TerminalFeatures FeaturesFor(const char* term, bool utf8 = true) {
  return faces::DecideCapabilities(term, faces::ReadTerminfo(term), nullptr, utf8).features;
}

Cells Filled(uint8_t ch, uint8_t attr) {
  Cells c;
  c.fill(static_cast<uint16_t>(ch | attr << 8));
  return c;
}

int At(int row, int col) {
  return row * 80 + col;
}

// A terminal of 80 x 25 (or fewer rows) that understands the sequences the renderer may send, so
// that tests can check what a frame leaves on screen rather than how it spells it. Glyphs written
// in the line-drawing set are kept as "dec:" and the byte.
struct VirtualTerminal {
  int rows = 25;
  bool lineDrawing = false;  // G0 is the DEC line-drawing set (ESC ( 0), or SO shifted to G1
  std::array<std::string, kCells> glyph;
  std::array<std::string, kCells> sgr;  // the colour parameters in effect when the cell was written
  // Bold (1), underline (2) and reverse (4) of each cell, and in effect; an erased cell has none,
  // as in the terminals, whose erase takes the background colour alone.
  std::array<int, kCells> attrs{};
  int attrsNow = 0;
  std::string fg = "?", bg = "?";
  int row = 0, col = 0;
  bool cursorShown = true;
  std::string shape;
  std::string lastGlyph;  // what a repeat repeats: only ever the glyph just written

  VirtualTerminal() {
    glyph.fill("#");
    sgr.fill("");
  }

  static int Num(const std::string& s, int fallback) { return s.empty() ? fallback : std::stoi(s); }

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B && i + 2 < bytes.size() && bytes[i + 1] == '(') {
        ASSERT_TRUE(bytes[i + 2] == '0' || bytes[i + 2] == 'B') << "unexpected character set";
        lineDrawing = bytes[i + 2] == '0';
        lastGlyph.clear();
        i += 3;
      } else if (b == 0x0E || b == 0x0F) {
        lineDrawing = b == 0x0E;
        lastGlyph.clear();
        ++i;
      } else if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences expected";
        size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        ASSERT_LT(j, bytes.size()) << "unterminated sequence";
        const std::string params = bytes.substr(i + 2, j - i - 2);
        const std::string repeated = bytes[j] == 'b' ? lastGlyph : "";
        lastGlyph.clear();
        if (bytes[j] == 'b') {
          ASSERT_EQ(repeated.size() - (repeated.starts_with("dec:") ? 4 : 0), 1u)
              << "a repeat that does not follow a glyph of one byte (all tmux repeats)";
          for (int n = Num(params, 1); n > 0; --n) Put(repeated);
        } else {
          Csi(params, bytes[j]);
        }
        i = j + 1;
      } else if (b == '\r') {
        lastGlyph.clear();
        col = 0, ++i;
      } else if (b == '\n') {
        lastGlyph.clear();
        ASSERT_LT(row, rows - 1) << "a line feed on the last row would scroll";
        ++row, ++i;
      } else if (b == '\b') {
        lastGlyph.clear();
        if (col > 0) --col;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "raw control byte " << int(b);
        ASSERT_NE(b, 0x7F);
        size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const std::string g = (lineDrawing && b != ' ' ? "dec:" : "") + bytes.substr(i, len);
        Put(g);
        lastGlyph = g;
        i += len;
      }
    }
  }

  void Put(const std::string& g) {
    ASSERT_LT(col, 80) << "write past the last column";
    glyph[static_cast<size_t>(At(row, col))] = g;
    sgr[static_cast<size_t>(At(row, col))] = fg + "/" + bg;
    attrs[static_cast<size_t>(At(row, col))] = attrsNow;
    if (col < 79) ++col;  // no autowrap
  }

  // Erasing leaves blanks in the background in effect and the cursor where it was.
  void Erase(int from, int to) {
    for (int k = from; k < to; ++k) {
      glyph[static_cast<size_t>(k)] = " ";
      sgr[static_cast<size_t>(k)] = "erased/" + bg;
      attrs[static_cast<size_t>(k)] = 0;
    }
  }

  void Csi(const std::string& params, char final) {
    std::vector<std::string> p;
    std::string cur;
    for (char c : params) {
      if (c == ';') {
        p.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    p.push_back(cur);
    switch (final) {
      case 'H':
        row = Num(p[0], 1) - 1;
        col = p.size() > 1 ? Num(p[1], 1) - 1 : 0;
        break;
      case 'A':
        row -= Num(p[0], 1);
        break;
      case 'B':
        row += Num(p[0], 1);
        break;
      case 'C':
        col += Num(p[0], 1);
        break;
      case 'D':
        col -= Num(p[0], 1);
        break;
      case 'm':
        for (size_t k = 0; k < p.size(); ++k) {
          const int v = Num(p[k], 0);
          if (v == 0) {
            fg = bg = "default";
            attrsNow = 0;
          } else if (v == 1 || v == 4 || v == 7)
            attrsNow |= v == 1 ? 1 : v == 4 ? 2 : 4;
          else if (v == 22 || v == 24 || v == 27)
            attrsNow &= ~(v == 22 ? 1 : v == 24 ? 2 : 4);
          else if (v == 38 || v == 48) {
            std::string rgb = p[k + 2] + "," + p[k + 3] + "," + p[k + 4];
            (v == 38 ? fg : bg) = rgb;
            k += 4;
          } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
            fg = std::to_string(v);
          else if (v >= 40 && v <= 47)
            bg = std::to_string(v);
          else
            ADD_FAILURE() << "unexpected SGR " << v;
        }
        break;
      case 'h':
      case 'l':
        if (params == "?25") cursorShown = final == 'h';
        break;
      case 'q':
      case 'c':  // the Linux console's cursor shapes
        shape = params;
        break;
      case 'K':
        ASSERT_EQ(params, "") << "only erasing to the end of the line is expected";
        Erase(At(row, col), At(row, 0) + 80);
        break;
      case 'J':
        if (params == "2")
          Erase(0, rows * 80);
        else if (params == "")
          Erase(At(row, col), rows * 80);
        else
          ADD_FAILURE() << "unexpected erase " << params;
        break;
      default:
        ADD_FAILURE() << "unexpected CSI final " << final;
    }
    ASSERT_TRUE(row >= 0 && row < rows && col >= 0 && col < 80) << "cursor left the screen";
  }
};

std::string Frame(ScreenRenderer& r, const Cells& cells, Cursor cursor = {}, bool blinkHidden = false) {
  std::string out;
  r.Render(cells.data(), cursor, blinkHidden, out);
  return out;
}

// The ANSI colours of the PC's 16 foregrounds and 8 backgrounds: black, blue, green, cyan, red,
// magenta, brown, light grey, then the bright ones.
constexpr const char* kAnsiFg[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                     "90", "94", "92", "96", "91", "95", "93", "97"};
constexpr const char* kAnsiBg[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};

// What the virtual terminal shows for a code-page character in the given glyph set.
std::string Shown(uint8_t ch, const TerminalFeatures& f) {
  if (ch == 0 || ch == ' ' || ch == 0xFF) return " ";
  if (f.glyphs == GlyphSet::Utf8) return std::string(pc::Cp437Glyph(ch));
  const faces::NarrowGlyph g = faces::NarrowGlyphFor(ch, f.lineDrawing);
  return (g.lineDrawing ? "dec:" : "") + std::string(1, g.byte);
}

struct FeatureCase {
  const char* name;
  TerminalFeatures features;
  int rows;
};
// By its name: GoogleTest would print the bytes, pointers among them, into every test's listed name.
void PrintTo(const FeatureCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalRenderFeatures : public testing::TestWithParam<FeatureCase> {};

TEST_P(TerminalRenderFeatures, RandomFramesLeaveExactlyTheCellsOnScreen) {
  std::mt19937 rng(1234);
  ScreenRenderer r(ColorMode::Ansi16);
  const TerminalFeatures& features = GetParam().features;
  const int rows = GetParam().rows;
  r.SetFeatures(features);
  r.SetRows(rows);
  VirtualTerminal vt;
  vt.rows = rows;
  Cells cells = Filled(' ', 0x07);
  // A few blank looks and glyphs, so that runs, blank row ends and cleared screens come up often.
  const uint16_t kRunWords[] = {0x0720, 0x1720, 0x1700, 0x07B1, 0x1EB2, 0x1ECD, 0x0741};
  for (int frame = 0; frame < 400; ++frame) {
    if (frame % 25 == 0) cells.fill(kRunWords[rng() % 3]);
    const int changes = frame % 10 == 0 ? 2000 : static_cast<int>(rng() % 40);
    for (int k = 0; k < changes; ++k) {
      const auto i = static_cast<size_t>(rng() % kCells);
      if (rng() % 4 == 0) {
        const uint16_t word = kRunWords[rng() % std::size(kRunWords)];
        for (size_t n = rng() % 160; n > 0 && i + n < kCells; --n) cells[i + n] = word;
      } else {
        cells[i] = static_cast<uint16_t>((rng() % 256) | (rng() % 128) << 8);  // no blink here
      }
    }
    Cursor cursor;
    if (frame % 3) cursor = At(static_cast<int>(rng() % rows), static_cast<int>(rng() % 80), frame % 2 == 0);
    vt.Feed(Frame(r, cells, cursor));
    ASSERT_FALSE(testing::Test::HasFatalFailure()) << "frame " << frame;
    for (int i = 0; i < rows * 80; ++i) {
      const auto ch = static_cast<uint8_t>(cells[static_cast<size_t>(i)]);
      const int attr = cells[static_cast<size_t>(i)] >> 8;
      const bool blank = ch == 0 || ch == ' ' || ch == 0xFF;
      ASSERT_EQ(vt.glyph[static_cast<size_t>(i)], Shown(ch, features)) << "frame " << frame << " cell " << i;
      const std::string& sgr = vt.sgr[static_cast<size_t>(i)];
      const std::string bg = sgr.substr(sgr.find('/') + 1);
      ASSERT_EQ(bg, kAnsiBg[(attr >> 4) & 7]) << "frame " << frame << " cell " << i;
      if (!blank) {
        ASSERT_EQ(sgr.substr(0, sgr.find('/')), kAnsiFg[attr & 15]) << "cell " << i;
      }
    }
    if (rows < 25) {
      ASSERT_EQ(vt.glyph[static_cast<size_t>(rows * 80)], "#") << "written below the last row";
    }
    ASSERT_EQ(vt.cursorShown, cursor.visible);
    if (cursor.visible) {
      ASSERT_EQ(vt.row, cursor.row);
      ASSERT_EQ(vt.col, cursor.col);
      switch (features.cursorShapes) {
        case faces::CursorShapes::None:
          ASSERT_EQ(vt.shape, "");
          break;
        case faces::CursorShapes::Decscusr:
          ASSERT_EQ(vt.shape, cursor.block ? "1 " : "3 ");
          break;
        case faces::CursorShapes::LinuxConsole:
          ASSERT_EQ(vt.shape, cursor.block ? "?4" : "?2");
          break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalRenderFeatures,
    testing::Values(FeatureCase{"Plain", TerminalFeatures{}, 25},
                    FeatureCase{"Linux", FeaturesFor("linux"), 25},
                    FeatureCase{"Xterm", FeaturesFor("xterm-256color"), 25},
                    FeatureCase{"XtermOf24Rows", FeaturesFor("xterm-256color"), 24},
                    FeatureCase{"XtermLineDrawing", FeaturesFor("xterm", false), 25},
                    FeatureCase{"Vt100ShiftedLineDrawing", FeaturesFor("vt100", false), 24},
                    FeatureCase{"Ascii", FeaturesFor("no-such-terminal", false), 25}),
    [](const testing::TestParamInfo<FeatureCase>& i) { return std::string(i.param.name); });

TEST(TerminalRender, ErasesAndRepeatsWhereTheyAreShorter) {
  Cells windows = Filled(0xB2, 0x17);
  for (int i = At(3, 10); i < At(3, 50); ++i) windows[static_cast<size_t>(i)] = 0x1ECD;
  Cells frame = windows;
  for (int c = 0; c < 5; ++c)
    frame[static_cast<size_t>(At(4, c))] = static_cast<uint16_t>("Hello"[c] | 0x0700);
  for (int c = 5; c < 80; ++c) frame[static_cast<size_t>(At(4, c))] = 0x0F20;  // another foreground
  struct Case {
    const char* name;
    const char* term;
    Cells from, to;
    const char* bytes;
  };
  const Case cases[] = {
      {"the rest of a row blank", "xterm", windows, frame, "\x1b[5H\x1b[40mHello\x1b[K"},
      {"the screen blank from the first change", "linux", windows, Filled(0, 0x40), "\x1b[H\x1b[41m\x1b[J"},
      {"blank to the end", "xterm", windows,
       [&] {
         Cells c = windows;
         std::fill(c.begin() + At(20, 3), c.end(), 0x0720);
         return c;
       }(),
       "\x1b[21;4H\x1b[40m\x1b[J"},
      {"two blanks at a row's end, more changes below", "xterm",
       [&] {
         Cells c = Filled(' ', 0x07);
         for (int i = 0; i < 7; ++i)
           c[static_cast<size_t>(At(5, i))] = static_cast<uint16_t>(('A' + i) | 0x0700);
         return c;
       }(),
       [&] {
         Cells c = Filled(' ', 0x07);
         for (int i = 0; i < 5; ++i)
           c[static_cast<size_t>(At(5, i))] = static_cast<uint16_t>(('A' + i) | 0x0700);
         for (int i = 0; i < 3; ++i)
           c[static_cast<size_t>(At(10, i))] = static_cast<uint16_t>(('X' + i) | 0x0700);
         return c;
       }(),
       "\b\b  \x1b[11HXYZ"},
      {"a run of one glyph", "xterm", Filled(' ', 0x07),
       [&] {
         Cells c = Filled(' ', 0x07);
         std::fill(c.begin() + At(3, 10), c.begin() + At(3, 50), 0x1E2D);
         return c;
       }(),
       "\x1b[4;11H\x1b[93;44m-\x1b[39b"},
      {"a run of a glyph of more than one byte", "xterm", Filled(' ', 0x07),
       [&] {
         Cells c = Filled(' ', 0x07);
         std::copy(windows.begin() + At(3, 10), windows.begin() + At(3, 14), c.begin() + At(3, 10));
         return c;
       }(),
       "\x1b[4;11H\x1b[93;44m════"},
      {"no repeat on the Linux console", "linux", windows,
       [&] {
         Cells c = windows;
         std::fill(c.begin() + At(7, 0), c.begin() + At(7, 6), 0x07DB);
         return c;
       }(),
       "\x1b[8H\x1b[40m██████"},
  };
  for (const Case& c : cases) {
    ScreenRenderer r;
    r.SetFeatures(FeaturesFor(c.term));
    Frame(r, c.from);
    EXPECT_EQ(Frame(r, c.to), c.bytes) << c.name;
  }
}

TEST(TerminalRender, ARepeatOnlyWhereItIsShorterThanTheGlyphs) {
  // CSI 4 b costs what four glyphs of one byte cost: those go out as they are, five take the repeat.
  for (const int run : {5, 6}) {
    ScreenRenderer r;
    r.SetFeatures(FeaturesFor("xterm-256color"));
    Cells cells = Filled(' ', 0x07);
    Frame(r, cells);
    std::fill(cells.begin() + At(3, 10), cells.begin() + At(3, 10 + run), 0x1E2D);
    EXPECT_EQ(Frame(r, cells), run == 5 ? "\x1b[4;11H\x1b[93;44m-----" : "\x1b[4;11H\x1b[93;44m-\x1b[5b")
        << run;
  }
}

TEST(TerminalRender, AMostlyBlankFrameGoesOutAsAClearAndTheCellsThatDiffer) {
  // Every row blank but its first cell: erasing row by row costs an erase each, a clear of the
  // screen once.
  ScreenRenderer r;
  r.SetFeatures(FeaturesFor("xterm-256color"));
  VirtualTerminal vt;
  const Cells shades = Filled(0xB2, 0x17);
  vt.Feed(Frame(r, shades, At(0, 0, false)));
  Cells cells = Filled(' ', 0x17);
  for (int row = 0; row < 25; ++row) cells[static_cast<size_t>(At(row, 0))] = 0x1741;
  const std::string out = Frame(r, cells, At(0, 0, false));
  vt.Feed(out);
  std::string want = "\x1b[?25l\x1b[J";
  for (int row = 0; row < 24; ++row) want += "A\n\r";
  EXPECT_EQ(out, want + "A\x1b[H\x1b[?25h");
  for (int i = 0; i < kCells; ++i) EXPECT_EQ(vt.glyph[static_cast<size_t>(i)], i % 80 ? " " : "A") << i;
}

TEST(TerminalRender, EveryCodeIsAGlyphAndNoControlByteGoesOut) {
  ScreenRenderer r;
  Cells cells = Filled(' ', 0x07);
  for (int i = 0; i < 256; ++i) cells[static_cast<size_t>(i)] = static_cast<uint16_t>(i | 0x1F00);
  const std::string out = Frame(r, cells);
  VirtualTerminal vt;
  vt.Feed(out);  // fails on any raw control byte outside a sequence
  struct Case {
    uint8_t code;
    const char* glyph;
  };
  const Case cases[] = {{0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x0A, "◙"}, {0x0D, "♪"}, {0x1B, "←"},
                        {0x1F, "▼"}, {0x7F, "⌂"}, {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"}, {0xC9, "╔"},
                        {0xCD, "═"}, {0xDB, "█"}, {0xFF, " "}, {'A', "A"}};
  for (const Case& c : cases) EXPECT_EQ(vt.glyph[c.code], c.glyph) << int(c.code);
}

struct DeltaCase {
  const char* name;
  uint16_t before;  // every cell
  int index;
  uint16_t after;  // the one cell that changes
  const char* bytes;
};

class TerminalRenderDelta : public testing::TestWithParam<DeltaCase> {};

TEST_P(TerminalRenderDelta, OneCellChangeSendsOnlyWhatDiffers) {
  const DeltaCase& c = GetParam();
  ScreenRenderer r;
  Cells cells;
  cells.fill(c.before);
  Frame(r, cells);
  cells[static_cast<size_t>(c.index)] = c.after;
  const std::string out = Frame(r, cells);
  EXPECT_EQ(out, c.bytes);
  EXPECT_LE(out.size(), 17u);
}

void PrintTo(const DeltaCase& c, std::ostream* os) {
  *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRenderDelta,
    testing::Values(DeltaCase{"SameColours", 0x1E78, At(9, 39), 0x1E41, "\x1b[10;40HA"},
                    DeltaCase{"Origin", 0x1E78, 0, 0x1E41, "\x1b[HA"},
                    DeltaCase{"LastCell", 0x1E78, At(24, 79), 0x1EDB, "\x1b[25;80H█"},
                    DeltaCase{"ForegroundOnly", 0x1E78, At(9, 39), 0x1F41, "\x1b[10;40H\x1b[97mA"},
                    DeltaCase{"BlankTakesOnlyTheBackground", 0x1E78, At(2, 5), 0x4000, "\x1b[3;6H\x1b[41m "},
                    DeltaCase{"BlankOnBlanksInAnotherForeground", 0x0720, At(0, 3), 0x0F20, ""},
                    DeltaCase{"ShadeGlyph", 0x0720, At(12, 0), 0x01B2, "\x1b[13H\x1b[34m▓"}),
    [](const testing::TestParamInfo<DeltaCase>& i) { return std::string(i.param.name); });

TEST(TerminalRender, ColourModesSpellTheirColours) {
  struct Case {
    ColorMode mode;
    uint16_t cell;
    const char* sgr;
  };
  const Case cases[] = {
      {ColorMode::Ansi16, 0x1E41, "\x1b[93;44m"},
      {ColorMode::TrueColor, 0x1E41, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
      {ColorMode::TrueColor, 0x0641, "\x1b[38;2;170;85;0;48;2;0;0;0m"},
      {ColorMode::Ansi8, 0x1E41, "\x1b[1;33;44m"},
      {ColorMode::Ansi8, 0x0741, "\x1b[22;37;40m"},
  };
  for (const Case& c : cases) {
    ScreenRenderer r(c.mode);
    Cells cells = Filled(' ', 0x07);
    cells[0] = c.cell;
    const std::string out = Frame(r, cells);
    EXPECT_NE(out.find(std::string(c.sgr) + "A"), std::string::npos) << out;
  }
  // With 8 colours and bold, going bright only switches intensity, and from dark grey to a dark
  // colour intensity and colour both.
  ScreenRenderer r(ColorMode::Ansi8);
  Cells cells = Filled('x', 0x03);
  Frame(r, cells);
  cells[5] = 0x0B78;
  EXPECT_EQ(Frame(r, cells), "\x1b[;6H\x1b[1mx");
  cells[6] = 0x0878;
  EXPECT_EQ(Frame(r, cells), "\x1b[30mx");
  cells[7] = 0x0178;
  EXPECT_EQ(Frame(r, cells), "\x1b[22;34mx");
}

// Without colours each cell shows as a monochrome display shows it: a coloured background reversed,
// a bright foreground bold, blue on black underlined, black on black as nothing; blanks never
// underlined, and erased only where they are plain (an erase takes no reverse video along).
TEST(TerminalRender, MonochromeShowsTheAttributesAsAMonochromeDisplayDoes) {
  for (const char* term : {"xterm-256color", "vt100"}) {
    std::mt19937 rng(99);
    ScreenRenderer r(ColorMode::Mono);
    const TerminalFeatures features = FeaturesFor(term);
    r.SetFeatures(features);
    VirtualTerminal vt;
    Cells cells = Filled(' ', 0x07);
    const uint16_t kWords[] = {0x0720, 0x1F20, 0x0000, 0x1FCD, 0x0141,
                               0x7041, 0x0841, 0x08B2, 0x0F41, 0x0041};
    for (int frame = 0; frame < 60; ++frame) {
      for (int k = static_cast<int>(rng() % 300); k > 0; --k) {
        const auto i = static_cast<size_t>(rng() % kCells);
        const uint16_t word = rng() % 2 ? kWords[rng() % std::size(kWords)]
                                        : static_cast<uint16_t>((rng() % 256) | (rng() % 128) << 8);
        for (size_t n = rng() % 50; n > 0 && i + n < kCells; --n) cells[i + n] = word;
      }
      vt.Feed(Frame(r, cells));
      ASSERT_FALSE(testing::Test::HasFatalFailure()) << term << " frame " << frame;
      for (size_t i = 0; i < kCells; ++i) {
        const auto ch = static_cast<uint8_t>(cells[i]);
        const int fg = (cells[i] >> 8) & 15, bg = (cells[i] >> 12) & 7;
        const bool hidden = ch == 0 || ch == ' ' || ch == 0xFF || (bg == 0 && (fg & 7) == 0);
        ASSERT_EQ(vt.glyph[i], hidden ? " " : Shown(ch, features))
            << term << " frame " << frame << " cell " << i;
        const int want =
            (bg ? 4 : 0) | (!hidden && fg >= 8 ? 1 : 0) | (!hidden && !bg && (fg & 7) == 1 ? 2 : 0);
        const int mask = hidden ? ~1 : ~0;  // a blank's boldness does not show
        ASSERT_EQ(vt.attrs[i] & mask, want & mask) << term << " frame " << frame << " cell " << i;
      }
    }
  }
}

TEST(TerminalRender, TypedCharactersFollowTheCursor) {
  ScreenRenderer r;
  Cells cells = Filled(' ', 0x1E);
  for (int c = 0; c < 25; ++c)
    cells[static_cast<size_t>(At(6, c))] = static_cast<uint16_t>("Enter a day number   ? "[c % 23] | 0x1E00);
  Cursor cursor = At(6, 23, false);
  Frame(r, cells, cursor);
  cells[static_cast<size_t>(At(6, 23))] = 0x1E31;
  cursor.col = 24;
  EXPECT_EQ(Frame(r, cells, cursor), "1");
  cells[static_cast<size_t>(At(6, 24))] = 0x1E32;
  cursor.col = 25;
  const std::string out = Frame(r, cells, cursor);
  EXPECT_EQ(out, "2");
  EXPECT_LE(out.size(), 8u);
  // Backspace over it: the cell blanks and the cursor steps back.
  cells[static_cast<size_t>(At(6, 24))] = 0x1E20;
  cursor.col = 24;
  EXPECT_EQ(Frame(r, cells, cursor), "\b \b");
}

TEST(TerminalRender, AShortGapOfTheSameColoursIsWrittenOverNotSkipped) {
  ScreenRenderer r;
  Cells cells = Filled('x', 0x1E);
  Frame(r, cells);
  cells[static_cast<size_t>(At(9, 0))] = 0x1E41;
  cells[static_cast<size_t>(At(9, 3))] = 0x1E42;
  EXPECT_EQ(Frame(r, cells), "\x1b[10HAxxB") << "two cells rewritten cost less than CSI 2 C";
  // A gap in colours other than those in effect is moved over, not written.
  cells[static_cast<size_t>(At(11, 1))] = 0x1F78;
  cells[static_cast<size_t>(At(11, 0))] = 0x1E41;
  cells[static_cast<size_t>(At(11, 3))] = 0x1E42;
  EXPECT_EQ(Frame(r, cells), "\n\n\rA\x1b[97mx\x1b[C\x1b[93mB");
}

TEST(TerminalRender, NothingChangedSendsNothing) {
  ScreenRenderer r;
  Cells cells = Filled(0xB1, 0x17);
  const Cursor cursor = At(3, 4, true);
  EXPECT_FALSE(Frame(r, cells, cursor).empty());
  EXPECT_EQ(Frame(r, cells, cursor), "");
  EXPECT_EQ(Frame(r, cells, cursor, true), "");  // nothing blinks, so the phase changes nothing
}

TEST(TerminalRender, BlinkingCharactersVanishInTheOffPhase) {
  Cells cells = Filled(' ', 0x07);
  cells[At(0, 1)] = 0x8720;  // blink bit on a blank: nothing to blink
  cells[At(0, 2)] = 0x0041;  // black on black does not blink either way
  EXPECT_FALSE(ScreenRenderer::AnyBlink(cells.data()));
  cells[At(10, 10)] = 0x9E31;
  EXPECT_TRUE(ScreenRenderer::AnyBlink(cells.data()));

  ScreenRenderer r;
  VirtualTerminal vt;
  vt.Feed(Frame(r, cells));
  EXPECT_EQ(vt.glyph[At(10, 10)], "1");
  const std::string off = Frame(r, cells, {}, true);
  EXPECT_EQ(off, "\x1b[11;11H\x1b[44m ") << "only the blinking cell changes, its background stays";
  vt.Feed(off);
  EXPECT_EQ(vt.glyph[At(10, 10)], " ");
  EXPECT_EQ(vt.sgr[At(10, 10)].substr(3), "44");
  vt.Feed(Frame(r, cells, {}, false));
  EXPECT_EQ(vt.glyph[At(10, 10)], "1");
}

TEST(TerminalRender, CursorShapes) {
  ScreenRenderer r;
  Cells cells = Filled(' ', 0x07);
  Frame(r, cells);
  EXPECT_EQ(Frame(r, cells, At(0, 5, false)), "\x1b[;6H\x1b[3 q\x1b[?25h");
  EXPECT_EQ(Frame(r, cells, At(0, 5, true)), "\x1b[1 q");
  EXPECT_EQ(Frame(r, cells, {}), "\x1b[?25l");
  ScreenRenderer console(ColorMode::Ansi8);
  console.SetFeatures(FeaturesFor("linux"));
  Frame(console, cells);
  EXPECT_EQ(Frame(console, cells, At(1, 0, true)), "\n\x1b[?4c\x1b[?25h");
  // A terminal whose entry has no cursor style keeps its own shape.
  ScreenRenderer vt100(ColorMode::Ansi8);
  vt100.SetFeatures(FeaturesFor("vt100"));
  Frame(vt100, cells);
  EXPECT_EQ(Frame(vt100, cells, At(1, 0, true)), "\x1b[2H\x1b[?25h");
  EXPECT_EQ(Frame(vt100, cells, At(1, 0, false)), "");
}

TEST(TerminalRender, AFrameOfMoreThanEightCellsHidesTheCursorWhileItDraws) {
  for (const int changed : {8, 9}) {
    ScreenRenderer r;
    Cells cells = Filled(' ', 0x07);
    const Cursor cursor = At(2, 2, false);
    Frame(r, cells, cursor);
    for (int k = 0; k < changed; ++k) cells[static_cast<size_t>(At(5 + k, 7))] = 0x0741;
    const std::string out = Frame(r, cells, cursor);
    EXPECT_EQ(out.rfind("\x1b[?25l", 0) == 0, changed == 9) << changed;
    EXPECT_EQ(out.find("\x1b[?25h") != std::string::npos, changed == 9) << changed;
  }
}

TEST(TerminalRender, LargeFramesUseSynchronizedOutputOrHideTheCursor) {
  Cells a = Filled(0xB0, 0x01), b = Filled(0xB2, 0x13);
  const Cursor cursor = At(2, 2, false);
  ScreenRenderer plain;
  Frame(plain, a, cursor);
  std::string out = Frame(plain, b, cursor);
  EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);

  ScreenRenderer sync;
  sync.SetSyncOutput(true);
  out = Frame(sync, a, cursor);
  EXPECT_EQ(out.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
  a[7] = 0x01B1;
  out = Frame(sync, a, cursor);
  EXPECT_EQ(out.find("2026"), std::string::npos) << "a small frame is not wrapped";

  // After an invalidation everything goes out again, from a known colour state.
  sync.Invalidate();
  out = Frame(sync, a, cursor);
  EXPECT_NE(out.find("\x1b[0m"), std::string::npos);
  EXPECT_GT(out.size(), 2000u);
}

TEST(TerminalRender, AMoveFromTheTopLeftCornerRewritesTheCellsOnTheWay) {
  // The cursor left in the very first cell is a known position like any other.
  ScreenRenderer r;
  Cells cells = Filled('x', 0x1E);
  Frame(r, cells, At(0, 0, false));
  cells[2] = 0x1E41;
  EXPECT_EQ(Frame(r, cells, At(0, 0, false)), "xxA\r");
}

TEST(TerminalRender, ARepeatWeighsOnlyItsOwnRun) {
  // A changed cell of another glyph right after the run is not part of what the repeat saves:
  // five glyphs still go out as they are, and the next one after them.
  ScreenRenderer r;
  r.SetFeatures(FeaturesFor("xterm-256color"));
  Cells cells = Filled(' ', 0x1E);
  Frame(r, cells);
  std::fill(cells.begin() + At(3, 10), cells.begin() + At(3, 15), 0x1E2D);
  cells[static_cast<size_t>(At(3, 15))] = 0x1E41;
  EXPECT_EQ(Frame(r, cells), "\x1b[4;11H\x1b[93m-----A");
  // Two cells of the run already show it: moving over them would cost more than the repeat.
  Cells gap = Filled(' ', 0x1E);
  gap[static_cast<size_t>(At(6, 12))] = gap[static_cast<size_t>(At(6, 13))] = 0x1E2D;
  ScreenRenderer g;
  g.SetFeatures(FeaturesFor("xterm-256color"));
  Frame(g, gap);
  std::fill(gap.begin() + At(6, 10), gap.begin() + At(6, 15), 0x1E2D);
  EXPECT_EQ(Frame(g, gap), "\x1b[4D-\x1b[4b");
}

TEST(TerminalRender, TheCellAfterAnEraseToTheRowEndIsDrawnToo) {
  ScreenRenderer r;
  r.SetFeatures(FeaturesFor("xterm-256color"));
  Cells cells = Filled('x', 0x1E);
  VirtualTerminal vt;
  vt.Feed(Frame(r, cells));
  std::fill(cells.begin() + At(4, 76), cells.begin() + At(5, 0), 0x1E20);
  cells[static_cast<size_t>(At(5, 0))] = 0x1E41;
  const std::string out = Frame(r, cells);
  vt.Feed(out);
  EXPECT_NE(out.find("\x1b[K"), std::string::npos) << "the row's end is erased";
  EXPECT_EQ(vt.glyph[static_cast<size_t>(At(4, 79))], " ");
  EXPECT_EQ(vt.glyph[static_cast<size_t>(At(5, 0))], "A");
  EXPECT_EQ(vt.glyph[static_cast<size_t>(At(5, 1))], "x");
}

TEST(TerminalRender, TheScreenIsClearedFirstOnlyWhenMoreThanAQuarterOfItIsOneBlank) {
  // Every row ends in blanks: erased row by row, or cleared once and the glyphs written (shorter by
  // far). A clear is only tried when the commonest blank covers more than a quarter of the screen (500
  // cells).
  for (const int blanksPerRow : {20, 21}) {
    ScreenRenderer r;
    r.SetFeatures(FeaturesFor("xterm-256color"));
    VirtualTerminal vt;
    Cells cells = Filled(0xB2, 0x17);
    vt.Feed(Frame(r, cells, At(0, 0, false)));
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col)
        cells[static_cast<size_t>(At(row, col))] = col < 80 - blanksPerRow ? 0x1741 : 0x1720;
    const std::string out = Frame(r, cells, At(0, 0, false));
    vt.Feed(out);
    size_t lineErases = 0;
    for (size_t at = out.find("\x1b[K"); at != std::string::npos; at = out.find("\x1b[K", at + 1))
      ++lineErases;
    // The last row's blanks run to the screen's end either way: one erase of the display.
    EXPECT_EQ(lineErases, blanksPerRow == 20 ? 24u : 0u) << blanksPerRow;
    for (int i = 0; i < kCells; ++i)
      ASSERT_EQ(vt.glyph[static_cast<size_t>(i)], i % 80 < 80 - blanksPerRow ? "A" : " ")
          << blanksPerRow << " " << i;
  }
}

TEST(TerminalRender, AShorterTerminalCountsOnlyItsOwnRows) {
  // On 24 rows, after a frame that cleared the whole screen, the rows below the terminal's are no
  // change: eight cells still leave the cursor shown.
  ScreenRenderer r;
  r.SetFeatures(FeaturesFor("xterm-256color"));
  r.SetRows(24);
  Cells cells = Filled(0xB2, 0x17);
  const Cursor cursor = At(2, 2, false);
  Frame(r, cells, cursor);
  cells = Filled(' ', 0x17);
  for (int row = 0; row < 24; ++row) cells[static_cast<size_t>(At(row, 0))] = 0x1741;
  ASSERT_NE(Frame(r, cells, cursor).find("\x1b[J"), std::string::npos) << "the screen is cleared";
  for (int k = 0; k < 8; ++k) cells[static_cast<size_t>(At(5 + k, 7))] = 0x1742;
  const std::string out = Frame(r, cells, cursor);
  EXPECT_EQ(out.find("\x1b[?25l"), std::string::npos) << out;
  EXPECT_EQ(Frame(r, cells, cursor), "");
}

// The colour sequences (CSI ... m) in out, as their parameter lists.
std::vector<std::string> Sgrs(const std::string& out) {
  std::vector<std::string> sgrs;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) ++end;
    if (end < out.size() && out[end] == 'm') sgrs.push_back(out.substr(at + 2, end - at - 2));
  }
  return sgrs;
}

TEST(TerminalRender, ALargeFrameMayGoOutColourByColourOrBackgroundByBackground) {
  ScreenRenderer r;
  r.SetFeatures(FeaturesFor("xterm-256color"));
  VirtualTerminal vt;
  const Cells before = Filled('x', 0x1E);
  Cells cells = before;
  // Two foregrounds alternating cell by cell: all of the one colour, then all of the other, so
  // that the colour changes once rather than at every cell.
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 40; ++col) cells[static_cast<size_t>(At(row, col))] = col % 2 ? 0x1F71 : 0x1E70;
  vt.Feed(Frame(r, before));
  std::string out = Frame(r, cells);
  vt.Feed(out);
  EXPECT_EQ(Sgrs(out), std::vector<std::string>{"97"});
  EXPECT_EQ(vt.glyph[static_cast<size_t>(At(9, 38))] + vt.glyph[static_cast<size_t>(At(9, 39))], "pq");

  // Rows of one background between rows of another, glyphs of two foregrounds with blanks between
  // them: background by background, the blanks go out in whatever foreground is set, and each
  // background is set once.
  r.Invalidate();
  vt.Feed(Frame(r, before));
  cells = before;
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 40; ++col) {
      const int k = col % 4;
      const uint16_t word = row % 2 ? 0x0777 : k == 0 ? 0x1E70 : k == 2 ? 0x1F71 : 0x1020;
      cells[static_cast<size_t>(At(row, col))] = word;
    }
  out = Frame(r, cells);
  vt.Feed(out);
  int backgrounds = 0;
  for (const std::string& sgr : Sgrs(out))
    for (const char* bg : {"40", "44"})
      if (sgr == bg || sgr.ends_with(std::string(";") + bg)) ++backgrounds;
  EXPECT_EQ(backgrounds, 2) << out;
  EXPECT_NE(out.find("p \x1b[97mq \x1b[93mp"), std::string::npos) << out;
  for (int i = 0; i < kCells; ++i) {
    const auto ch = static_cast<uint8_t>(cells[static_cast<size_t>(i)]);
    ASSERT_EQ(vt.glyph[static_cast<size_t>(i)], ch == ' ' ? " " : std::string(1, static_cast<char>(ch))) << i;
  }
}

}  // namespace
