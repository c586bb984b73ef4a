#include "console/console.h"

#include <gtest/gtest.h>

#include "console/tones.h"
#include "pc/headless.h"
#include "pc/keys.h"
#include "pc/run_error.h"

namespace {

using pc::HeadlessMachine;
using pc::kTickClocks;

class ConsoleTest : public ::testing::Test {
 protected:
  HeadlessMachine m;
  pc::MachineScope scope{m};

  // Marks every cell of rows 1-25 with its row's letter so scrolling shows.
  void MarkRows() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        m.Pc().PokeWord(0xB8000 + static_cast<uint32_t>(((r - 1) * 80 + c - 1) * 2),
                        static_cast<uint16_t>(('A' + r - 1) | 0x0700));
  }
  std::string Row(int r) { return m.RowText(r); }
};

TEST_F(ConsoleTest, ClearScreenTakesTheLastColourAndHomesTheCursor) {
  console::ClearScreen();
  EXPECT_EQ(m.AttrAt(12, 40), 0x07);
  console::SetColor(14, 1);
  console::Locate(10, 10);
  console::ClearScreen();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(m.CharAt(r, c), ' ');
      ASSERT_EQ(m.AttrAt(r, c), 0x1E);
    }
  EXPECT_EQ(console::State().CursorRow, 1);
  EXPECT_EQ(console::State().CursorCol, 1);
  // The hardware cursor went there too, switched off.
  EXPECT_EQ(m.Pc().CursorRow(), 1);
  EXPECT_EQ(m.Pc().CursorCol(), 1);
  EXPECT_EQ(m.Pc().Peek(0x461) & 0x20, 0x20);
}

TEST_F(ConsoleTest, SetColorAttributesAndLimits) {
  struct Case {
    int16_t fore, back;
    uint8_t attr;
  };
  for (const Case& c : {Case{14, 2, 0x2E}, Case{14, 1, 0x1E}, Case{20, 9, 0x94}, Case{31, 15, 0xFF},
                        Case{15, 0, 0x0F}, Case{16, 0, 0x80}, Case{7, 0, 0x07}}) {
    console::SetColor(c.fore, c.back);
    EXPECT_EQ(console::State().TextAttr, c.attr) << c.fore << "," << c.back;
    EXPECT_EQ(console::State().FillAttr, c.attr);
  }
  // A left-out value keeps the last colour number.
  console::SetColor(std::nullopt, 3);
  EXPECT_EQ(console::State().TextAttr, 0x37);
  for (auto [f, b] : {std::pair<int16_t, int16_t>{32, 0}, {1, 16}, {-1, 0}, {0, -1}}) {
    try {
      console::SetColor(f, b);
      ADD_FAILURE() << "accepted " << f << "," << b;
    } catch (const pc::RunError& e) {
      EXPECT_EQ(e.Number, pc::error::kIllegalFunctionCall);
    }
  }
  EXPECT_THROW(console::SetColor(std::nullopt, std::nullopt), pc::RunError);
}

TEST_F(ConsoleTest, LocateLimitsFollowTheKeyLine) {
  console::Locate(25, 1);
  EXPECT_EQ(console::State().CursorRow, 25);
  console::Locate(24, 80);
  for (auto [r, c] : {std::pair<int16_t, int16_t>{0, 1}, {26, 1}, {1, 81}, {1, 0}, {-5, 1}}) {
    EXPECT_THROW(console::Locate(r, c), pc::RunError) << r << "," << c;
  }
  console::State().KeyLineOn = true;
  EXPECT_THROW(console::Locate(25, 1), pc::RunError);
}

