#include "pc/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "guarded_heap.h"
#include "pc/cp437.h"
#include "pc/headless.h"
#include "pc/keys.h"

namespace {

using pc::Event;
using pc::HeadlessMachine;
using pc::kTickClocks;

uint32_t Ticks(const pc::Machine& m) {
  return static_cast<uint32_t>(m.PeekWord(0x46C)) | (static_cast<uint32_t>(m.PeekWord(0x46E)) << 16);
}

TEST(Machine, TimerTicksAtTheProgrammedRate) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  m.Pc().Wait(10 * kTickClocks);
  EXPECT_EQ(Ticks(m), 10u);
  EXPECT_EQ(m.Pc().Clock(), 10 * kTickClocks);

  // Reprogramming channel 0 restarts its period at once.
  int fast = 0;
  auto bios = m.Pc().GetVector(pc::kTimerInterrupt);
  m.Pc().SetVector(pc::kTimerInterrupt, [&] { ++fast; });
  m.Pc().Wait(100);
  m.Pc().Out(pc::port::kPitMode, 0x36);
  m.Pc().Out(pc::port::kPitChannel0, 0x00);
  m.Pc().Out(pc::port::kPitChannel0, 0x08);  // 2048
  const uint64_t at = m.Pc().Clock();
  m.Pc().Wait(2048 * 32);
  EXPECT_EQ(fast, 32);
  EXPECT_EQ(m.Pc().Clock(), at + 2048 * 32);
  EXPECT_EQ(m.Pc().TimerDivisor(), 2048u);
  m.Pc().SetVector(pc::kTimerInterrupt, bios);
  ASSERT_FALSE(m.Events(Event::Kind::TimerRate).empty());
  EXPECT_EQ(m.Events(Event::Kind::TimerRate).back().value, 2048u);
}

// The 8254's access modes: low byte only, high byte only, low then high; a latch command loads
// nothing. Channel 2's counts and mode writes are logged for the speaker, channel 0's as the rate.
TEST(Machine, TimerCountsInEveryAccessMode) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  using pc::port::kPitChannel0;
  using pc::port::kPitChannel2;
  using pc::port::kPitMode;
  struct Case {
    uint8_t mode;
    std::vector<uint8_t> bytes;
    uint32_t channel2;
  };
  const Case cases[] = {
      {0x96, {0x34}, 0x0034},                    // channel 2, low byte only
      {0xA6, {0x12}, 0x1200},                    // high byte only
      {0xB6, {0xA9, 0x04}, 0x04A9},              // low, then high
      {0xB6, {0x01, 0x00, 0x02, 0x03}, 0x0302},  // and again, two counts
  };
  for (const Case& c : cases) {
    m.Pc().Out(kPitMode, c.mode);
    for (uint8_t b : c.bytes) m.Pc().Out(kPitChannel2, b);
    EXPECT_EQ(m.Pc().Channel2Divisor(), c.channel2) << int(c.mode);
    EXPECT_EQ(m.Events(Event::Kind::Channel2Mode).back().value, c.mode);
    EXPECT_EQ(m.Events(Event::Kind::Channel2Load).back().value, c.channel2);
  }
  EXPECT_EQ(m.Events(Event::Kind::Channel2Load).size(), 5u);
  m.Pc().Out(kPitMode, 0x80);  // latch channel 2: no new mode, no count
  m.Pc().Out(kPitChannel2, 0x77);
  EXPECT_EQ(m.Events(Event::Kind::Channel2Mode).size(), 4u);
  // Channel 0 the same way, the speaker's log untouched.
  m.Pc().Out(kPitMode, 0x16);
  m.Pc().Out(kPitChannel0, 0x40);
  EXPECT_EQ(m.Pc().TimerDivisor(), 0x40u);
  m.Pc().Out(kPitMode, 0x26);
  m.Pc().Out(kPitChannel0, 0x40);
  EXPECT_EQ(m.Pc().TimerDivisor(), 0x4000u);
  EXPECT_EQ(m.Events(Event::Kind::Channel2Mode).size(), 4u);
  EXPECT_EQ(m.Events(Event::Kind::TimerRate).back().value, 0x4000u);
}

