// What a face reads of the PC: the snapshot of the screen with its decoded cursor, and the shift
// state it sets.
#include <gtest/gtest.h>

#include "pc/headless.h"
#include "pc/machine.h"
#include "pc/text_mode.h"

namespace {

using pc::Cursor;
using pc::HeadlessMachine;

// The shape bytes as the program gives them (start, end, in the CGA's 8-line terms) and what the
// VGA shows of them in its 16-line cell; the terminal shows one or two lines as an underline and
// more as a block.
TEST(DecodeCursor, ShapesBecomeTheLinesOfTheSixteenLineCell) {
  struct Case {
    uint8_t start, end;
    bool visible;
    int first, last;
    bool block;
  };
  const Case cases[] = {
      {6, 7, true, 13, 14, false},        // the power-on underline: the VGA's own 0Dh-0Eh
      {7, 7, true, 14, 14, false},        // the line editor's overtype cursor
      {5, 7, true, 12, 14, true},         // three lines (start = end - 2): as many, ending on line 14
      {4, 7, true, 8, 15, true},          // the insert cursor: the lower half
      {2, 7, true, 2, 15, true},          // starting on line 2: down to the bottom from there
      {3, 7, true, 8, 15, true},          // starting on line 3: from the middle
      {0, 7, true, 0, 15, true},          // a full block
      {13, 14, true, 13, 14, false},      // already in VGA terms: unchanged
      {12, 12, true, 14, 14, false},      // the monochrome underline
      {1, 2, true, 1, 2, false},          // in the top of the cell: as given
      {1, 3, true, 1, 3, true},           // ending on line 3 is still the top
      {2, 4, true, 12, 14, true},         // ending on line 4 is not
      {0x27, 7, false, 0, 0, false},      // 2707h: switched off
      {0x20, 0x0E, false, 0, 0, false},   // bit 5 alone switches it off
      {0x46, 0x47, true, 13, 14, false},  // bits 6-7 are not part of the line numbers
      {7, 6, false, 0, 0, false},         // start below end: none
      {5, 3, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    const Cursor want = c.visible ? Cursor{true, 6, 5, c.first, c.last, c.block} : Cursor{};
    EXPECT_EQ(pc::DecodeCursor(5, 6, c.start, c.end), want) << int(c.start) << "-" << int(c.end);
  }
}

TEST(DecodeCursor, OnlyInsideTheScreen) {
  const Cursor at{true, 24, 79, 13, 14, false};
  EXPECT_EQ(pc::DecodeCursor(79, 24, 6, 7), at);
  EXPECT_EQ(pc::DecodeCursor(80, 24, 6, 7), Cursor{});
  EXPECT_EQ(pc::DecodeCursor(79, 25, 6, 7), Cursor{});
  EXPECT_EQ(pc::DecodeCursor(255, 255, 6, 7), Cursor{});
}

TEST(Snapshot, HoldsTheCellsTheCursorAndTheBlinkMode) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  pc::Snapshot first = m.Pc().Screen();
  EXPECT_EQ(first.cells[0], 0x0720);
  EXPECT_EQ(first.cursor, (Cursor{true, 0, 0, 13, 14, false})) << "power-on: top left, underline";
  EXPECT_TRUE(first.blink);

  m.Pc().PokeWord(pc::kColorVideo, 0x1E41);
  m.Pc().PokeWord(pc::kColorVideo + 2 * 1999, 0x8F7A);
  m.Pc().SetCursor(25, 80);
  m.Pc().SetCursorShape(4, 7);
  m.Pc().SetBlink(false);
  const pc::Snapshot after = m.Pc().Screen();
  EXPECT_EQ(after.cells[0], 0x1E41);
  EXPECT_EQ(after.cells[1], 0x0720);
  EXPECT_EQ(after.cells[1999], 0x8F7A);
  EXPECT_EQ(after.cursor, (Cursor{true, 24, 79, 8, 15, true}));
  EXPECT_FALSE(after.blink);
  for (int i = 0; i < pc::kCells; ++i) ASSERT_EQ(after.cells[static_cast<size_t>(i)], m.Pc().Cell(i));

  // The monochrome page is the one shown once the equipment word says so.
  m.Pc().SetMonochrome(true);
  EXPECT_EQ(m.Pc().Screen().cells[0], 0x1E41) << "one text store, wherever it lies";
  m.Pc().PokeWord(pc::kMonoVideo + 2, 0x0742);
  EXPECT_EQ(m.Pc().Screen().cells[1], 0x0742);
  m.Pc().SetCursorShape(0x20, 7);
  EXPECT_FALSE(m.Pc().Screen().cursor.visible);
}

TEST(Snapshot, CellsOutsideThePageAreBlanks) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  for (int i = 0; i < pc::kCells; ++i)
    m.Pc().PokeWord(pc::kColorVideo + 2 * static_cast<uint32_t>(i), 0x4F00);
  for (int i : {-2000, -1, 2000, 2001, 1 << 20}) EXPECT_EQ(m.Pc().Cell(i), 0x0720) << i;
  EXPECT_EQ(m.Pc().Cell(0), 0x4F00);
  EXPECT_EQ(m.Pc().Cell(1999), 0x4F00);
}

TEST(ShiftState, IsTheBiosFlagsByte) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  EXPECT_EQ(m.Pc().ShiftState(), 0);
  m.Pc().SetShiftState(0x46);
  EXPECT_EQ(m.Pc().Peek(pc::kBiosData + pc::bda::kKbdFlags), 0x46);
  EXPECT_EQ(m.Pc().Peek(pc::kBiosData + pc::bda::kKbdFlags + 1), 0) << "one byte only";
  m.Pc().Poke(pc::kBiosData + pc::bda::kKbdFlags, 0x80);
  EXPECT_EQ(m.Pc().ShiftState(), 0x80);
}

}  // namespace
