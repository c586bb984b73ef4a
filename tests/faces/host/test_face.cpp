// What every face does the same: its machine made for it, in real time, with no event log and the
// date it was given.
#include "faces/host/face.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "pc/machine.h"

namespace {

// A face that shows nothing and whose every wait ends at once.
struct BlankFace final : faces::Face {
  explicit BlankFace(const pc::DosDate& today) : Face(today) {}
  BlankFace() = default;
  void Present() override {}
  void WaitUntil(uint64_t) override {}
  bool PollStdin(uint8_t&, bool& eof) override { return !(eof = true); }
  void WriteStdout(uint8_t) override {}
  void RingBell() override {}
};

TEST(Face, RunsItsMachineInRealTimeWithNoLogAndTheDateGiven) {
  BlankFace face(pc::DosDate{2031, 12, 31, 3});
  pc::Machine& pc = face.Pc();
  EXPECT_EQ(pc.GetDate().year, 2031);
  EXPECT_EQ(pc.GetDate().month, 12);
  pc.Out(0x61, 3);
  pc.Bell();
  EXPECT_TRUE(pc.Log().empty());
  // The clock is the face's own, from its start, and only goes on.
  const uint64_t first = pc.Clock();
  EXPECT_LT(first, pc::kPitHz);
  uint64_t last = first;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = pc.Clock();
    EXPECT_GE(now, last);
    last = now;
  }
}

TEST(Face, TakesTheLocalDateUnlessGivenOne) {
  BlankFace face;
  const pc::DosDate today = faces::LocalDate();
  EXPECT_EQ(face.Pc().GetDate().year, today.year);
  EXPECT_EQ(face.Pc().GetDate().day, today.day);
}

}  // namespace