// Ticks nobody needs on time: a wait for a key is one wake, however long, and every tick of it
// still reaches the BIOS count and the user-tick hook, in order, each at its own clock, before the
// key. A handler of the program on INT 08h is served tick by tick; the BIOS's put back is not.
TEST(Machine, IdleSleepsToTheNextMomentThatMattersAndDeliversTheTicksInOrder) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  std::vector<uint64_t> userTicks;
  m.Pc().SetVector(pc::kUserTickInterrupt, [&] { userTicks.push_back(m.Pc().Clock()); });
  uint64_t keyAt = 0;
  uint32_t ticksAtKey = 0;
  auto bios = m.Pc().GetVector(pc::kKeyboardInterrupt);
  m.Pc().SetVector(pc::kKeyboardInterrupt, [&] {
    keyAt = m.Pc().Clock();
    ticksAtKey = Ticks(m);
    bios();
  });
  const uint64_t key = 10 * pc::kPitHz;  // 182.06 ticks
  m.TypeKey(0x1E61, key);
  EXPECT_FALSE(m.Pc().TicksNeededOnTime());
  const uint64_t frames = m.Frames();
  while (!m.Pc().KeyWaiting()) m.Pc().Idle();
  EXPECT_EQ(m.Frames() - frames, 1u);
  EXPECT_EQ(keyAt, key);
  EXPECT_EQ(ticksAtKey, 182u);  // every tick before the key was counted before it
  ASSERT_EQ(userTicks.size(), 182u);
  for (size_t i = 0; i < userTicks.size(); ++i) ASSERT_EQ(userTicks[i], (i + 1) * kTickClocks);

  // A deadline is kept to the clock.
  m.Pc().Idle(m.Pc().TickDue(3));
  EXPECT_EQ(m.Pc().Clock(), 185 * kTickClocks);
  EXPECT_EQ(Ticks(m), 185u);

  auto timer = m.Pc().GetVector(pc::kTimerInterrupt);
  int own = 0;
  m.Pc().SetVector(pc::kTimerInterrupt, [&] {
    ++own;
    timer();
  });
  EXPECT_TRUE(m.Pc().TicksNeededOnTime());
  m.TypeKey(0x1E61, m.Pc().Clock() + 5 * kTickClocks + 1);
  const uint64_t before = m.Frames();
  while (m.Pc().KeyWaiting()) m.Pc().TakeKey();
  while (!m.Pc().KeyWaiting()) m.Pc().Idle();
  EXPECT_EQ(own, 5);
  EXPECT_EQ(m.Frames() - before, 6u);  // one wake per interrupt
  m.Pc().SetVector(pc::kTimerInterrupt, timer);
  EXPECT_FALSE(m.Pc().TicksNeededOnTime());
}

// A front end whose clock jumps by an hour whenever it waits: the process was stopped meanwhile.
struct StoppedWhileWaiting : pc::Host {
  pc::Machine pc{*this};
  pc::Machine& Pc() { return pc; }
  operator pc::Machine&() { return pc; }
  uint64_t now = 0;
  uint64_t Now() const override { return now; }
  void Present() override {}
  void WaitUntil(uint64_t until) override { now = (until ? until : now) + 3600 * pc::kPitHz; }
  bool PollStdin(uint8_t&, bool& eof) override { return !(eof = true); }
  void WriteStdout(uint8_t) override {}
  void RingBell() override {}
};

// Woken far past the moment it planned, the machine delivers what fell due up to that moment and
// then only the latest tick; a wait for input plans no moment, so every tick of it is delivered.
TEST(Machine, AStopPastThePlannedWakeIsNotReplayedButASleepUntilInputIs) {
  StoppedWhileWaiting m;
  pc::MachineScope s(m.Pc());
  m.Pc().Idle(m.Pc().TickDue(10));
  EXPECT_EQ(Ticks(m), 11u);
  m.Pc().Idle();
  EXPECT_EQ(Ticks(m), 11u + 3600 * pc::kPitHz / kTickClocks);
}

// A front end that sleeps `over` clocks past every moment it wakes for.
struct Oversleeping : pc::Host {
  pc::Machine pc{*this};
  pc::Machine& Pc() { return pc; }
  operator pc::Machine&() { return pc; }
  uint64_t now = 0, over = 0;
  uint64_t Now() const override { return now; }
  void Present() override {}
  void WaitUntil(uint64_t until) override { now = (until ? until : now) + over; }
  bool PollStdin(uint8_t&, bool& eof) override { return !(eof = true); }
  void WriteStdout(uint8_t) override {}
  void RingBell() override {}
};