TEST_F(ConsoleTest, PrintLineWrapsAndMovesDown) {
  console::ClearScreen();
  // 80 characters from column 1 fill the row and leave the cursor at the start of the next.
  console::Locate(5, 1);
  console::PrintLine(std::string(80, 'x'));
  EXPECT_EQ(Row(5), std::string(80, 'x'));
  EXPECT_EQ(console::State().CursorRow, 6);
  EXPECT_EQ(console::State().CursorCol, 1);
  // 30 characters at column 60 do not fit: they start on the next row.
  console::Locate(8, 60);
  console::PrintLine(std::string(30, 'y'));
  EXPECT_EQ(m.CharAt(8, 60), ' ');
  EXPECT_EQ(Row(9).substr(0, 30), std::string(30, 'y'));
  EXPECT_EQ(console::State().CursorRow, 10);
  // 20 characters at column 60 stay on the row and end in column 79.
  console::Locate(12, 60);
  console::PrintLine(std::string(20, 'z'));
  EXPECT_EQ(m.CharAt(12, 79), 'z');
  EXPECT_EQ(m.CharAt(12, 80), ' ');
  EXPECT_EQ(console::State().CursorRow, 13);
  // An empty text only starts a new line.
  console::PrintLine("");
  EXPECT_EQ(console::State().CursorRow, 14);
}

TEST_F(ConsoleTest, ScrollingKeepsRow25) {
  console::ClearScreen();
  MarkRows();
  console::SetColor(14, 1);
  console::Locate(24, 1);
  console::PrintLine("last");
  EXPECT_EQ(Row(1), std::string(80, 'B'));  // row 1 is lost
  EXPECT_EQ(Row(23).substr(0, 4), "last");
  EXPECT_EQ(Row(24), std::string(80, ' '));
  EXPECT_EQ(m.AttrAt(24, 1), 0x1E);
  EXPECT_EQ(Row(25), std::string(80, 'Y'));  // row 25 never moves
  EXPECT_EQ(console::State().CursorRow, 24);

  // Printing on row 25 writes there, then scrolls 1-24 and leaves the cursor on row 24.
  console::Locate(25, 1);
  console::PrintLine("bottom");
  EXPECT_EQ(Row(25).substr(0, 6), "bottom");
  EXPECT_EQ(Row(22).substr(0, 4), "last");
  EXPECT_EQ(console::State().CursorRow, 24);
  EXPECT_EQ(console::State().CursorCol, 1);
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursor) {
  struct Case {
    uint8_t ch;
    int16_t row, col;  // from
    int toRow, toCol;
  };
  // 11 homes; 28 to 31 step right, left, up and down and stop at the edges (row 24 below).
  for (const Case& c : {Case{11, 9, 30, 1, 1}, Case{28, 9, 30, 9, 31}, Case{28, 9, 80, 9, 80},
                        Case{29, 9, 30, 9, 29}, Case{29, 9, 1, 9, 1}, Case{30, 9, 30, 8, 30},
                        Case{30, 1, 30, 1, 30}, Case{31, 9, 30, 10, 30}, Case{31, 24, 30, 24, 30}}) {
    SCOPED_TRACE(testing::Message() << int{c.ch} << " at " << c.row << "," << c.col);
    console::ClearScreen();
    console::Locate(c.row, c.col);
    console::WriteChar(c.ch);
    EXPECT_EQ(console::State().CursorRow, c.toRow);
    EXPECT_EQ(console::State().CursorCol, c.toCol);
    EXPECT_EQ(m.Pc().CursorRow(), c.toRow);
    EXPECT_EQ(m.Pc().CursorCol(), c.toCol);
    for (int r = 1; r <= 25; ++r) ASSERT_EQ(Row(r), std::string(80, ' ')) << "row " << r;  // nothing written
  }
}

