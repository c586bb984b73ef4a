// A fresh run of the window manager on a headless machine, for the window and calendar tests:
// every shared array and setting of the window manager back at zero, as at program start.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "console/console.h"
#include "pc/headless.h"
#include "screen/window_drawing.h"
#include "windows/window_table.h"

class WindowFixture : public ::testing::Test {
 protected:
  pc::HeadlessMachine m;
  pc::MachineScope scope{m};

  void SetUp() override {
    windows::ResetWindowTable();
    windows::CreateWindowArrays();
    screen::ResetFrameChars();
    console::ResetConsole();
  }
  void TearDown() override { windows::ResetWindowTable(); }

  // Every cell of the screen set to one word (character | attribute << 8).
  void FillScreen(uint16_t cell) {
    for (int i = 0; i < 2000; ++i) m.Pc().PokeWord(pc::kColorVideo + static_cast<uint32_t>(2 * i), cell);
  }
};
