/*
 * Checks the window manager's shared state: the layout of a window record at compile time, then
 * the creation and index limits of the arrays, then the video mode check. That check behaves
 * differently on its first call after a reset, when it only initialises, so each mode test has to
 * use up that call first.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "pc/headless.h"
#include "pc/run_error.h"
#include "windows/window_table.h"

namespace {

static_assert(sizeof(windows::WindowRecord) == 22, "eleven 16-bit fields");
// Offsets 0, 12, 16 and 20 make these the first, seventh, ninth and last of the 2-byte fields.
static_assert(offsetof(windows::WindowRecord, TopRow) == 0 && offsetof(windows::WindowRecord, Shadow) == 12 &&
                  offsetof(windows::WindowRecord, SaveStart) == 16 &&
                  offsetof(windows::WindowRecord, AttrBytes) == 20,
              "fields in their order");

class WindowTableTest : public ::testing::Test {
 protected:
  pc::HeadlessMachine m;
  pc::MachineScope scope{m};
  void SetUp() override { windows::ResetWindowTable(); }
  void TearDown() override { windows::ResetWindowTable(); }
  void SetVideoMode(uint8_t mode) { pc::Poke(pc::kBiosData + pc::bda::kVideoMode, mode); }
};

// Passes only when f throws a RunError with the subscript number. Returning normally is reported
// as a failure.
template <typename F>
void ExpectSubscriptError(F&& f) {
  try {
    f();
    ADD_FAILURE() << "no error";
  } catch (const pc::RunError& e) {
    EXPECT_EQ(e.Number, pc::error::kSubscriptOutOfRange);
  }
}

TEST_F(WindowTableTest, ArraysExistOnlyOnceCreatedAndAreBoundsChecked) {
  // After the reset in SetUp the arrays have no elements, so even index 0 is an error.
  ExpectSubscriptError([] { windows::Shared().WindowTable.At(0); });
  ExpectSubscriptError([] { windows::Shared().SaveBuffer.At(0); });
  windows::CreateWindowArrays();
  // The upper bound is itself a valid index: 0 to 30 for the table, 0 to 16000 for the buffer.
  EXPECT_EQ(windows::Shared().WindowTable.At(30).SaveStart, 0);
  EXPECT_EQ(windows::Shared().SaveBuffer.At(16000), 0);
  ExpectSubscriptError([] { windows::Shared().WindowTable.At(31); });
  ExpectSubscriptError([] { windows::Shared().WindowTable.At(-1); });
  ExpectSubscriptError([] { windows::Shared().SaveBuffer.At(16001); });
  EXPECT_EQ(windows::Shared().SaveBuffer.Size(), 16001u);

  console::BoundedArray<int16_t> work = windows::ObtainWorkBuffer();
  EXPECT_EQ(work.Size(), 2049u);
  EXPECT_EQ(work.At(2048), 0);
  ExpectSubscriptError([&] { work.At(2049); });
}

TEST_F(WindowTableTest, FirstCheckInitialisesWhateverTheMode) {
  windows::CreateWindowArrays();
  // A count other than zero shows that the first check really clears it.
  windows::Shared().WindowCount = 7;
  SetVideoMode(0x13);
  windows::CheckVideoMode();
  EXPECT_EQ(windows::Shared().FirstCallDone, 1);
  EXPECT_EQ(windows::Shared().WindowCount, 0);
  // The second call tests the mode.
  EXPECT_THROW(windows::CheckVideoMode(), pc::ProgramEnd);
  EXPECT_NE(m.ScreenText().find("Not a supported video mode."), std::string::npos);
}

TEST_F(WindowTableTest, LaterChecksAcceptOnlyThe80ColumnTextModes) {
  // Uses up the initialising call, so that every call in the loop tests the mode.
  windows::CheckVideoMode();
  for (int mode = 0; mode <= 9; ++mode) {
    SetVideoMode(static_cast<uint8_t>(mode));
    const bool supported = mode == 2 || mode == 3 || mode == 7;
    if (supported) {
      EXPECT_NO_THROW(windows::CheckVideoMode()) << mode;
    } else {
      // A refusal changes nothing for later calls: mode 7 is accepted after 4, 5 and 6 have
      // thrown.
      EXPECT_THROW(windows::CheckVideoMode(), pc::ProgramEnd) << mode;
    }
  }
  SetVideoMode(0xFF);
  EXPECT_THROW(windows::CheckVideoMode(), pc::ProgramEnd);
}

}  // namespace
