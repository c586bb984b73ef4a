// The credit box: where it lands, each of its lines, and the window limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/console.h"
#include "pc/headless.h"
#include "pc/run_error.h"
#include "screen/window_drawing.h"
#include "tests/windows/window_fixture.h"
#include "windows/credits.h"
#include "windows/labels.h"
#include "windows/open_window.h"
#include "windows/remove_window.h"
#include "windows/window_table.h"

namespace {

class CreditsTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The fill word holds attribute 0x04 in its high byte and character 0x58 in its low byte.
    // Cells the window leaves alone can be recognised by that attribute.
    FillScreen(0x0458);
  }

  void ExpectAttr(int row, int fromCol, int toCol, uint8_t attr) const {
    for (int c = fromCol; c <= toCol; ++c) EXPECT_EQ(m.AttrAt(row, c), attr) << row << "," << c;
  }
};

TEST_F(CreditsTest, TheBoxAndItsLines) {
  // With 8 rows and 43 columns, the box covers rows 8 to 15 and columns 19 to 61.
  windows::ShowCredits(8, 19);
  ASSERT_EQ(windows::Shared().WindowCount, 1);
  const windows::WindowRecord& w = windows::Shared().WindowTable.At(1);
  EXPECT_EQ(w.TopRow, 8);
  EXPECT_EQ(w.LeftCol, 19);
  EXPECT_EQ(w.Height, 8);
  EXPECT_EQ(w.Width, 43);
  EXPECT_EQ(w.Attr, 0x1F);
  EXPECT_EQ(w.Frame, 2);
  EXPECT_EQ(w.Shadow, 1);

  // Double frame on rows 8 and 15, shadow below left.
  EXPECT_EQ(m.CharAt(8, 19), 0xC9);
  EXPECT_EQ(m.CharAt(8, 61), 0xBB);
  EXPECT_EQ(m.CharAt(15, 19), 0xC8);
  EXPECT_EQ(m.CharAt(15, 61), 0xBC);
  EXPECT_EQ(m.AttrAt(16, 18), 0x88);
  EXPECT_EQ(m.AttrAt(9, 18), 0x88);
  // The lower strip starts one column left of the box and is 43 long, so it covers columns 18 to
  // 60 and column 61 keeps the fill attribute.
  EXPECT_EQ(m.AttrAt(16, 61), 0x04) << "the shadow ends under the column left of the right one";

  EXPECT_EQ(m.Chars(9, 19, 43), "\xBA  This program was created in part with  \xBA");
  ExpectAttr(9, 22, 58, 0x1F);

  // The end characters join a single horizontal line to the double sides; 41 line characters fill
  // the 43 columns between them.
  const std::string divider = "\xC7" + std::string(41, '\xC4') + "\xB6";
  EXPECT_EQ(m.Chars(10, 19, 43), divider);
  EXPECT_EQ(m.Chars(13, 19, 43), divider);
  ExpectAttr(10, 19, 61, 0x1F);
  ExpectAttr(13, 19, 61, 0x1F);

  // The 19 spaced characters end at column 46. Two blanks in the box's own attribute separate them
  // from the mark, which has a third colour.
  EXPECT_EQ(m.Chars(11, 28, 19), "Z o z U d a v o v i");
  ExpectAttr(11, 28, 46, 0x1E);
  EXPECT_EQ(m.Chars(11, 49, 4), "(tm)");
  ExpectAttr(11, 49, 52, 0x1B);
  EXPECT_EQ(m.Chars(11, 47, 2), "  ");
  ExpectAttr(11, 47, 48, 0x1F);

  EXPECT_EQ(m.Chars(12, 22, 37), "Dezuvudorado Vuzeva Deduvodera Durovu");
  ExpectAttr(12, 22, 58, 0x1A);

  // The notice, centred: 37 characters from column 22 to 58, two blanks on either side.
  EXPECT_EQ(m.Chars(14, 19, 43), "\xBA  Copyright (C) Tivrolan window library  \xBA");
  ExpectAttr(14, 19, 61, 0x1F);
}

TEST_F(CreditsTest, IsAnOrdinaryWindow) {
  // The screen is filled uniformly, so this one cell stands for all 2000 (25 x 80). Removal must
  // restore what lay under the shadow as well as under the box.
  const uint16_t before = m.Pc().Cell(0);
  windows::ShowCredits(1, 1);
  EXPECT_EQ(windows::Shared().WindowTable.At(1).TopRow, 1);
  EXPECT_EQ(windows::Shared().WindowTable.At(1).LeftCol, 2) << "the shadow needs column 1";
  windows::RemoveWindow();
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(m.Pc().Cell(i), before) << i;
}

TEST_F(CreditsTest, RefusedAboveTheWindowLimit) {
  // These small windows have no effect and no shadow, and they may overlap since only their number
  // matters. The frame variable is set anew each time because it is passed by reference.
  for (int i = 0; i < 29; ++i) {
    int16_t frame = 1;
    windows::OpenWindow(20, 70, 2, 2, 0x07, frame, 0, 0);
  }
  EXPECT_THROW(windows::ShowCredits(8, 19), pc::ProgramEnd);
  // The refused window must not be counted: the call ends the program by exception, with its
  // message on row 1, and the count stays at 29.
  EXPECT_EQ(windows::Shared().WindowCount, 29);
  EXPECT_NE(m.RowText(1).find("Too many windows."), std::string::npos);
}

}  // namespace
