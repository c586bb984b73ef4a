// Opening and removing windows: where they land, what is saved and where, the limits, the sounds'
// place in the order of things, the status display, and the screen given back cell for cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "pc/headless.h"
#include "pc/run_error.h"
#include "screen/window_drawing.h"
#include "tests/windows/window_fixture.h"
#include "windows/open_window.h"
#include "windows/remove_window.h"
#include "windows/window_table.h"

namespace {

class OpenRemoveTest : public WindowFixture {
 protected:
  // Every cell different from its neighbours, so a misplaced cell shows.
  void FillPattern() {
    for (int i = 0; i < 2000; ++i) {
      const uint16_t ch = static_cast<uint16_t>(33 + i % 90);
      const uint16_t attr = static_cast<uint16_t>((i * 7 + i / 80) % 256);
      m.Pc().PokeWord(0xB8000 + static_cast<uint32_t>(2 * i), static_cast<uint16_t>(attr << 8 | ch));
    }
  }
  std::vector<uint16_t> Screen() const {
    std::vector<uint16_t> cells;
    for (int i = 0; i < 2000; ++i) cells.push_back(m.Pc().Cell(i));
    return cells;
  }
  static void Open(int16_t row, int16_t col, int16_t height, int16_t width, int16_t shadow,
                   int16_t effect = 0, int16_t attr = 0x1E) {
    int16_t frame = 2;
    windows::OpenWindow(row, col, height, width, attr, frame, shadow, effect);
  }
};

struct Placement {
  int16_t row, col, height, width, shadow;
  int16_t top, left;                              // where the window lands
  int16_t saveTop, saveLeft, saveRows, saveCols;  // what it saves
};

TEST_F(OpenRemoveTest, MovesWindowsOntoTheScreenFromTheRequestedPosition) {
  const Placement cases[] = {
      {2, 61, 3, 31, 1, 2, 49, 2, 48, 4, 32},       // the title window
      {6, 61, 5, 31, 1, 6, 49, 6, 48, 6, 32},       // the prompt window
      {13, 40, 11, 38, 2, 13, 40, 13, 40, 12, 39},  // the large month window stays
      {0, 0, 4, 6, 0, 1, 1, 1, 1, 4, 6},
      {-5, -5, 4, 6, 1, 1, 2, 1, 1, 5, 7},          // the shadow keeps column 1 free
      {5, 1, 4, 6, 2, 5, 2, 5, 2, 5, 7},            // even when it lies on the right
      {16, 10, 10, 10, 0, 16, 10, 16, 10, 10, 10},  // ends on row 25
      {17, 10, 10, 10, 0, 15, 10, 15, 10, 10, 10},  // would pass it: ends on row 24
      {16, 10, 10, 10, 2, 15, 10, 15, 10, 11, 11},  // the shadow goes on row 25
      {5, 71, 4, 10, 0, 5, 71, 5, 71, 4, 10},       // ends on column 80
      {5, 72, 4, 10, 0, 5, 70, 5, 70, 4, 10},       // would pass it: ends on column 79
      {10, 10, 4, 6, 3, 10, 10, 9, 9, 5, 7},
      {10, 10, 4, 6, 4, 10, 10, 9, 10, 5, 7},
      {10, 10, 4, 6, 9, 10, 10, 10, 10, 4, 6},  // no such shadow: the window alone
  };
  for (const Placement& p : cases) {
    SCOPED_TRACE(testing::Message() << p.row << "," << p.col << " " << p.height << "x" << p.width
                                    << " shadow " << p.shadow);
    windows::ResetWindowTable();
    windows::CreateWindowArrays();
    Open(p.row, p.col, p.height, p.width, p.shadow);
    const windows::WindowRecord& w = windows::Shared().WindowTable.At(1);
    EXPECT_EQ(w.TopRow, p.top);
    EXPECT_EQ(w.LeftCol, p.left);
    EXPECT_EQ(w.Height, p.height);
    EXPECT_EQ(w.Width, p.width);
    EXPECT_EQ(w.Shadow, p.shadow);
    const windows::SaveRect r = windows::SaveRectangle(w.TopRow, w.LeftCol, w.Height, w.Width, w.Shadow);
    EXPECT_EQ(r.Top, p.saveTop);
    EXPECT_EQ(r.Left, p.saveLeft);
    EXPECT_EQ(r.Rows, p.saveRows);
    EXPECT_EQ(r.Cols, p.saveCols);
    EXPECT_EQ(m.CharAt(p.top, p.left), 0xC9) << "drawn where it was recorded";
  }
}

TEST_F(OpenRemoveTest, RecordsTheWindowAndHandsTheFrameStyleOn) {
  int16_t frame = 475;  // a custom frame of full blocks
  windows::OpenWindow(3, 4, 5, 6, 0x2F, frame, 0, 1);
  EXPECT_EQ(frame, 17);
  const windows::WindowRecord& w = windows::Shared().WindowTable.At(1);
  EXPECT_EQ(w.Frame, 475);
  EXPECT_EQ(w.Attr, 0x2F);
  EXPECT_EQ(w.Reserved, 0);
  EXPECT_EQ(windows::Shared().WindowCount, 1);
  EXPECT_EQ(m.CharAt(3, 4), 0xDB);
  EXPECT_EQ(m.AttrAt(5, 6), 0x2F);
}

TEST_F(OpenRemoveTest, ChainsSaveAreasAndReusesAFreedOne) {
  // Five cells of one attribute and five different characters pack into a 4-byte attribute record and
  // 5 literal characters: 9 bytes, so the next area starts 9 / 2 + 2 = 6 cells on.
  FillScreen(0x0720);
  for (int c = 0; c < 5; ++c) m.Pc().PokeWord(0xB8000 + static_cast<uint32_t>(2 * (160 + c)), 0x0741 + c);
  Open(3, 1, 1, 5, 0);
  const windows::WindowRecord& first = windows::Shared().WindowTable.At(1);
  EXPECT_EQ(first.SaveStart, 0);
  EXPECT_EQ(first.AttrBytes, 4);
  EXPECT_EQ(first.CharBytes, 5);
  EXPECT_EQ(windows::Shared().WindowTable.At(2).SaveStart, 6);

  // A plain 3 x 5 area: two 4-byte run records, 8 bytes, also 6 cells on.
  Open(10, 10, 3, 5, 0);
  EXPECT_EQ(windows::Shared().WindowTable.At(2).SaveStart, 6);
  EXPECT_EQ(windows::Shared().WindowTable.At(2).AttrBytes + windows::Shared().WindowTable.At(2).CharBytes, 8);
  EXPECT_EQ(windows::Shared().WindowTable.At(3).SaveStart, 12);

  windows::RemoveWindow();
  windows::RemoveWindow();
  EXPECT_EQ(windows::Shared().WindowCount, 0);
  EXPECT_EQ(windows::Shared().WindowTable.At(1).SaveStart, 0);
  EXPECT_EQ(windows::Shared().WindowTable.At(2).SaveStart, 6) << "records are left as they were";
  EXPECT_EQ(windows::Shared().WindowTable.At(3).SaveStart, 12);
  Open(12, 12, 4, 4, 0);
  EXPECT_EQ(windows::Shared().WindowTable.At(1).SaveStart, 0);
}

TEST_F(OpenRemoveTest, StackGivesBackTheScreenCellForCell) {
  FillPattern();
  std::vector<std::vector<uint16_t>> before;
  const int16_t windowsToOpen[][6] = {
      // row, col, height, width, shadow, effect
      {3, 5, 12, 40, 2, 1}, {6, 20, 10, 30, 1, 3},  {2, 30, 8, 45, 4, 2},
      {9, 3, 15, 70, 3, 9}, {20, 60, 10, 30, 2, 8},  // moved up and left
  };
  for (const auto& w : windowsToOpen) {
    before.push_back(Screen());
    Open(w[0], w[1], w[2], w[3], w[4], w[5]);
    EXPECT_NE(Screen(), before.back());
  }
  for (size_t n = before.size(); n-- > 0;) {
    windows::RemoveWindow();
    ASSERT_EQ(Screen(), before[n]) << "after removing window " << n + 1;
  }
  EXPECT_EQ(windows::Shared().WindowCount, 0);
}

TEST_F(OpenRemoveTest, RemovingRestoresTheWholeSaveRectangleAndNothingElse) {
  FillScreen(0x0E2E);
  Open(8, 19, 8, 43, 1, 1);  // saves rows 8 to 16, columns 18 to 61
  // Writing over the window and all around it.
  for (int r = 7; r <= 17; ++r)
    for (int c = 17; c <= 62; ++c)
      m.Pc().PokeWord(0xB8000 + static_cast<uint32_t>(2 * ((r - 1) * 80 + c - 1)), 0x4F58);
  windows::RemoveWindow();
  for (int r = 7; r <= 17; ++r) {
    for (int c = 17; c <= 62; ++c) {
      const bool saved = r >= 8 && r <= 16 && c >= 18 && c <= 61;
      ASSERT_EQ(m.Pc().Cell((r - 1) * 80 + c - 1), saved ? 0x0E2E : 0x4F58) << r << "," << c;
    }
  }
}

TEST_F(OpenRemoveTest, ASaveAreaPastTheEndOfTheBufferIsAnIndexError) {
  FillPattern();  // packs to about two bytes a cell
  const int16_t starts[] = {15990, 16001, -1};
  for (int16_t start : starts) {
    SCOPED_TRACE(start);
    windows::ResetWindowTable();
    windows::CreateWindowArrays();
    windows::Shared().WindowTable.At(1).SaveStart = start;
    const std::vector<uint16_t> screen = Screen();
    try {
      Open(5, 5, 10, 30, 0);
      ADD_FAILURE() << "no error";
    } catch (const pc::RunError& e) {
      EXPECT_EQ(e.Number, pc::error::kSubscriptOutOfRange);
      EXPECT_NE(std::string(e.Where.file_name()).find("windows/"), std::string::npos)
          << "the window manager's";
    }
    EXPECT_EQ(windows::Shared().SaveBuffer.At(15999), 0) << "nothing written near the end";
    EXPECT_EQ(windows::Shared().SaveBuffer.At(16000), 0);
    EXPECT_EQ(Screen(), screen) << "nothing drawn";
  }
}

TEST_F(OpenRemoveTest, TheThirtiethWindowIsRefused) {
  for (int i = 0; i < 29; ++i) Open(10, 10, 3, 3, 0);
  const std::vector<uint16_t> screen = Screen();
  EXPECT_THROW(Open(18, 60, 3, 3, 2), pc::ProgramEnd);
  EXPECT_EQ(windows::Shared().WindowCount, 29);
  EXPECT_EQ(windows::Shared().WindowTable.At(30).TopRow, 0) << "nothing recorded";
  EXPECT_NE(m.RowText(1).find("Too many windows."), std::string::npos);
  for (int r = 18; r <= 21; ++r)
    for (int c = 60; c <= 63; ++c) EXPECT_EQ(m.Pc().Cell((r - 1) * 80 + c - 1), screen[(r - 1) * 80 + c - 1]);
}

TEST_F(OpenRemoveTest, RemovingWithNoWindowOpenEndsTheProgram) {
  EXPECT_THROW(windows::RemoveWindow(), pc::ProgramEnd);
  EXPECT_EQ(windows::Shared().FirstCallDone, 1) << "the first operation initialises before it fails";
  EXPECT_EQ(windows::Shared().WindowCount, 0);
  EXPECT_NE(m.RowText(1).find("No window to remove."), std::string::npos);
}

TEST_F(OpenRemoveTest, ALaterOpenInAnUnsupportedModeDrawsNothing) {
  Open(2, 2, 3, 3, 0);
  pc::Poke(pc::kBiosData + pc::bda::kVideoMode, 1);
  EXPECT_THROW(Open(10, 10, 3, 3, 0), pc::ProgramEnd);
  EXPECT_EQ(windows::Shared().WindowCount, 1);
  EXPECT_NE(m.CharAt(10, 10), 0xC9);
}

TEST_F(OpenRemoveTest, OpeningSoundsBeforeDrawingAndClosingAfterRestoring) {
  FillScreen(0x0720);
  windows::Shared().SoundEffect = 3;
  int presents = 0;
  bool drawnDuringSound = false;
  m.OnPresent([&] {
    ++presents;
    drawnDuringSound = drawnDuringSound || m.CharAt(5, 5) != 0x20;
  });
  Open(5, 5, 4, 10, 0);  // drawn in one step: every wait inside is the sweep's
  EXPECT_GT(presents, 0);
  EXPECT_FALSE(drawnDuringSound);
  EXPECT_EQ(m.CharAt(5, 5), 0xC9);

  presents = 0;
  bool frameDuringSound = false;
  m.OnPresent([&] {
    ++presents;
    frameDuringSound = frameDuringSound || m.CharAt(5, 5) != 0x20;
  });
  windows::RemoveWindow();
  EXPECT_GT(presents, 0);
  EXPECT_FALSE(frameDuringSound);
  m.OnPresent({});
}

TEST_F(OpenRemoveTest, StatusDisplayShowsCountAndBufferUseWithoutClearing) {
  FillScreen(0x0720);
  for (int c = 70; c <= 80; ++c)
    m.Pc().PokeWord(0xB8000 + static_cast<uint32_t>(2 * (24 * 80 + c - 1)), 0x1E78);
  windows::Shared().StatusLine = 1;
  Open(3, 3, 3, 5, 0);  // 8 packed bytes: the next area at cell 6, 12 bytes in use
  EXPECT_EQ(m.RowText(25).substr(69), " 1xx 12xxxx");
  EXPECT_EQ(m.AttrAt(25, 70), 0x07);
  EXPECT_EQ(m.AttrAt(25, 76), 0x07);
  EXPECT_EQ(m.AttrAt(25, 72), 0x1E);
  windows::RemoveWindow();
  EXPECT_EQ(m.RowText(25).substr(69), " 0xx 02xxxx");
}

}  // namespace
