/*
 * Writes text across and down an emulated 80 x 25 screen and reads the cells back. The fixture
 * first fills the screen with dots in attribute 0x17, so stray writes show up as a wrong total of
 * changed cells. Rows and columns count from 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/headless.h"
#include "screen/color_fill.h"
#include "screen/text_output.h"

namespace {

class TextOutputTest : public ::testing::Test {
 protected:
  pc::HeadlessMachine m;
  pc::MachineScope scope{m};
  void SetUp() override { screen::FillBox(1, 1, 25, 80, 0x17, '.', 0); }
  // A cell counts once even if both its character and attribute differ. A dot written in attribute
  // 0x17 would go unnoticed, so the tests use other text and colours.
  int Changed() {
    int n = 0;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) n += (m.CharAt(r, c) != '.' || m.AttrAt(r, c) != 0x17);
    return n;
  }
};

TEST_F(TextOutputTest, EmptyTextWritesNothing) {
  screen::PutText(5, 5, 0x4E, "", 0);
  screen::PutTextDown(5, 5, 0x4E, "", 1);
  EXPECT_EQ(Changed(), 0);
}

TEST_F(TextOutputTest, AcrossContinuesOnTheNextRowPastColumn80) {
  // Columns 75 to 80 take six characters and the other six wrap. Only the low byte of 0x14E
  // reaches the screen as attribute 0x4E.
  screen::PutText(10, 75, 0x14E, "ABCDEFGHIJKL", 0);
  EXPECT_EQ(m.RowText(10).substr(74), "ABCDEF");
  EXPECT_EQ(m.RowText(11).substr(0, 7), "GHIJKL.");
  EXPECT_EQ(m.AttrAt(10, 75), 0x4E);
  EXPECT_EQ(m.AttrAt(11, 6), 0x4E);
  EXPECT_EQ(m.AttrAt(10, 74), 0x17);
  EXPECT_EQ(Changed(), 12);
}

TEST_F(TextOutputTest, DownFillsOneColumn) {
  screen::PutTextDown(10, 5, 0x2F, "xyz", 1);
  EXPECT_EQ(m.CharAt(10, 5), 'x');
  EXPECT_EQ(m.CharAt(11, 5), 'y');
  EXPECT_EQ(m.CharAt(12, 5), 'z');
  EXPECT_EQ(m.AttrAt(12, 5), 0x2F);
  EXPECT_EQ(Changed(), 3);
}

TEST_F(TextOutputTest, CharactersPastTheLastCellAreDiscarded) {
  screen::PutText(25, 78, 0x70, "abcdefgh", 0);
  EXPECT_EQ(m.RowText(25).substr(77), "abc");
  screen::PutTextDown(23, 1, 0x70, "12345", 0);
  EXPECT_EQ(m.CharAt(23, 1), '1');
  EXPECT_EQ(m.CharAt(25, 1), '3');
  EXPECT_EQ(Changed(), 6);
}

TEST_F(TextOutputTest, StartCellFollowsTheBiosColumnCountDownStepsStay80Cells) {
  pc::PokeWord(pc::kBiosData + pc::bda::kColumns, 40);
  // (5 - 1) * 40 + 2 = cell 162: row 3, column 3.
  screen::PutText(5, 3, 0x4E, "ab", 0);
  // The start is (5 - 1) * 40 + 9 = cell 169, row 3, column 10; adding 80 gives cell 249, directly
  // below.
  screen::PutTextDown(5, 10, 0x4E, "cd", 0);
  EXPECT_EQ(m.RowText(3).substr(2, 2), "ab");
  EXPECT_EQ(m.CharAt(3, 10), 'c');
  EXPECT_EQ(m.CharAt(4, 10), 'd');
  EXPECT_EQ(Changed(), 4);
}

TEST_F(TextOutputTest, ControlBytesAreCharacters) {
  // The initializer list keeps the 0x00 as one of five characters; a plain literal would end the
  // string there.
  const std::string text = {'\x07', '\x0A', '\x0D', '\x00', '\xFF'};
  screen::PutText(1, 1, 0x07, text, 0);
  const uint8_t expected[] = {0x07, 0x0A, 0x0D, 0x00, 0xFF};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(m.CharAt(1, c + 1), expected[c]);
  EXPECT_EQ(m.Bells(), 0);
  EXPECT_EQ(m.CharAt(2, 1), '.');
}

}  // namespace