// A machine as made, before its front end says otherwise (the page never does): standard input
// and output are the console's, DOS 6.22, the date of 14 March 1990.
TEST(Machine, PowerOnState) {
  Oversleeping m;
  EXPECT_FALSE(m.Pc().StdinRedirected());
  EXPECT_FALSE(m.Pc().StdoutRedirected());
  EXPECT_EQ(m.Pc().DosVersion(), 0x0616);
  EXPECT_EQ(m.Pc().GetDate().year, 1990);
  EXPECT_EQ(m.Pc().GetDate().month, 3);
  EXPECT_EQ(m.Pc().GetDate().day, 14);
  EXPECT_EQ(m.Pc().GetDate().weekday, 3);
  EXPECT_EQ(m.Pc().VideoBase(), pc::kColorVideo);
  EXPECT_EQ(m.Pc().PeekWord(pc::kBiosData + pc::bda::kColumns), 80);
  EXPECT_EQ(m.Pc().Peek(pc::kBiosData + pc::bda::kVideoMode), 3);
  EXPECT_EQ(m.Pc().Screen().cursor, (pc::Cursor{true, 0, 0, 13, 14, false}));
}

// "Far past" is more than 64 timer periods after the planned moment: up to that every tick is
// delivered, beyond it only the latest, also when the wake was planned before the first tick.
TEST(Machine, AWakeMoreThanSixtyFourPeriodsLateIsAStop) {
  struct Case {
    uint64_t planned, over;
    uint32_t ticks;
  };
  const Case cases[] = {
      {1000, 64 * kTickClocks, 64},     // late, but not past the limit: all 64 ticks
      {1000, 64 * kTickClocks + 1, 1},  // past it, before any tick fell due: the latest only
      {kTickClocks - 1, 64 * kTickClocks + 1, 1},
      {3 * kTickClocks, 64 * kTickClocks, 67},
      {3 * kTickClocks, 64 * kTickClocks + 1, 4},  // the three planned for, then the latest
  };
  for (const Case& c : cases) {
    Oversleeping m;
    m.over = c.over;
    pc::MachineScope s(m.Pc());
    std::vector<uint64_t> at;
    m.Pc().SetVector(pc::kUserTickInterrupt, [&] { at.push_back(m.Pc().Clock()); });
    m.Pc().Idle(c.planned);
    EXPECT_EQ(Ticks(m), c.ticks) << c.planned << " + " << c.over;
    ASSERT_EQ(at.size(), c.ticks);
    EXPECT_LE(at.back(), m.now);
    EXPECT_GT(at.back() + kTickClocks, m.now) << "the last tick is the latest one due";
    // The timer runs on from there at its period.
    const uint64_t last = at.back();
    m.over = 0;
    m.Pc().Idle(last + kTickClocks);
    EXPECT_EQ(Ticks(m), c.ticks + 1);
    EXPECT_EQ(at.back(), last + kTickClocks);
  }
}

// Key room as a front end that holds input back sees it: keys in the buffer and keys handed over
// but not yet delivered both take room; a modifier press takes none.
TEST(Machine, KeyRoomCountsTheBufferAndWhatIsOnItsWay) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  EXPECT_EQ(m.Pc().KeyRoom(), 15);
  for (uint16_t k = 1; k <= 10; ++k) m.Pc().StoreKey(k);
  EXPECT_EQ(m.Pc().KeyRoom(), 5);
  m.TypeKey(0x1E61, 0);
  m.PressModifier(0);
  m.Poll();  // handed over, not yet delivered
  EXPECT_EQ(m.Pc().KeyRoom(), 4);
  for (int k = 0; k < 8; ++k) m.Pc().TakeKey();
  EXPECT_EQ(m.Pc().KeyRoom(), 12);
  for (uint16_t k = 1; k <= 20; ++k) m.Pc().StoreKey(k);  // the BIOS itself drops what does not fit
  EXPECT_EQ(m.Pc().KeyRoom(), 0);
}