TEST_F(ConsoleTest, TabBlanksToTheNextEighthColumnAndNoFurtherThanTheRowEnd) {
  struct Case {
    int16_t col;
    int row, endCol;  // where the cursor is afterwards
    int blankFrom, blankTo;
  };
  // From columns 73 to 80 the stop is column 81: the row is blanked to its end and the next
  // character wraps; past the end the tab goes onto the next row first.
  for (const Case& c : {Case{1, 5, 9, 1, 8}, Case{8, 5, 9, 8, 8}, Case{9, 5, 17, 9, 16},
                        Case{73, 5, 81, 73, 80}, Case{76, 5, 81, 76, 80}, Case{80, 5, 81, 80, 80}}) {
    SCOPED_TRACE(c.col);
    MarkRows();
    console::Locate(5, c.col);
    console::WriteChar(9);
    EXPECT_EQ(console::State().CursorRow, c.row);
    EXPECT_EQ(console::State().CursorCol, c.endCol);
    const std::string row = Row(5);
    for (int col = 1; col <= 80; ++col) {
      const bool blank = col >= c.blankFrom && col <= c.blankTo;
      ASSERT_EQ(row[static_cast<size_t>(col - 1)], blank ? ' ' : 'E') << "column " << col;
    }
    EXPECT_EQ(Row(6), std::string(80, 'F'));
  }
  // Standing past column 80, the tab wraps first and blanks columns 1-8 of the next row.
  MarkRows();
  console::Locate(5, 80);
  console::PrintText("x\t");
  EXPECT_EQ(console::State().CursorRow, 6);
  EXPECT_EQ(console::State().CursorCol, 9);
  EXPECT_EQ(Row(6), std::string(8, ' ') + std::string(72, 'F'));
}

TEST_F(ConsoleTest, StartOnRow25ScrollsAtTheFirstOperation) {
  pc::HeadlessOptions o;
  o.cursorRow = 25;
  o.cursorCol = 7;
  HeadlessMachine m2(o);
  pc::MachineScope s2(m2);
  for (int r = 1; r <= 25; ++r)
    m2.Pc().PokeWord(0xB8000 + static_cast<uint32_t>((r - 1) * 160),
                     static_cast<uint16_t>(('A' + r - 1) | 0x0700));
  EXPECT_EQ(console::State().CursorRow, 24);
  EXPECT_EQ(console::State().CursorCol, 7);
  console::PrintText("!");
  EXPECT_EQ(m2.CharAt(1, 1), 'B');
  EXPECT_EQ(m2.CharAt(24, 1), ' ');
  EXPECT_EQ(m2.CharAt(25, 1), 'Y');
  EXPECT_EQ(m2.CharAt(24, 7), '!');
}

TEST_F(ConsoleTest, PollKeyTexts) {
  EXPECT_EQ(console::PollKey(), "");
  m.Pc().StoreKey(pc::key::kEnter);
  m.Pc().StoreKey(0x0000);  // Ctrl+Break as the BIOS stores it: dropped
  m.Pc().StoreKey(pc::key::kF1);
  m.Pc().StoreKey(0x48E0);  // grey cursor up
  m.Pc().StoreKey(0x1E61);
  EXPECT_EQ(console::PollKey(), "\r");
  EXPECT_EQ(console::PollKey(), std::string("\0;", 2));
  EXPECT_EQ(console::PollKey(), std::string("\0H", 2));
  EXPECT_EQ(console::PollKey(), "a");
  EXPECT_EQ(console::PollKey(), "");
}

TEST_F(ConsoleTest, PollKeyReadsRedirectedInputAndEndsAtItsEnd) {
  pc::HeadlessOptions o;
  o.stdinRedirected = true;
  HeadlessMachine m2(o);
  pc::MachineScope s2(m2);
  m2.FeedStdin("a\n");
  EXPECT_EQ(console::PollKey(), "a");
  EXPECT_EQ(console::PollKey(), "\n");
  EXPECT_THROW(console::PollKey(), pc::ProgramEnd);
}

struct PauseCase {
  int32_t seconds;
  uint64_t ticks;
};

class PauseLength : public ConsoleTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseLength, CountsStandardTicks) {
  const uint64_t start = m.Pc().Clock();
  console::PauseSeconds(GetParam().seconds);
  EXPECT_EQ(m.Pc().Clock() - start, GetParam().ticks * kTickClocks);
}

void PrintTo(const PauseCase& c, std::ostream* os) {
  *os << c.seconds << " s = " << c.ticks << " ticks";
}

