// Random windows, many of them reaching off the screen: what drawing changes lies inside the saved
// rectangle, and saving, packing, unpacking and restoring gives every cell back without any buffer
// being written past its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "pc/headless.h"
#include "pc/run_error.h"
#include "screen/region.h"
#include "screen/window_drawing.h"

namespace {

constexpr size_t kWorkCells = 2049;
constexpr size_t kSaveCells = 16001;
// These cells lie behind the usable end of a buffer and hold kCanary. The calls are given the
// length without them, so a changed one means a write past the end.
constexpr size_t kGuardCells = 16;
constexpr int16_t kCanary = 0x6B6B;

std::vector<uint16_t> Screen(const pc::HeadlessMachine& m) {
  std::vector<uint16_t> cells;
  for (int i = 0; i < 2000; ++i) cells.push_back(m.Pc().Cell(i));
  return cells;
}

// Page cells of a rectangle, with the 16-bit address arithmetic the adapter sees.
std::set<int> PageCells(int16_t row, int16_t col, int16_t rows, int16_t cols) {
  std::set<int> cells;
  // Row 0, column 1 gives -160, which wraps to 65376. The cells of that row fail the test against
  // 4000 and drop out, while the next row adds 160, wraps to 0 and lands on cell 0. A column past
  // 80 simply runs on into the next row.
  const uint16_t first =
      static_cast<uint16_t>((static_cast<uint16_t>(row - 1) * 80u + static_cast<uint16_t>(col - 1)) * 2u);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const uint16_t offset = static_cast<uint16_t>(first + r * 160 + c * 2);
      if (offset < 4000) cells.insert(offset / 2);
    }
  }
  return cells;
}

bool GuardIntact(const std::vector<int16_t>& v, size_t from) {
  return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(from), v.end(),
                     [](int16_t x) { return x == kCanary; });
}

