/*
 * Checks the bytes the screen renderer sends for a frame of 80 x 25 character and attribute words.
 * Some tests compare the bytes exactly; others feed them to a small virtual terminal and compare
 * what it ends up showing. A renderer remembers what it last sent, so most tests draw one frame to
 * set the starting state and judge the next. A VirtualTerminal likewise keeps its cells, colours
 * and cursor between feeds and must be given each frame of its renderer, in order.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "platform/pc/cp437.h"
#include "platform/terminal/render.h"

namespace {

using platform::ColorMode;
using platform::CursorView;
using platform::ScreenRenderer;

constexpr int kCells = ScreenRenderer::kCells;
using Cells = std::array<uint16_t, kCells>;

// The character goes in the low byte and the attribute in the high byte: 0xB2 with 0x17 gives
// 0x17B2.
Cells Filled(uint8_t ch, uint8_t attr) {
  Cells c;
  c.fill(static_cast<uint16_t>(ch | attr << 8));
  return c;
}

// Rows and columns count from 0 here but from 1 in the escape sequences: At(9, 39) is cell 759 and
// is addressed as 10;40.
int At(int row, int col) {
  return row * 80 + col;
}

// A terminal of 80 x 25 that understands the sequences the renderer may send, so that tests can
// check what a frame leaves on screen rather than how it spells it.
struct VirtualTerminal {
  std::array<std::string, kCells> glyph;
  std::array<std::string, kCells> sgr;  // the colour parameters in effect when the cell was written
  std::string fg = "?", bg = "?";
  int row = 0, col = 0;
  bool cursorShown = true;
  std::string shape;
  std::string lastGlyph;  // what a repeat repeats: only ever the glyph just written

  // The # marks a cell that nothing has written yet, so one the renderer forgot shows up as a
  // wrong glyph.
  VirtualTerminal() {
    glyph.fill("#");
    sgr.fill("");
  }

  // An omitted parameter is an empty string and takes the default of its sequence.
  static int Num(const std::string& s, int fallback) { return s.empty() ? fallback : std::stoi(s); }

  // Reads the bytes one sequence, control or UTF-8 character at a time and fails on whatever the
  // renderer is not expected to send. A fatal assertion leaves only the function it stands in, so
  // the random test asks HasFatalFailure after each frame.
  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences expected";
        size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        ASSERT_LT(j, bytes.size()) << "unterminated sequence";
        const std::string params = bytes.substr(i + 2, j - i - 2);
        // Copied before lastGlyph is cleared. Any sequence, a repeat included, clears it, so a
        // repeat passes only directly after a printed glyph.
        const std::string repeated = bytes[j] == 'b' ? lastGlyph : "";
        lastGlyph.clear();
        if (bytes[j] == 'b') {
          ASSERT_EQ(repeated.size(), 1u)
              << "a repeat that does not follow a glyph of one byte (all tmux repeats)";
          // The glyph itself was already written once: a dash followed by 39b fills 40 cells.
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
        ASSERT_LT(row, 24) << "a line feed on the last row would scroll";
        ++row, ++i;
      } else if (b == '\b') {
        lastGlyph.clear();
        if (col > 0) --col;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "raw control byte " << int(b);
        ASSERT_NE(b, 0x7F);
        // The lead byte tells the length of a UTF-8 character: 0xE2, which begins the box and
        // shade glyphs, means 3 bytes.
        size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        Put(bytes.substr(i, len));
        lastGlyph = bytes.substr(i, len);
        i += len;
      }
    }
  }

  // Stores the glyph along with the colours in effect, as foreground/background, for example
  // 93/44.
  void Put(const std::string& g) {
    ASSERT_LT(col, 80) << "write past the last column";
    glyph[static_cast<size_t>(At(row, col))] = g;
    sgr[static_cast<size_t>(At(row, col))] = fg + "/" + bg;
    // After a write in column 79 the cursor stays there, so the renderer has to move it to reach
    // the next row.
    if (col < 79) ++col;  // no autowrap
  }

  // Erasing leaves blanks in the background in effect and the cursor where it was.
  void Erase(int from, int to) {
    for (int k = from; k < to; ++k) {
      glyph[static_cast<size_t>(k)] = " ";
      // The word erased stands where the foreground would, because an erase sets only the
      // background.
      sgr[static_cast<size_t>(k)] = "erased/" + bg;
    }
  }

  // Carries out one sequence, given its parameters and its final byte.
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
    // The last parameter has no semicolon after it. This push also makes p[0] exist when there are
    // no parameters at all.
    p.push_back(cur);
    switch (final) {
      case 'H':
        // An empty row means 1, so ;6 goes to row 0, column 5, and no parameters at all go to the
        // top left.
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
        // One sequence may set several colours. Codes 1 and 22, which LinuxConsole mode uses for
        // intensity, count as failures, so that mode's output cannot be fed here.
        for (size_t k = 0; k < p.size(); ++k) {
          const int v = Num(p[k], 0);
          if (v == 0)
            fg = bg = "default";
          else if (v == 38 || v == 48) {
            // The form is 38;2;r;g;b, so 38;2;255;255;85 is stored as 255,255,85.
            std::string rgb = p[k + 2] + "," + p[k + 3] + "," + p[k + 4];
            (v == 38 ? fg : bg) = rgb;
            // Together with the loop's own step this skips all five numbers, so in
            // 38;2;255;255;85;48;2;0;0;170 the next one read is 48.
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
        // Other private modes pass without effect.
        if (params == "?25") cursorShown = final == 'h';
        break;
      case 'q':
        // The space before the q counts as part of the parameters, so a shape reads "1 " or "3 ".
        shape = params;
        break;
      case 'K':
        ASSERT_EQ(params, "") << "only erasing to the end of the line is expected";
        // The end is exclusive: from row 4, column 5, cells 325 to 399 are erased.
        Erase(At(row, col), At(row, 0) + 80);
        break;
      case 'J':
        if (params == "2")
          Erase(0, kCells);
        else if (params == "")
          Erase(At(row, col), kCells);
        else
          ADD_FAILURE() << "unexpected erase " << params;
        break;
      default:
        ADD_FAILURE() << "unexpected CSI final " << final;
    }
    ASSERT_TRUE(row >= 0 && row < 25 && col >= 0 && col < 80) << "cursor left the screen";
  }
};

// Renders one frame and returns the bytes it took. Callers drop the result when the frame only
// sets the starting state.
std::string Frame(ScreenRenderer& r, const Cells& cells, CursorView cursor = {}, bool blinkHidden = false) {
  std::string out;
  r.Render(cells.data(), cursor, blinkHidden, out);
  return out;
}

// Colours the ANSI renderer uses for PC foreground / background numbers.
std::string AnsiFg(int pc) {
  // The PC has blue in bit 0 and red in bit 2, ANSI the other way round. PC 1, blue, becomes 34,
  // and PC 14, yellow, is 90 + ansi[6] = 93.
  static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return std::to_string(pc < 8 ? 30 + ansi[pc] : 90 + ansi[pc - 8]);
}
// Takes 0 to 7 only; callers mask off the blink bit first.
std::string AnsiBg(int pc) {
  static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return std::to_string(40 + ansi[pc]);
}

// Runs the same random frames once for each set of terminal features, since erases and repeats may
// change the bytes but not the picture.
class TerminalRenderFeatures : public testing::TestWithParam<platform::TerminalFeatures> {};

TEST_P(TerminalRenderFeatures, RandomFramesLeaveExactlyTheCellsOnScreen) {
  // The fixed seed makes a failing frame number come up again on the next run.
  std::mt19937 rng(1234);
  ScreenRenderer r(ColorMode::Ansi16);
  r.SetFeatures(GetParam());
  VirtualTerminal vt;
  Cells cells = Filled(' ', 0x07);
  // A few blank looks and glyphs, so that runs, blank row ends and cleared screens come up often.
  const uint16_t kRunWords[] = {0x0720, 0x1720, 0x1700, 0x07B1, 0x1EB2, 0x1ECD, 0x0741};
  for (int frame = 0; frame < 400; ++frame) {
    // The first three run words are blanks, so every 25th frame starts from an empty screen.
    if (frame % 25 == 0) cells.fill(kRunWords[rng() % 3]);
    // Every tenth frame changes much of the screen, the others at most 39 places, so both large
    // and small updates are covered.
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
    CursorView cursor;
    // In every third frame the cursor stays hidden.
    if (frame % 3)
      cursor = CursorView{true, static_cast<int>(rng() % 25), static_cast<int>(rng() % 80), frame % 2 == 0};
    vt.Feed(Frame(r, cells, cursor));
    ASSERT_FALSE(testing::Test::HasFatalFailure()) << "frame " << frame;
    for (int i = 0; i < kCells; ++i) {
      const auto ch = static_cast<uint8_t>(cells[static_cast<size_t>(i)]);
      const int attr = cells[static_cast<size_t>(i)] >> 8;
      // Codes 0, 0x20 and 0xFF all show as an empty cell. Its foreground cannot be seen, so it is
      // not compared below and the renderer may leave it as it was.
      const bool blank = ch == 0 || ch == ' ' || ch == 0xFF;
      const std::string want = blank ? " " : std::string(platform::Cp437Glyph(ch));
      ASSERT_EQ(vt.glyph[static_cast<size_t>(i)], want) << "frame " << frame << " cell " << i;
      const std::string& sgr = vt.sgr[static_cast<size_t>(i)];
      // The part after the slash is the background: 93/44 gives 44, erased/40 gives 40.
      const std::string bg = sgr.substr(sgr.find('/') + 1);
      ASSERT_EQ(bg, AnsiBg((attr >> 4) & 7)) << "frame " << frame << " cell " << i;
      if (!blank) {
        ASSERT_EQ(sgr.substr(0, sgr.find('/')), AnsiFg(attr & 15)) << "cell " << i;
      }
    }
    ASSERT_EQ(vt.cursorShown, cursor.visible);
    // A hidden cursor may be left anywhere, so its place and shape matter only while it shows.
    if (cursor.visible) {
      ASSERT_EQ(vt.row, cursor.row);
      ASSERT_EQ(vt.col, cursor.col);
      ASSERT_EQ(vt.shape, cursor.block ? "1 " : "3 ");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalRenderFeatures,
                         testing::Values(platform::TerminalFeatures{}, platform::FeaturesForTerm("linux"),
                                         platform::FeaturesForTerm("xterm-256color")),
                         [](const testing::TestParamInfo<platform::TerminalFeatures>& i) {
                           // These become part of the test names, which must differ within the
                           // suite.
                           return std::string(i.param.repeat  ? "EraseAndRepeat"
                                              : i.param.erase ? "Erase"
                                                              : "Plain");
                         });

TEST(TerminalRender, ErasesAndRepeatsWhereTheyAreShorter) {
  // The starting screen has no blanks: a shade everywhere and a strip of 40 double lines in row 3.
  // Any blank in a later frame is therefore a change.
  Cells windows = Filled(0xB2, 0x17);
  for (int i = At(3, 10); i < At(3, 50); ++i) windows[static_cast<size_t>(i)] = 0x1ECD;
  Cells frame = windows;
  for (int c = 0; c < 5; ++c)
    frame[static_cast<size_t>(At(4, c))] = static_cast<uint16_t>("Hello"[c] | 0x0700);
  // These blanks are black like those an erase leaves, so the unlike foreground must not prevent
  // the single erase to the end of the row.
  for (int c = 5; c < 80; ++c) frame[static_cast<size_t>(At(4, c))] = 0x0F20;  // another foreground
  struct Case {
    const char* name;
    const char* term;
    Cells from, to;
    const char* bytes;
  };
  // Each case draws from, then checks the bytes that turn it into to. A column of 1 is left out,
  // so row 4 is addressed as 5H.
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
      {"a run of one glyph", "xterm", Filled(' ', 0x07),
       [&] {
         Cells c = Filled(' ', 0x07);
         // Forty dashes go out as one dash and a repeat of 39.
         std::fill(c.begin() + At(3, 10), c.begin() + At(3, 50), 0x1E2D);
         return c;
       }(),
       "\x1b[4;11H\x1b[93;44m-\x1b[39b"},
      {"a run of a glyph of more than one byte", "xterm", Filled(' ', 0x07),
       [&] {
         Cells c = Filled(' ', 0x07);
         // The double line takes three bytes in UTF-8, so its four cells are spelled out even
         // where repeats are available.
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
    r.SetFeatures(platform::FeaturesForTerm(c.term));
    Frame(r, c.from);
    EXPECT_EQ(Frame(r, c.to), c.bytes) << c.name;
  }
  EXPECT_FALSE(platform::FeaturesForTerm("tmux-256color").erase);
  EXPECT_FALSE(platform::FeaturesForTerm(nullptr).repeat);
}

TEST(TerminalRender, EveryCodeIsAGlyphAndNoControlByteGoesOut) {
  ScreenRenderer r;
  Cells cells = Filled(' ', 0x07);
  // Each code sits in the cell of its own number, which is why the glyphs can be looked up by code
  // below.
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

// Fills the screen with one word, changes a single cell and expects exactly the bytes of the case.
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
  // The longest case, ForegroundOnly, takes 14: 8 for the move, 5 for the colour and 1 for the
  // letter.
  EXPECT_LE(out.size(), 17u);
}

// GoogleTest finds this by argument lookup and prints the name; without it a failure would show
// the raw bytes of the struct.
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
      {ColorMode::LinuxConsole, 0x1E41, "\x1b[1;33;44m"},
      {ColorMode::LinuxConsole, 0x0741, "\x1b[22;37;40m"},
  };
  for (const Case& c : cases) {
    ScreenRenderer r(c.mode);
    Cells cells = Filled(' ', 0x07);
    cells[0] = c.cell;
    const std::string out = Frame(r, cells);
    // The first frame draws the whole screen, so the colours and the letter are searched for
    // within it.
    EXPECT_NE(out.find(std::string(c.sgr) + "A"), std::string::npos) << out;
  }
  // Linux: going bright only switches intensity.
  ScreenRenderer r(ColorMode::LinuxConsole);
  Cells cells = Filled('x', 0x03);
  Frame(r, cells);
  // Colour 3 becomes 11, the same hue with the bright bit set, and the glyph stays x, so the
  // intensity code is the only colour change needed.
  cells[5] = 0x0B78;
  EXPECT_EQ(Frame(r, cells), "\x1b[;6H\x1b[1mx");
}

TEST(TerminalRender, TypedCharactersFollowTheCursor) {
  ScreenRenderer r;
  Cells cells = Filled(' ', 0x1E);
  // The text has 23 characters and c % 23 starts it again, so columns 23 and 24 hold E and n until
  // they are typed over.
  for (int c = 0; c < 25; ++c)
    cells[static_cast<size_t>(At(6, c))] = static_cast<uint16_t>("Enter a day number   ? "[c % 23] | 0x1E00);
  CursorView cursor{true, 6, 23, false};
  Frame(r, cells, cursor);
  cells[static_cast<size_t>(At(6, 23))] = 0x1E31;
  cursor.col = 24;
  // Writing the character moves the terminal's cursor from 23 to 24, just where it is wanted, so
  // no move is sent.
  EXPECT_EQ(Frame(r, cells, cursor), "1");
  cells[static_cast<size_t>(At(6, 24))] = 0x1E32;
  cursor.col = 25;
  const std::string out = Frame(r, cells, cursor);
  EXPECT_EQ(out, "2");
  EXPECT_LE(out.size(), 8u);
  // Backspace over it: the cell blanks and the cursor steps back.
  cells[static_cast<size_t>(At(6, 24))] = 0x1E20;
  cursor.col = 24;
  // From column 25 the first \b goes to 24, the space blanks that cell and steps to 25, and the
  // second \b returns to 24.
  EXPECT_EQ(Frame(r, cells, cursor), "\b \b");
}

TEST(TerminalRender, NothingChangedSendsNothing) {
  ScreenRenderer r;
  Cells cells = Filled(0xB1, 0x17);
  const CursorView cursor{true, 3, 4, true};
  EXPECT_FALSE(Frame(r, cells, cursor).empty());
  EXPECT_EQ(Frame(r, cells, cursor), "");
  EXPECT_EQ(Frame(r, cells, cursor, true), "");  // nothing blinks, so the phase changes nothing
}

TEST(TerminalRender, BlinkingCharactersVanishInTheOffPhase) {
  Cells cells = Filled(' ', 0x07);
  cells[At(0, 1)] = 0x8720;  // blink bit on a blank: nothing to blink
  cells[At(0, 2)] = 0x0041;  // black on black does not blink either way
  EXPECT_FALSE(ScreenRenderer::AnyBlink(cells.data()));
  // Attribute 0x9E is the blink bit, background 1 and foreground 14, on the character 1.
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
  // The entry reads 93/44: only the background was sent, so the foreground is still the one from
  // the frame before, and the background starts at index 3.
  EXPECT_EQ(vt.sgr[At(10, 10)].substr(3), "44");
  vt.Feed(Frame(r, cells, {}, false));
  EXPECT_EQ(vt.glyph[At(10, 10)], "1");
}

TEST(TerminalRender, CursorShapeFromTheBiosDataArea) {
  struct Case {
    uint8_t col, row, end, start;
    CursorView want;
  };
  const Case cases[] = {
      {5, 6, 0x07, 0x27, {}},                   // the console's switched-off cursor
      {5, 6, 0x07, 0x07, {true, 6, 5, false}},  // overtype: one line
      {5, 6, 0x07, 0x06, {true, 6, 5, false}},  // the power-on two-line underline
      {5, 6, 0x07, 0x04, {true, 6, 5, true}},   // insert: lower half
      {5, 6, 0x0C, 0x0C, {true, 6, 5, false}},  // monochrome underline
      {5, 6, 0x03, 0x05, {}},                   // start below the end shows nothing
      {80, 6, 0x07, 0x07, {}},                  // off the screen
      {0, 25, 0x07, 0x07, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::CursorFromBios(c.col, c.row, c.end, c.start), c.want);

  ScreenRenderer r;
  Cells cells = Filled(' ', 0x07);
  Frame(r, cells);
  EXPECT_EQ(Frame(r, cells, {true, 0, 5, false}), "\x1b[;6H\x1b[3 q\x1b[?25h");
  // The cursor is already shown in the right place, so only its shape goes out.
  EXPECT_EQ(Frame(r, cells, {true, 0, 5, true}), "\x1b[1 q");
  EXPECT_EQ(Frame(r, cells, {}), "\x1b[?25l");
  ScreenRenderer console(ColorMode::LinuxConsole, true);
  Frame(console, cells);
  // In this mode the shape is set by ?4c in place of a sequence ending in q.
  EXPECT_EQ(Frame(console, cells, {true, 1, 0, true}), "\x1b[2H\x1b[?4c\x1b[?25h");
}

TEST(TerminalRender, LargeFramesUseSynchronizedOutputOrHideTheCursor) {
  Cells a = Filled(0xB0, 0x01), b = Filled(0xB2, 0x13);
  const CursorView cursor{true, 2, 2, false};
  ScreenRenderer plain;
  Frame(plain, a, cursor);
  // Every cell differs from the frame before, which makes this a large frame.
  std::string out = Frame(plain, b, cursor);
  // Searching backwards from position 0 can match only at the start, so this tests what the output
  // begins with.
  EXPECT_EQ(out.rfind("\x1b[?25l", 0), 0u);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);

  ScreenRenderer sync;
  sync.SetSyncOutput(true);
  out = Frame(sync, a, cursor);
  EXPECT_EQ(out.rfind("\x1b[?2026h", 0), 0u);
  // The closing sequence is 8 bytes long and has to be the last thing sent.
  EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
  a[7] = 0x01B1;
  out = Frame(sync, a, cursor);
  EXPECT_EQ(out.find("2026"), std::string::npos) << "a small frame is not wrapped";

  // After an invalidation everything goes out again, from a known colour state.
  sync.Invalidate();
  // Cells and cursor are the same as in the last frame, so without the invalidation this would
  // send nothing.
  out = Frame(sync, a, cursor);
  EXPECT_NE(out.find("\x1b[0m"), std::string::npos);
  EXPECT_GT(out.size(), 2000u);
}

}  // namespace
