#include "console/tones.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "console/console.h"
#include "pc/headless.h"
#include "pc/run_error.h"
#include "tests/console/sweep_divisors.h"

namespace {

using pc::Event;
using pc::HeadlessMachine;

constexpr uint64_t kStep = 2048;  // PIT clocks per player step

class TonesTest : public ::testing::Test {
 protected:
  HeadlessMachine m;
  pc::MachineScope scope{m};

  struct Load {
    uint64_t clock;
    uint32_t divisor;
  };
  std::vector<Load> Loads() const {
    std::vector<Load> out;
    for (const Event& e : m.Events(Event::Kind::Channel2Load)) out.push_back({e.clock, e.value});
    return out;
  }
  std::vector<Event> Of(Event::Kind kind) const { return m.Events(kind); }
  // Lets the player run until it has given the timer back.
  void PlayOut() {
    while (m.Pc().TimerDivisor() != 0) m.Pc().Idle();
  }
  uint32_t BiosTicks() const {
    return m.Pc().PeekWord(0x46C) | (static_cast<uint32_t>(m.Pc().PeekWord(0x46E)) << 16);
  }
};

std::vector<int16_t> RisingSweep() {
  std::vector<int16_t> f;
  for (int16_t x = 0; x <= 3500; x = static_cast<int16_t>(x + 250)) f.push_back(x);
  return f;
}

TEST_F(TonesTest, SweepPlaysBackToBackWithEachCallHeldOnlyForTheToneBefore) {
  std::vector<uint64_t> returned;
  for (int16_t f : RisingSweep()) {
    console::PlayTone(f, 0.1f);
    returned.push_back(m.Pc().Clock());
  }
  PlayOut();

  const std::vector<uint32_t>& divisors = kRisingSweepDivisors;
  const std::vector<Load> loads = Loads();
  ASSERT_EQ(loads.size(), divisors.size());
  for (size_t i = 0; i < loads.size(); ++i) {
    EXPECT_EQ(loads[i].divisor, divisors[i]) << i;
    // The first tone starts at the first player step; each one lasts 3 steps, no gap between.
    EXPECT_EQ(loads[i].clock, kStep * (1 + 3 * i)) << i;
  }
  // The first two calls return at once, every later one when the tone before its own is nearly over.
  for (size_t k = 0; k < returned.size(); ++k) {
    EXPECT_EQ(returned[k], k < 2 ? 0 : kStep * 3 * (k - 1)) << "call " << k + 1;
  }

  // Timer rate up at the first call and back to standard after the last tone's 3 steps; square-wave
  // mode set once; the speaker switched on with the first tone and off with the end, nothing between.
  const uint64_t end = kStep * (1 + 3 * 15);
  const std::vector<Event> rates = Of(Event::Kind::TimerRate);
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_EQ(rates[0].clock, 0u);
  EXPECT_EQ(rates[0].value, 2048u);
  EXPECT_EQ(rates[1].clock, end);
  EXPECT_EQ(rates[1].value, 0u);
  const std::vector<Event> modes = Of(Event::Kind::Channel2Mode);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].value, 0xB6u);
  EXPECT_EQ(modes[0].clock, kStep);
  const std::vector<Event> speaker = Of(Event::Kind::SpeakerPort);
  ASSERT_EQ(speaker.size(), 2u);
  EXPECT_EQ(speaker[0].value & 3, 3u);
  EXPECT_EQ(speaker[0].clock, kStep);
  EXPECT_EQ(speaker[1].value & 3, 0u);
  EXPECT_EQ(speaker[1].clock, end);
}

// A host that wakes from every wait four player steps late, as a loaded one does now and then (a
// tone lasts three): the program still runs between one step and the next, so the sweep plays as
// on an idle host - every load in its step, the speaker switched on once and off once.
TEST(TonesOnALateHost, ASweepHasNoGapWhenEveryWakeIsLate) {
  struct LateHost : pc::Host {
    pc::Machine pc{*this};
    uint64_t now = 0;
    uint64_t Now() const override { return now; }
    void Present() override {}
    void WaitUntil(uint64_t until) override { now = (until ? until : now) + 4 * kStep; }
    bool PollStdin(uint8_t&, bool& eof) override { return !(eof = true); }
    void WriteStdout(uint8_t) override {}
    void RingBell() override {}
  } host;
  pc::Machine& pc = host.pc;
  pc::MachineScope scope(pc);
  for (int16_t f : RisingSweep()) console::PlayTone(f, 0.1f);
  while (pc.TimerDivisor() != 0) pc.Idle();
  auto of = [&pc](Event::Kind kind) {
    std::vector<Event> out;
    for (const Event& e : pc.Log())
      if (e.kind == kind) out.push_back(e);
    return out;
  };
  const std::vector<Event> loads = of(Event::Kind::Channel2Load);
  ASSERT_EQ(loads.size(), kRisingSweepDivisors.size());
  for (size_t i = 0; i < loads.size(); ++i) {
    EXPECT_EQ(loads[i].value, kRisingSweepDivisors[i]) << i;
    EXPECT_EQ(loads[i].clock, kStep * (1 + 3 * i)) << i;
  }
  const std::vector<Event> speaker = of(Event::Kind::SpeakerPort);
  ASSERT_EQ(speaker.size(), 2u);
  EXPECT_EQ(speaker[1].clock, kStep * (1 + 3 * 15));
}

