/*
 * Runs the start-up screen on a headless machine and checks its three colour bands, its pause and
 * the year it returns. The tests compare the absolute machine clock, so nothing may advance it
 * before StartupScreen is called.
 */
#include "calendar/startup.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "pc/headless.h"
#include "pc/keys.h"

namespace {

using pc::kTickClocks;

TEST(Startup, PaintsTheBandsAndPausesEighteenTicks) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  // Whatever the screen held before is gone.
  for (int i = 0; i < 2000; ++i) m.Pc().PokeWord(0xB8000 + static_cast<uint32_t>(i * 2), 0x4F41);

  const int16_t year = calendar::StartupScreen();
  EXPECT_EQ(year, 1990);
  EXPECT_EQ(m.Pc().Clock(), 18 * kTickClocks);

  // RowText gives UTF-8, so the expected rows are built from glyphs, not from screen character
  // codes.
  const std::string dark = "▓", medium = "▒";
  std::string darkRow, mediumRow;
  for (int c = 0; c < 80; ++c) darkRow += dark, mediumRow += medium;
  for (int r = 1; r <= 25; ++r) {
    const bool top = r <= 5, bottom = r >= 21;
    EXPECT_EQ(m.RowText(r), top || bottom ? darkRow : mediumRow) << "row " << r;
    const uint8_t attr = top ? 0x01 : bottom ? 0x05 : 0x04;
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(m.AttrAt(r, c), attr) << r << "," << c;
  }
  EXPECT_EQ(console::State().TextAttr, 0x07);
}

TEST(Startup, AKeyEndsThePauseAndWaitsForThePrompt) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  m.TypeKey(pc::key::kEnter, 4 * kTickClocks);
  calendar::StartupScreen();
  EXPECT_EQ(m.Pc().Clock(), 4 * kTickClocks);
  // The key cuts the pause short at tick 4 but stays in the buffer, where the first prompt will
  // read it.
  EXPECT_EQ(console::PollKey(), "\r");
}

TEST(Startup, UsesTheYearOfTheSystemDate) {
  pc::HeadlessOptions o;
  o.date = {2026, 12, 23, 3};
  pc::HeadlessMachine m(o);
  pc::MachineScope scope(m.Pc());
  EXPECT_EQ(calendar::StartupScreen(), 2026);
}

}  // namespace