TEST(Machine, KeysArriveInTimeOrderThroughTheKeyboardInterrupt) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  m.TypeKey(0x1E61, 500);
  m.TypeKey(0x3062, 100);
  std::vector<uint16_t> seen;
  std::vector<uint8_t> scanCodes;  // what a handler reads from the keyboard's data port
  auto bios = m.Pc().GetVector(pc::kKeyboardInterrupt);
  m.Pc().SetVector(pc::kKeyboardInterrupt, [&] {
    seen.push_back(m.Pc().KeyboardLatch().word);
    scanCodes.push_back(m.Pc().In(pc::port::kKeyboardData));
    bios();
  });
  m.Pc().Wait(1000);
  EXPECT_EQ(seen, (std::vector<uint16_t>{0x3062, 0x1E61}));
  EXPECT_EQ(scanCodes, (std::vector<uint8_t>{0x30, 0x1E}));
  EXPECT_EQ(m.Pc().TakeKey(), 0x3062);
  EXPECT_EQ(m.Pc().TakeKey(), 0x1E61);
  EXPECT_EQ(m.Pc().TakeKey(), std::nullopt);
}

TEST(Machine, KeyboardBufferHoldsFifteenKeysAndWraps) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  for (int round = 0; round < 3; ++round) {
    for (uint16_t k = 1; k <= 20; ++k) m.Pc().StoreKey(k);
    for (uint16_t k = 1; k <= 15; ++k) ASSERT_EQ(m.Pc().TakeKey(), k);
    EXPECT_FALSE(m.Pc().KeyWaiting());
  }
}

TEST(Machine, VideoMemoryOutsideThePageIsDiscarded) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  m.Pc().PokeWord(0xB8000 + 3998, 0x1E41);
  m.Pc().PokeWord(0xB8000 + 4000, 0x1E42);
  EXPECT_EQ(m.Pc().Cell(1999), 0x1E41);
  EXPECT_EQ(m.Pc().PeekWord(0xB8000 + 4000), 0x0720);
  m.Pc().Poke(0x12345, 9);
  EXPECT_EQ(m.Pc().Peek(0x12345), 0);
  // The mode byte answers through the BIOS data area at 0000:0449.
  EXPECT_EQ(m.Pc().Peek(0x449), 3);
  m.Pc().SetMonochrome(true);
  EXPECT_EQ(m.Pc().Peek(0x449), 7);
  EXPECT_EQ(m.Pc().VideoBase(), pc::kMonoVideo);
  EXPECT_EQ(m.Pc().PeekWord(pc::kMonoVideo + 3998), 0x1E41);
  // Whoever changes the equipment word moves the text store with it.
  m.Pc().PokeWord(0x410, 0x0020);
  EXPECT_EQ(m.Pc().VideoBase(), pc::kColorVideo);
  m.Pc().PokeWord(0xB8000, 0x1F43);
  EXPECT_EQ(m.Pc().Cell(0), 0x1F43);
  EXPECT_EQ(m.Pc().PeekWord(pc::kMonoVideo), 0);
  // A single byte of the word moves it as well, and a word across the end of the page keeps only
  // the byte that lands on it.
  m.Pc().Poke(0x410, 0x30);
  EXPECT_EQ(m.Pc().VideoBase(), pc::kMonoVideo);
  EXPECT_EQ(m.Pc().Peek(pc::kMonoVideo), 0x43);
  EXPECT_EQ(m.Pc().PeekWord(0xB8000), 0);
  m.Pc().PokeWord(pc::kMonoVideo + 3999, 0x5A4D);
  EXPECT_EQ(m.Pc().Cell(1999), 0x4D41);
  EXPECT_EQ(m.Pc().PeekWord(pc::kMonoVideo + 3999), 0x204D);
  EXPECT_EQ(m.Pc().PeekWord(pc::kMonoVideo + 0x3FFF),
            0x0007);  // the last byte of the window, then nothing
}

// Switching the adapter changes bits 4-5 of the equipment word and nothing else of it.
TEST(Machine, TheAdapterSwitchKeepsTheRestOfTheEquipmentWord) {
  HeadlessMachine m;
  m.Pc().PokeWord(0x410, 0x4263);  // a printer, a game port, two floppy drives, a maths chip
  m.Pc().SetMonochrome(true);
  EXPECT_EQ(m.Pc().PeekWord(0x410), 0x4273);
  m.Pc().SetMonochrome(false);
  EXPECT_EQ(m.Pc().PeekWord(0x410), 0x4263);
}