TEST_F(TonesTest, ThreeQuickCalls) {
  // 1 tick: units 22, length 33 steps.
  console::PlayTone(1000, 1);
  console::PlayTone(1000, 1);
  EXPECT_EQ(m.Pc().Clock(), 0u);
  EXPECT_TRUE(Loads().empty());  // both still waiting for the first step
  console::PlayTone(1000, 1);
  // Back when the first tone is in its last step and the second has not started.
  EXPECT_EQ(m.Pc().Clock(), kStep * 33);
  EXPECT_EQ(Loads().size(), 1u);
  PlayOut();
  const std::vector<Load> loads = Loads();
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[1].clock, kStep * 34);
  EXPECT_EQ(loads[2].clock, kStep * 67);
  EXPECT_EQ(Of(Event::Kind::TimerRate).back().clock, kStep * 100);
}

struct ToneCase {
  int16_t frequency;
  float duration;
  std::optional<uint16_t> error;  // the run-time error raised, if any
  uint32_t divisor;               // 0: nothing queued
  uint64_t length;                // player steps
};

TEST_F(TonesTest, ChecksAndConversions) {
  constexpr uint16_t kIllegal = pc::error::kIllegalFunctionCall;
  const ToneCase cases[] = {
      {0, 0.1f, {}, 18, 3},              // the rest
      {440, 18.2f, {}, 2711, 600},       // units 400
      {37, 1, {}, 32248, 33},            // lowest audible
      {32767, 1, {}, 36, 33},            // highest
      {1000, 0.75f, {}, 1193, 24},       // 16.5 units: the tie goes to even 16
      {1000, 65535, {}, 1193, 65535},    // units and length both capped
      {36, 1, kIllegal, 0, 0},           // too low
      {1, 1, kIllegal, 0, 0},            //
      {-5, 1, kIllegal, 0, 0},           // negative
      {1000, -1, kIllegal, 0, 0},        // negative duration
      {1000, -0.0f, kIllegal, 0, 0},     // the sign bit alone
      {1000, 65536, kIllegal, 0, 0},     // whole ticks do not fit a word
      {1000, 65535.5f, kIllegal, 0, 0},  // rounds to 65536
      {1000, 3e9f, pc::error::kOverflow, 0, 0},
      {1000, 0.02f, {}, 0, 0},  // units 0: nothing
      {5, 0.02f, {}, 0, 0},     // ... and the frequency is not looked at
      {5, 0, {}, 0, 0},         // zero stops, whatever the frequency
      {5, 1e-40f, {}, 0, 0},    // a denormal counts as zero
  };
  for (const ToneCase& c : cases) {
    HeadlessMachine machine;
    pc::MachineScope s(machine.Pc());
    std::optional<uint16_t> raised;
    try {
      console::PlayTone(c.frequency, c.duration);
    } catch (const pc::RunError& e) {
      raised = e.Number;
    }
    EXPECT_EQ(raised, c.error) << c.frequency << ", " << c.duration;
    while (machine.Pc().TimerDivisor() != 0) machine.Pc().Idle();
    const std::vector<Event> loads = machine.Events(Event::Kind::Channel2Load);
    if (c.divisor == 0) {
      EXPECT_TRUE(loads.empty()) << c.frequency << ", " << c.duration;
      continue;
    }
    ASSERT_EQ(loads.size(), 1u) << c.frequency << ", " << c.duration;
    EXPECT_EQ(loads[0].value, c.divisor) << c.frequency << ", " << c.duration;
    const uint64_t off = machine.Events(Event::Kind::SpeakerPort).back().clock;
    EXPECT_EQ(off - loads[0].clock, c.length * kStep) << c.frequency << ", " << c.duration;
  }
}