TEST(RandomWindows, SavePackDrawUnpackRestoreGivesEveryCellBack) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  // The fixed seed makes a failing iteration come back on the next run with the same standard
  // library.
  std::mt19937 rng(1990);
  auto in = [&](int lo, int hi) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
  };
  const int16_t styles[] = {0, 1, 2, 5, 9, 10, 13, 16, 17, 18, 300, 475, -4};
  const uint16_t values[] = {0x0820, 0x1A1A, 0x1E20, 0x0808, 0x07B1, 0x01B2, 0x1E41, 0x0000};
  int packed = 0, tooBig = 0, noRoom = 0;

  for (int iteration = 0; iteration < 3000; ++iteration) {
    screen::ResetFrameChars();
    for (int i = 0; i < 2000; ++i) {
      // About seven cells in ten take one of eight values, so equal neighbours and the marker
      // bytes 08h and 1Ah turn up often.
      const uint16_t v = in(0, 9) < 7 ? values[in(0, 7)] : static_cast<uint16_t>(in(0, 0xFFFF));
      pc::PokeWord(pc::kColorVideo + static_cast<uint32_t>(i) * 2, v);
    }
    const int16_t row = in(-3, 28), col = in(-3, 84);
    const int16_t height = in(0, 9) < 8 ? in(1, 12) : in(1, 40);
    const int16_t width = in(0, 9) < 8 ? in(1, 40) : in(1, 100);
    const int16_t shadow = in(-1, 5), effect = in(-2, 12), retrace = in(0, 9) == 0 ? 1 : 0;
    int16_t style = styles[in(0, 12)];

    // The rectangle the window and its shadow cover.
    int16_t top = row, left = col, rows = height, cols = width;
    // A shadow of 1 to 4 adds one row and one column; 1 and 3 extend to the left, 3 and 4 upwards.
    // A 5 x 10 window at row 3, column 7 with shadow 3 covers 6 x 11 cells from row 2, column 6.
    if (shadow >= 1 && shadow <= 4) {
      rows = static_cast<int16_t>(height + 1), cols = static_cast<int16_t>(width + 1);
      if (shadow == 1 || shadow == 3) left = static_cast<int16_t>(col - 1);
      if (shadow >= 3) top = static_cast<int16_t>(row - 1);
    }
    const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    const std::vector<uint16_t> before = Screen(m);

    std::vector<int16_t> work(kWorkCells + kGuardCells, kCanary);
    std::fill(work.begin(), work.begin() + kWorkCells, 0);
    if (cells > kWorkCells) {
      EXPECT_THROW(screen::SaveRegion(top, left, rows, cols, work.data(), kWorkCells, retrace), pc::RunError);
      ASSERT_TRUE(GuardIntact(work, kWorkCells));
      ++tooBig;
      continue;
    }
    screen::SaveRegion(top, left, rows, cols, work.data(), kWorkCells, retrace);
    ASSERT_TRUE(GuardIntact(work, kWorkCells));

    std::vector<int16_t> save(kSaveCells + kGuardCells, kCanary);
    // Two starts in ten leave only 1 to 1,001 cells of room, which is what brings about the case
    // where the packed form does not fit.
    const size_t start = static_cast<size_t>(in(0, 9) < 8 ? in(0, 3000) : in(15000, 16000));
    int16_t total = 0, attrBytes = 0, charBytes = 0;
    try {
      screen::PackCells(work.data(), kWorkCells, static_cast<int16_t>(cells * 2), save.data() + start,
                        kSaveCells - start, total, attrBytes, charBytes);
    } catch (const pc::RunError& e) {
      ASSERT_EQ(e.Number, pc::error::kSubscriptOutOfRange);
      ASSERT_TRUE(GuardIntact(save, 0)) << "nothing written when it does not fit";
      ++noRoom;
      continue;
    }
    // total counts bytes and is read as unsigned. It is rounded up to whole cells: 7 bytes take (7
    // + 1) / 2 = 4 cells, and everything from the fifth on must still hold the canary.
    ASSERT_TRUE(GuardIntact(save, start + (static_cast<size_t>(static_cast<uint16_t>(total)) + 1) / 2));
    ASSERT_TRUE(GuardIntact(save, kSaveCells));

    screen::DrawFrame(row, col, height, width, 0x1E, style, shadow, effect, retrace);
    const std::vector<uint16_t> drawn = Screen(m);
    const std::set<int> covered = PageCells(top, left, rows, cols);
    for (int i = 0; i < 2000; ++i) {
      // This goes one way only: a covered cell may keep its value, but a changed cell must be
      // covered.
      if (drawn[static_cast<size_t>(i)] != before[static_cast<size_t>(i)]) {
        ASSERT_TRUE(covered.count(i))
            << "cell " << i << " drawn outside the saved rectangle, iteration " << iteration;
      }
    }

    std::vector<int16_t> back(kWorkCells + kGuardCells, kCanary);
    std::fill(back.begin(), back.begin() + kWorkCells, 0);
    screen::UnpackCells(save.data() + start, kSaveCells - start, back.data(), kWorkCells, attrBytes,
                        charBytes);
    ASSERT_TRUE(GuardIntact(back, kWorkCells));
    ASSERT_TRUE(std::equal(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(cells), back.begin()));
    // back was zeroed up to kWorkCells, so anything else here means that unpacking went on after
    // the last cell of the window.
    ASSERT_TRUE(std::all_of(back.begin() + static_cast<std::ptrdiff_t>(cells), back.begin() + kWorkCells,
                            [](int16_t x) { return x == 0; }));
    // Restores from the unpacked copy, not from work, so that the comparison covers the whole
    // chain.
    screen::RestoreRegion(top, left, rows, cols, back.data(), kWorkCells, retrace);
    ASSERT_EQ(Screen(m), before) << "iteration " << iteration;
    ++packed;
  }
  // The mix must really exercise every outcome.
  EXPECT_GT(packed, 2000);
  EXPECT_GT(tooBig, 10);
  EXPECT_GT(noRoom, 10);
}

}  // namespace