// The BIOS data area is 0400h-04FFh: the bytes on either side of it are not memory.
TEST(Machine, TheBiosDataAreaEndsExactlyAtItsLastByte) {
  const int damaged = tests::DamagedHeapGuards();
  {
    HeadlessMachine m;
    m.Pc().Poke(0x3FF, 0x11);
    m.Pc().Poke(0x400, 0x22);
    m.Pc().Poke(0x4FF, 0x33);
    m.Pc().Poke(0x500, 0x44);
    EXPECT_EQ(m.Pc().Peek(0x3FF), 0);
    EXPECT_EQ(m.Pc().Peek(0x400), 0x22);
    EXPECT_EQ(m.Pc().Peek(0x4FF), 0x33);
    EXPECT_EQ(m.Pc().Peek(0x500), 0) << "not the byte past the area's store";
    m.Pc().PokeWord(0x4FF, 0x5566);
    EXPECT_EQ(m.Pc().PeekWord(0x4FF), 0x0066);
  }
  EXPECT_EQ(tests::DamagedHeapGuards(), damaged) << "a write past the area's store";
}

TEST(Machine, StatusPortAlwaysShowsBothRetraceEdges) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  for (int i = 0; i < 100; ++i) {
    int n = 0;
    while (m.Pc().In(pc::port::kCgaStatus) & 1) ASSERT_LT(++n, 10);
    while (!(m.Pc().In(pc::port::kCgaStatus) & 1)) ASSERT_LT(++n, 10);
  }
  // Vertical retrace (bit 3) shows for two reads in every 400.
  HeadlessMachine fresh;
  std::vector<int> retrace;
  for (int read = 1; read <= 1200; ++read)
    if (fresh.Pc().In(pc::port::kCgaStatus) & 0x08) retrace.push_back(read);
  EXPECT_EQ(retrace, (std::vector<int>{1, 400, 401, 800, 801, 1200}));
  // Display enable (bit 0) on every other read, from the first.
  std::string enable;
  for (int read = 0; read < 8; ++read) enable += (fresh.Pc().In(pc::port::kCgaStatus) & 1) ? '1' : '0';
  EXPECT_EQ(enable, "10101010");
}

TEST(Machine, DirectOutputGoesToTheScreenOrToRedirectedOutput) {
  {
    HeadlessMachine m;
    pc::MachineScope s(m.Pc());
    m.Pc().SetCursor(25, 79);
    for (char c : std::string("ab\r\nc\a")) m.Pc().DirectOutput(static_cast<uint8_t>(c));
    // "b" filled column 80 and the cursor wrapped, scrolling all 25 rows; CR LF scrolled again.
    EXPECT_EQ(m.CharAt(23, 79), 'a');
    EXPECT_EQ(m.CharAt(23, 80), 'b');
    EXPECT_EQ(m.CharAt(24, 1), ' ');
    EXPECT_EQ(m.CharAt(25, 1), 'c');
    EXPECT_EQ(m.Pc().CursorRow(), 25);
    EXPECT_EQ(m.Pc().CursorCol(), 2);
    EXPECT_EQ(m.Bells(), 1);
    EXPECT_EQ(m.Stdout(), "");
  }
  {
    pc::HeadlessOptions o;
    o.stdoutRedirected = true;
    HeadlessMachine m(o);
    pc::MachineScope s(m.Pc());
    for (char c : std::string("ok\r\n")) m.Pc().DirectOutput(static_cast<uint8_t>(c));
    EXPECT_EQ(m.Stdout(), "ok\r\n");
    EXPECT_EQ(m.CharAt(1, 1), ' ');
  }
}