INSTANTIATE_TEST_SUITE_P(Seconds, PauseLength,
                         ::testing::Values(PauseCase{1, 18}, PauseCase{3, 55}, PauseCase{5, 91},
                                           PauseCase{2, 36}, PauseCase{4, 73}),
                         [](const ::testing::TestParamInfo<PauseCase>& info) {
                           return std::to_string(info.param.seconds) + "Seconds";
                         });

// What arrives during a one-second pause, when the pause ends, and what is left for PollKey.
struct PauseEnd {
  const char* name;
  void (*arrive)(HeadlessMachine&);
  uint64_t endsAt;
  const char* keyLeft;
  bool breakPending;
};

TEST_F(ConsoleTest, WhatEndsAPauseAndWhatIsLeftOfIt) {
  const PauseEnd cases[] = {
      {"a key, which stays in the buffer",
       [](HeadlessMachine& h) { h.TypeKey(0x1E61, 5 * kTickClocks + 100); }, 5 * kTickClocks + 100, "a",
       false},
      {"Shift alone, which leaves no key", [](HeadlessMachine& h) { h.PressModifier(3 * kTickClocks); },
       3 * kTickClocks, "", false},
      {"a key already waiting, which does not shorten it",
       [](HeadlessMachine& h) { h.Pc().StoreKey(0x1E61); }, 18 * kTickClocks, "a", false},
      {"Ctrl+Break, held pending and never in the buffer",
       [](HeadlessMachine& h) { h.PressCtrlBreak(2 * kTickClocks); }, 2 * kTickClocks, "", true},
  };
  for (const PauseEnd& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessMachine fresh;
    pc::MachineScope s(fresh.Pc());
    c.arrive(fresh);
    console::PauseSeconds(1);
    EXPECT_EQ(fresh.Pc().Clock(), c.endsAt);
    EXPECT_EQ(console::PollKey(), c.keyLeft);
    EXPECT_EQ(console::State().BreakPending, c.breakPending);
  }
}

TEST_F(ConsoleTest, PauseWithoutLimitWaitsForAKey) {
  for (int32_t n : {0, -1, 131072}) {
    const uint64_t at = m.Pc().Clock() + 1000 * kTickClocks;
    m.TypeKey(pc::key::kEsc, at);
    console::PauseSeconds(n);
    EXPECT_EQ(m.Pc().Clock(), at) << n;
    EXPECT_EQ(console::PollKey(), "\x1b");
  }
}

TEST_F(ConsoleTest, APauseWhileATonePlaysStillCountsStandardTicks) {
  // The player runs the timer 32 times faster; the pause counts only the standard ticks among its
  // steps, every one of them, and a pause without a limit leaves them uncounted.
  console::PlayTone(440, 200);
  const uint64_t start = m.Pc().Clock();
  console::PauseSeconds(1);
  EXPECT_EQ(m.Pc().Clock() - start, 18 * kTickClocks);
  const uint64_t keyAt = m.Pc().Clock() + 40 * kTickClocks;
  m.TypeKey(pc::key::kEsc, keyAt);
  console::PauseSeconds(0);
  EXPECT_EQ(m.Pc().Clock(), keyAt);
  console::StopTones();
}

TEST_F(ConsoleTest, EndProgramRestoresTheCursorAndHandlers) {
  console::ClearScreen();
  console::PauseSeconds(1);  // installs the keyboard and tick handlers
  console::Locate(7, 9);
  EXPECT_EQ(m.Pc().Peek(0x461), 0x27);  // off while the console runs
  EXPECT_THROW(console::EndProgram(), pc::ProgramEnd);
  EXPECT_EQ(m.Pc().CursorRow(), 7);
  EXPECT_EQ(m.Pc().CursorCol(), 9);
  EXPECT_EQ(m.Pc().Peek(0x461), 6);  // the shape found at start, visible again
  EXPECT_EQ(m.Pc().Peek(0x460), 7);
  // With the console's keyboard handler gone, Ctrl+Break reaches the BIOS again.
  m.PressCtrlBreak(m.Pc().Clock());
  m.Pc().Idle();
  EXPECT_FALSE(console::State().BreakPending);
  EXPECT_TRUE(m.Pc().KeyWaiting());
}

}  // namespace
