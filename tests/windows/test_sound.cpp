/*
 * Checks the sounds for opening and closing a window by reading the speaker, bell and timer events
 * that a headless machine records. The shared SoundEffect setting selects the sound. A sweep can
 * still be playing when the call returns, so the tests idle the machine until the timer divisor is
 * 0 before they read the events.
 */
#include "windows/sound.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/headless.h"
#include "tests/console/sweep_divisors.h"
#include "windows/window_table.h"

namespace {

using pc::Event;

class SoundTest : public ::testing::Test {
 protected:
  pc::HeadlessMachine m;
  pc::MachineScope scope{m};
  void SetUp() override { windows::ResetWindowTable(); }
  void TearDown() override { windows::ResetWindowTable(); }

  // Gives the channel 2 loads in the order recorded, from the machine's start and not just from
  // the latest sound.
  std::vector<uint32_t> Divisors() const {
    std::vector<uint32_t> out;
    for (const Event& e : m.Events(Event::Kind::Channel2Load)) out.push_back(e.value);
    return out;
  }
  void PlayOut() {
    while (m.Pc().TimerDivisor() != 0) m.Pc().Idle();
  }
};

TEST_F(SoundTest, SweepRisesOnOpeningAndFallsOnClosing) {
  const std::vector<uint32_t>& rising = kRisingSweepDivisors;
  windows::Shared().SoundEffect = 3;
  // The call returns at tick 39 * 2048, and the sweep needs 7 * 2048 more to finish.
  windows::OpenSound();
  // The opening is held up only until the sweep's second-last tone is nearly over.
  EXPECT_EQ(m.Pc().Clock(), 39u * 2048);
  PlayOut();
  EXPECT_EQ(Divisors(), rising);
  EXPECT_EQ(m.Pc().Clock(), 46u * 2048);

  // Earlier loads stay in the record, so the falling sweep is what follows this index.
  const size_t before = Divisors().size();
  windows::CloseSound();
  PlayOut();
  const std::vector<uint32_t> all = Divisors();
  const std::vector<uint32_t> falling(all.begin() + static_cast<long>(before), all.end());
  EXPECT_EQ(falling, std::vector<uint32_t>(rising.rbegin(), rising.rend()));
}

TEST_F(SoundTest, EachSettingMakesItsSound) {
  struct Case {
    int16_t setting;
    size_t speakerWrites, bells, loads;  // for one open and one close
    // (a close right after the open joins the sweep still playing: one burst, speaker on once)
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{4, 0, 0, 0}, Case{-1, 0, 0, 0}, Case{1, 2 * 27, 0, 0},
                        Case{2, 0, 2, 0}, Case{3, 2, 0, 30}}) {
    // A fresh machine for each setting starts its event counts at zero.
    pc::HeadlessMachine machine;
    pc::MachineScope s(machine.Pc());
    windows::Shared().SoundEffect = c.setting;
    windows::OpenSound();
    windows::CloseSound();
    while (machine.Pc().TimerDivisor() != 0) machine.Pc().Idle();
    EXPECT_EQ(machine.Events(Event::Kind::SpeakerPort).size(), c.speakerWrites) << c.setting;
    EXPECT_EQ(machine.Events(Event::Kind::Bell).size(), c.bells) << c.setting;
    EXPECT_EQ(machine.Events(Event::Kind::Channel2Load).size(), c.loads) << c.setting;
    // Bits 0 and 1 are the timer gate and the speaker data line, so both must be off at the end.
    EXPECT_EQ(machine.Pc().In(pc::port::kSpeaker) & 3, 0) << c.setting;
  }
}

}  // namespace