// Teletype output past the last row scrolls the whole screen: row 1 goes, every other row moves up
// one, and row 25 comes in blank in the attribute row 25 had.
TEST(Machine, TeletypeScrollsEveryRowUp) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      m.Pc().PokeWord(pc::kColorVideo + static_cast<uint32_t>(((row - 1) * 80 + col - 1) * 2),
                      static_cast<uint16_t>((row << 8) | ('A' + (row + col) % 26)));
  m.Pc().SetCursor(25, 7);
  m.Pc().DirectOutput('\n');
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(m.Pc().Cell((row - 1) * 80 + col - 1), ((row + 1) << 8) | ('A' + (row + 1 + col) % 26))
          << row << "," << col;
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(m.Pc().Cell(24 * 80 + col - 1), 0x1920) << col;
  EXPECT_EQ(m.Pc().CursorRow(), 25);
  EXPECT_EQ(m.Pc().CursorCol(), 7);
  // Above the last row a line feed only moves the cursor.
  m.Pc().SetCursor(3, 5);
  m.Pc().DirectOutput('\n');
  EXPECT_EQ(m.Pc().CursorRow(), 4);
  EXPECT_EQ(m.Pc().Cell(0), (2 << 8) | ('A' + 3 % 26));
  // Backspace moves back one column, and stops at column 1.
  m.Pc().SetCursor(4, 2);
  m.Pc().DirectOutput(8);
  EXPECT_EQ(m.Pc().CursorCol(), 1);
  m.Pc().DirectOutput(8);
  EXPECT_EQ(m.Pc().CursorCol(), 1);
  EXPECT_EQ(m.Pc().CursorRow(), 4);
}

// ScrollUp moves just the rows it is given, clamped to the screen; bottom above top moves nothing.
TEST(Machine, ScrollUpMovesTheRowsGiven) {
  struct Case {
    int top, bottom;
    std::string rows;  // the first character of rows 1-25 afterwards ('.' a blank)
  };
  const Case cases[] = {
      {3, 5, "ABDE.FGHIJKLMNOPQRSTUVWXY"},  {1, 25, "BCDEFGHIJKLMNOPQRSTUVWXY."},
      {-4, 2, "B.CDEFGHIJKLMNOPQRSTUVWXY"}, {24, 99, "ABCDEFGHIJKLMNOPQRSTUVWY."},
      {7, 7, "ABCDEF.HIJKLMNOPQRSTUVWXY"},  {8, 7, "ABCDEFGHIJKLMNOPQRSTUVWXY"},
  };
  for (const Case& c : cases) {
    HeadlessMachine m;
    pc::MachineScope s(m.Pc());
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        m.Pc().PokeWord(pc::kColorVideo + static_cast<uint32_t>(((row - 1) * 80 + col - 1) * 2),
                        static_cast<uint16_t>(0x0700 | ('A' + row - 1)));
    m.Pc().ScrollUp(c.top, c.bottom, 0x4E);
    std::string rows;
    for (int row = 1; row <= 25; ++row) {
      const uint16_t first = m.Pc().Cell((row - 1) * 80), last = m.Pc().Cell(row * 80 - 1);
      EXPECT_EQ(first, last) << "row " << row << " is one piece";
      rows += first == 0x4E20 ? '.' : static_cast<char>(first);
    }
    EXPECT_EQ(rows, c.rows) << c.top << "-" << c.bottom;
  }
}

TEST(Machine, WaitingWithNothingScriptedStalls) {
  pc::HeadlessOptions o;
  o.stallAfter = 100 * kTickClocks;
  {
    HeadlessMachine m(o);
    pc::MachineScope s(m.Pc());
    EXPECT_THROW(for (;;) m.Pc().Idle(), pc::Stalled);
    EXPECT_GE(m.Pc().Clock(), 100 * kTickClocks);
  }
  {
    HeadlessMachine m;  // by default, ten minutes
    pc::MachineScope s(m.Pc());
    m.Pc().Idle(600 * pc::kPitHz);
    m.Pc().Idle(600 * pc::kPitHz + 1);
    EXPECT_THROW(m.Pc().Idle(600 * pc::kPitHz + 2), pc::Stalled);
  }
  // Waits with a deadline run up to the limit and one step past it; the next one stalls.
  HeadlessMachine m(o);
  pc::MachineScope s(m.Pc());
  m.Pc().Idle(o.stallAfter);
  EXPECT_EQ(m.Pc().Clock(), o.stallAfter);
  m.Pc().Idle(o.stallAfter + 1);
  EXPECT_EQ(m.Pc().Clock(), o.stallAfter + 1);
  EXPECT_THROW(m.Pc().Idle(o.stallAfter + 2), pc::Stalled);
}

