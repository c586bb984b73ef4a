/*
 * Runs a speaker click, single-byte memory reads and a date query against an emulated PC, checking
 * port writes, returned bytes and output arguments. Each test builds its own headless machine and
 * puts a MachineScope on it first, because the calls under test take no machine argument.
 */
#include <gtest/gtest.h>

#include "pc/headless.h"
#include "screen/dos_date.h"
#include "screen/speaker_peek.h"

namespace {

TEST(SpeakerClick, InvertsTheSpeakerBits25TimesAndEndsOff) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  m.Pc().KeepLog(true);
  pc::Out(pc::port::kSpeaker, 0xA7);
  // The priming write of 0xA7 is logged too, so counting starts after it. Its upper six bits, 0xA7
  // & 0xFC = 0xA4, must survive each later write.
  const size_t before = m.Events(pc::Event::Kind::SpeakerPort).size();
  screen::SpeakerClick();
  const auto writes = m.Events(pc::Event::Kind::SpeakerPort);
  ASSERT_EQ(writes.size() - before, 27u);
  int on = 0;
  for (size_t i = before; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].value & 0xFC, 0xA4u) << "other bits kept";
    on += (writes[i].value & 3) == 3;
    if (i > before) {
      EXPECT_GT(writes[i].clock, writes[i - 1].clock) << "each write takes time";
    }
  }
  EXPECT_EQ(on, 13);
  EXPECT_EQ(writes[writes.size() - 2].value & 3, 3u);
  EXPECT_EQ(pc::In(pc::port::kSpeaker), 0xA4);
}

TEST(PeekByte, ReadsTheVideoModeAndAnyAddress) {
  for (bool mono : {false, true}) {
    pc::HeadlessMachine m(pc::HeadlessOptions{.monochrome = mono});
    pc::MachineScope scope(m.Pc());
    EXPECT_EQ(screen::PeekByte(0, 0x449), mono ? 7 : 3);
    EXPECT_EQ(screen::PeekByte(0x40, 0x49), mono ? 7 : 3);
    pc::Poke(pc::kBiosData + 0x80, 0xFE);
    // Segment and offset are unsigned: 0040:0080h and 0000:0480h are the same byte.
    EXPECT_EQ(screen::PeekByte(0, 0x480), 0xFE);
    // Segment 0xFFFF gives 0xFFFF0 + 0x490 = 0x100480, which wraps at 20 bits to 0x00480, the byte
    // poked above.
    EXPECT_EQ(screen::PeekByte(static_cast<int16_t>(0xFFFF), 0x490), 0xFE);
  }
}

TEST(GetDate, WritesLowBytesAndTheWholeYear) {
  pc::HeadlessMachine m(pc::HeadlessOptions{.date = {1990, 3, 14, 3}});
  pc::MachineScope scope(m.Pc());
  int16_t day = 0, month = 0, year = 0, weekday = 0;
  screen::GetDate(day, month, year, weekday);
  EXPECT_EQ(day, 14);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(year, 1990);
  EXPECT_EQ(weekday, 3);
  // Non-zero high bytes show which outputs are only half written: day becomes 0x010E, while year
  // loses its old 0xFFFF entirely.
  day = 0x0100, month = -1, year = -1, weekday = 0x7F00;
  screen::GetDate(day, month, year, weekday);
  EXPECT_EQ(day, 0x0100 + 14);
  EXPECT_EQ(month, static_cast<int16_t>(0xFF03));
  EXPECT_EQ(year, 1990);
  EXPECT_EQ(weekday, 0x7F03);
}

}  // namespace