TEST_F(TonesTest, ZeroDurationSilencesAtOnceAndEmptiesTheQueue) {
  for (int16_t frequency : {int16_t{1000}, int16_t{5}}) {
    HeadlessMachine machine;
    pc::MachineScope s(machine.Pc());
    console::PlayTone(1000, 18.2f);
    console::PlayTone(2000, 18.2f);
    machine.Pc().Wait(100 * kStep + 5);
    const uint64_t at = machine.Pc().Clock();
    console::PlayTone(frequency, 0);
    const std::vector<Event> speaker = machine.Events(Event::Kind::SpeakerPort);
    EXPECT_EQ(speaker.back().clock, at);
    EXPECT_EQ(speaker.back().value & 3, 0u);
    EXPECT_EQ(machine.Pc().TimerDivisor(), 0u);
    machine.Pc().Wait(2000 * kStep);
    EXPECT_EQ(machine.Events(Event::Kind::Channel2Load).size(), 1u);  // the second tone never came
  }
}

TEST_F(TonesTest, ChainsToTheClockEvery32ndStepAndGivesTheTimerBack) {
  console::PlayTone(440, 18.2f);  // loaded at step 1, 600 steps: the player stops at step 601
  PlayOut();
  EXPECT_EQ(m.Pc().Clock(), kStep * 601);
  EXPECT_EQ(BiosTicks(), 601u / 32);
  // The BIOS handler is back on the vector at the standard rate.
  m.Pc().Wait(2 * 65536);
  EXPECT_EQ(BiosTicks(), 601u / 32 + 2);
}

TEST_F(TonesTest, AHandlerHookedAfterThePlayerKeepsItsPlace) {
  console::PlayTone(1000, 1);
  int seen = 0;
  pc::Machine::Vector player = m.Pc().GetVector(pc::kTimerInterrupt);
  m.Pc().SetVector(pc::kTimerInterrupt, [&seen, player] {
    ++seen;
    player();
  });
  PlayOut();
  EXPECT_EQ(seen, 34);  // 33 steps of the tone and the one that stopped it
  // The player is gone from the chain in effect: each standard tick reaches the BIOS.
  const uint32_t ticks = BiosTicks();
  m.Pc().Wait(3 * 65536);
  EXPECT_EQ(seen, 37);
  EXPECT_EQ(BiosTicks(), ticks + 3);
}

TEST_F(TonesTest, BeepRingsOnlyAfterTheLastQueuedTone) {
  for (int16_t f : RisingSweep()) console::PlayTone(f, 0.1f);
  console::Beep();
  const std::vector<Event> bells = Of(Event::Kind::Bell);
  ASSERT_EQ(bells.size(), 1u);
  EXPECT_EQ(bells[0].clock, kStep * (1 + 3 * 15));
  EXPECT_EQ(Of(Event::Kind::SpeakerPort).back().clock, bells[0].clock);
  EXPECT_EQ(Of(Event::Kind::ConsoleOutput).back().value, 7u);
}

TEST_F(TonesTest, PendingBreakEndsTheRunInTheWait) {
  console::PlayTone(1000, 1);
  console::PlayTone(1000, 1);
  m.PressCtrlBreak(10 * kStep);
  m.TypeKey(0x1C0D, pc::kPitHz);  // for the report's "Hit any key"
  // The first call hooked the keyboard, so Ctrl+Break is held as pending and acted on in the wait;
  // the report stops the player at once.
  EXPECT_THROW(console::PlayTone(1000, 1), pc::ProgramEnd);
  EXPECT_EQ(Of(Event::Kind::TimerRate).back().clock, 10 * kStep);
  EXPECT_EQ(Of(Event::Kind::TimerRate).back().value, 0u);
  EXPECT_EQ(Of(Event::Kind::SpeakerPort).back().clock, 10 * kStep);
  EXPECT_EQ(m.Pc().In(pc::port::kSpeaker) & 3, 0);
  EXPECT_EQ(Loads().size(), 1u);
  EXPECT_NE(m.ScreenText().find("*Break*"), std::string::npos);
}

TEST_F(TonesTest, StopTonesCutsATuneOff) {
  console::PlayTone(1000, 18.2f);
  m.Pc().Wait(10 * kStep);
  console::StopTones();
  EXPECT_EQ(m.Pc().TimerDivisor(), 0u);
  EXPECT_EQ(m.Pc().In(pc::port::kSpeaker) & 3, 0);
  // Nothing plays afterwards; a new tone starts a new burst.
  console::PlayTone(500, 1);
  PlayOut();
  EXPECT_EQ(Loads().size(), 2u);
  EXPECT_EQ(Of(Event::Kind::Channel2Mode).size(), 2u);
}

}  // namespace