TEST(Machine, SpentTimeSpacesEventStamps) {
  HeadlessMachine m;
  pc::MachineScope s(m.Pc());
  for (int i = 0; i < 3; ++i) {
    m.Pc().Spend(12);
    m.Pc().Out(pc::port::kSpeaker, static_cast<uint8_t>(i));
  }
  auto ev = m.Events(Event::Kind::SpeakerPort);
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1].clock - ev[0].clock, 12u);
  EXPECT_EQ(ev[2].clock - ev[1].clock, 12u);
  EXPECT_EQ(m.Pc().Clock(), 0u);
}

TEST(Cp437, EveryCodeHasAPrintableGlyphAndTypedCharactersMapBack) {
  for (int code = 0; code < 256; ++code) {
    const std::string_view g = pc::Cp437Glyph(static_cast<uint8_t>(code));
    ASSERT_FALSE(g.empty());
    for (char c : g) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << code;
  }
  EXPECT_EQ(pc::Cp437Glyph(0xB2), "▓");
  EXPECT_EQ(pc::Cp437Glyph(0x01), "☺");
  EXPECT_EQ(pc::Cp437Glyph(0x7F), "⌂");
  EXPECT_EQ(pc::Cp437FromUnicode(U'▒'), 0xB1);
  EXPECT_EQ(pc::Cp437FromUnicode(U'é'), 0x82);
  EXPECT_EQ(pc::Cp437FromUnicode(U'A'), 'A');
  EXPECT_EQ(pc::Cp437FromUnicode(U'€'), std::nullopt);
  EXPECT_EQ(pc::Cp437FromUnicode(U'\x1b'), std::nullopt);
  EXPECT_EQ(pc::Cp437FromUnicode(U'\x7f'), std::nullopt) << "DEL is a key";
  EXPECT_EQ(pc::Cp437FromUnicode(U'⌂'), 0x7F);
  EXPECT_EQ(pc::Cp437FromUnicode(U'☺'), 0x01);
  EXPECT_EQ(pc::Cp437FromUnicode(U'~'), '~');
  EXPECT_EQ(pc::Cp437FromUnicode(U' '), ' ');
  EXPECT_EQ(pc::Cp437FromUnicode(U'\U0001F600'), std::nullopt);
  // Every code but the blanks comes back from its own glyph, one, two and three bytes long.
  for (int code = 1; code < 256; ++code) {
    const std::string_view g = pc::Cp437Glyph(static_cast<uint8_t>(code));
    if (g == " ") continue;
    char32_t cp = 0;
    const auto b = [&](size_t i) { return static_cast<unsigned char>(g[i]); };
    if (g.size() == 1)
      cp = b(0);
    else if (g.size() == 2)
      cp = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    else
      cp = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    EXPECT_EQ(pc::Cp437FromUnicode(cp), code) << "code " << code;
  }
}

TEST(Keys, KeyWordsCarryTheirScanCodes) {
  EXPECT_EQ(pc::KeyWordForChar('a'), 0x1E61);
  EXPECT_EQ(pc::KeyWordForChar('A'), 0x1E41);
  EXPECT_EQ(pc::KeyWordForChar('1'), 0x0231);
  EXPECT_EQ(pc::KeyWordForChar(3), 0x2E03);  // Ctrl+C
  EXPECT_EQ(pc::KeyWordForChar(13), pc::key::kEnter);
  EXPECT_EQ(pc::key::F(1), 0x3B00);
  EXPECT_EQ(pc::key::F(10), 0x4400);
  EXPECT_EQ(pc::key::F(12), 0x8600);
}

// Standard input that has a byte only now and then, and says its end only at the end (a host
// sets `eof` only then): a read waits for the next byte, however many polls find none.
TEST(Machine, ReadingStandardInputWaitsForEachByteUntilItsEnd) {
  struct SlowPipe : Oversleeping {
    std::string data = "ab";
    int polls = 0;
    bool PollStdin(uint8_t& byte, bool& eof) override {
      if (++polls % 3 != 0) return false;  // nothing yet
      if (data.empty()) return !(eof = true);
      byte = static_cast<uint8_t>(data[0]);
      data.erase(0, 1);
      return true;
    }
  } m;
  pc::MachineScope s(m.Pc());
  std::string got;
  while (const std::optional<uint8_t> b = m.Pc().ReadStdin()) got.push_back(static_cast<char>(*b));
  EXPECT_EQ(got, "ab");
  EXPECT_EQ(m.polls, 9);
}

}  // namespace
