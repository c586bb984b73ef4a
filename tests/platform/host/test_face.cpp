// What every face does the same: its machine made for it, in real time, with no event log and the
// date it was given.
#include "platform/host/face.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pc/machine.h"

namespace {

// A face that shows nothing and whose every wait ends at once.
struct BlankFace final : platform::Face {
  explicit BlankFace(const platform::DosDate& today) : Face(today) {}
  BlankFace() = default;
  void Present() override {}
  void WaitUntil(uint64_t) override {}
  bool PollStdin(uint8_t&, bool& eof) override { return !(eof = true); }
  void WriteStdout(uint8_t) override {}
  void RingBell() override {}
};

TEST(Face, RunsItsMachineInRealTimeWithNoLogAndTheDateGiven) {
  BlankFace face(platform::DosDate{2031, 12, 31, 3});
  platform::Machine& pc = face.Pc();
  EXPECT_EQ(pc.GetDate().year, 2031);
  EXPECT_EQ(pc.GetDate().month, 12);
  pc.Out(0x61, 3);
  pc.Bell();
  EXPECT_TRUE(pc.Log().empty());
  // The clock is the face's own, from its start, and only goes on.
  const uint64_t first = pc.Clock();
  EXPECT_LT(first, platform::kPitHz);
  uint64_t last = first;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = pc.Clock();
    EXPECT_GE(now, last);
    last = now;
  }
}

TEST(Face, TakesTheLocalDateUnlessGivenOne) {
  BlankFace face;
  const platform::DosDate today = platform::LocalDate();
  EXPECT_EQ(face.Pc().GetDate().year, today.year);
  EXPECT_EQ(face.Pc().GetDate().day, today.day);
}

}  // namespace
