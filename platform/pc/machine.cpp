#include "platform/pc/machine.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace platform {

namespace detail {
Machine* installedMachine = nullptr;

void NoMachineInstalled() {
  throw std::logic_error("no machine installed");
}
}  // namespace detail

namespace {
uint64_t machinesMade = 0;

constexpr uint32_t kBdaSize = 0x100;
constexpr uint32_t kVideoWindow = 0x4000;  // 16 KiB of text memory behind each base
}  // namespace

MachineScope::MachineScope(Machine& machine) : previous_(detail::installedMachine) {
  detail::installedMachine = &machine;
}
MachineScope::~MachineScope() {
  detail::installedMachine = previous_;
}

Machine::Machine() : serial_(++machinesMade), bda_(kBdaSize, 0) {
  // The power-on state the program finds: colour adapter in mode 3, 80 columns, cursor at the top
  // left with the usual two-line underline shape, an empty keyboard buffer.
  PokeWord(kBiosData + bda::kEquipment, 0x0020);  // 80x25 colour initial video mode
  Poke(kBiosData + bda::kVideoMode, 3);
  PokeWord(kBiosData + bda::kColumns, kColumns);
  PokeWord(kBiosData + bda::kKbdHead, bda::kKbdBuffer);
  PokeWord(kBiosData + bda::kKbdTail, bda::kKbdBuffer);
  SetCursorShape(6, 7);
  video_.fill(0x0720);
  vectors_[kTimerInterrupt] = BiosTimerHandler{this};
  vectors_[kKeyboardInterrupt] = [this] { BiosKeyboard(); };
  vectors_[kUserTickInterrupt] = [] {};
  vectors_[0x1B] = [] {};  // BIOS Ctrl+Break hook: nothing by default
}

Machine::~Machine() = default;

// ---- memory -----------------------------------------------------------------------------------

uint8_t Machine::Peek(uint32_t linear) const {
  linear &= 0xFFFFF;
  if (linear - kBiosData < kBdaSize) return bda_[linear - kBiosData];
  const uint32_t off = linear - videoBase_;
  if (off < kVideoWindow) {
    if (off < kVideoPageBytes) return static_cast<uint8_t>(video_[off / 2] >> (off % 2 * 8));
    return (off & 1) ? 0x07 : ' ';
  }
  return 0;
}

void Machine::Poke(uint32_t linear, uint8_t value) {
  linear &= 0xFFFFF;
  if (linear - kBiosData < kBdaSize) {
    bda_[linear - kBiosData] = value;
    if (linear - (kBiosData + bda::kEquipment) < 2) {
      const uint16_t equipment =
          static_cast<uint16_t>(bda_[bda::kEquipment] | bda_[bda::kEquipment + 1] << 8);
      videoBase_ = (equipment & 0x30) == 0x30 ? kMonoVideo : kColorVideo;
    }
    return;
  }
  const uint32_t off = linear - videoBase_;
  if (off < kVideoPageBytes) {
    const unsigned shift = off % 2 * 8;
    uint16_t& cell = video_[off / 2];
    cell = static_cast<uint16_t>((cell & ~(0xFFu << shift)) | static_cast<unsigned>(value) << shift);
  }
}

uint16_t Machine::Cell(int index) const {
  if (index < 0 || index >= kCells) return 0x0720;
  return video_[static_cast<size_t>(index)];
}

Snapshot Machine::Screen() const {
  Snapshot s;
  std::copy(video_.begin(), video_.end(), s.cells.begin());
  s.cursor = DecodeCursor(Peek(kBiosData + bda::kCursorPos), Peek(kBiosData + bda::kCursorPos + 1),
                          Peek(kBiosData + bda::kCursorShape + 1), Peek(kBiosData + bda::kCursorShape));
  s.blink = blink_;
  return s;
}

void Machine::SetMonochrome(bool mono) {
  uint16_t equipment = PeekWord(kBiosData + bda::kEquipment) & ~0x30;
  PokeWord(kBiosData + bda::kEquipment, static_cast<uint16_t>(equipment | (mono ? 0x30 : 0x20)));
  Poke(kBiosData + bda::kVideoMode, mono ? 7 : 3);
}

// ---- ports ------------------------------------------------------------------------------------

uint8_t Machine::In(uint16_t p) {
  switch (p) {
    case port::kSpeaker:
      return port61_;
    case port::kKeyboardData:
      return static_cast<uint8_t>(latch_.word >> 8);
    case port::kCgaStatus: {
      // Bit 0 (display enable off / retrace) flips on every read and bit 3 (vertical retrace)
      // shows once in a while, so a loop waiting for either edge always finishes.
      ++statusReads_;
      uint8_t v = (statusReads_ & 1) ? 0x01 : 0x00;
      if (statusReads_ % 400 < 2) v |= 0x08;
      return v;
    }
    default:
      return 0;
  }
}

void Machine::Out(uint16_t p, uint8_t value) {
  switch (p) {
    case port::kPitMode: {
      const uint8_t channel = value >> 6;
      const uint8_t access = (value >> 4) & 3;
      if (access == 0) return;  // counter latch command: nothing to latch for us
      if (channel == 0) {
        ch0Access_ = access;
        ch0Low_ = true;
      } else if (channel == 2) {
        ch2Access_ = access;
        ch2Low_ = true;
        Record(Event::Kind::Channel2Mode, value);
      }
      return;
    }
    case port::kPitChannel0:
    case port::kPitChannel2: {
      const bool ch0 = p == port::kPitChannel0;
      uint8_t& access = ch0 ? ch0Access_ : ch2Access_;
      bool& low = ch0 ? ch0Low_ : ch2Low_;
      uint16_t& latch = ch0 ? ch0Latch_ : ch2Latch_;
      bool complete = false;
      if (access == 1) {
        latch = value;
        complete = true;
      } else if (access == 2) {
        latch = static_cast<uint16_t>(value << 8);
        complete = true;
      } else if (low) {
        latch = (latch & 0xFF00) | value;
        low = false;
      } else {
        latch = static_cast<uint16_t>((latch & 0x00FF) | (value << 8));
        low = true;
        complete = true;
      }
      if (!complete) return;
      if (ch0) {
        // A new count restarts the counter: the next interrupt comes one full period from now.
        timerDivisor_ = latch;
        timerBase_ = Clock();
        Record(Event::Kind::TimerRate, latch);
      } else {
        ch2Divisor_ = latch;
        Record(Event::Kind::Channel2Load, latch);
      }
      return;
    }
    case port::kSpeaker:
      port61_ = value;
      Record(Event::Kind::SpeakerPort, value);
      return;
    default:
      return;  // PIC end-of-interrupt and mask writes need no emulation here
  }
}

// ---- interrupts -------------------------------------------------------------------------------

Machine::Vector Machine::GetVector(uint8_t number) const {
  return vectors_[number];
}
void Machine::SetVector(uint8_t number, Vector handler) {
  vectors_[number] = std::move(handler);
}

void Machine::Interrupt(uint8_t number) {
  // Copy first: a handler may replace its own vector while it runs.
  Vector handler = vectors_[number];
  if (handler) handler();
}

void Machine::BiosTimer() {
  const uint32_t ticks = static_cast<uint32_t>(PeekWord(kBiosData + bda::kTickCount)) |
                         (static_cast<uint32_t>(PeekWord(kBiosData + bda::kTickCount + 2)) << 16);
  const uint32_t next = ticks + 1;
  PokeWord(kBiosData + bda::kTickCount, static_cast<uint16_t>(next));
  PokeWord(kBiosData + bda::kTickCount + 2, static_cast<uint16_t>(next >> 16));
  Interrupt(kUserTickInterrupt);
}

void Machine::BiosKeyboard() {
  switch (latch_.kind) {
    case KeyEvent::Kind::Key:
      StoreKey(latch_.word);
      break;
    case KeyEvent::Kind::CtrlBreak:
      // The BIOS stores an empty key word for Ctrl+Break and calls its break hook.
      StoreKey(0x0000);
      Interrupt(0x1B);
      break;
    case KeyEvent::Kind::Modifier:
      break;
  }
}

// ---- BIOS services ----------------------------------------------------------------------------

namespace {
// Offsets into the keyboard buffer as the BIOS treats them: one outside the buffer counts as its
// start, and the step past its last word wraps round to the first.
uint16_t InKeyBuffer(uint16_t offset) {
  return offset < bda::kKbdBuffer || offset >= bda::kKbdBufferEnd ? static_cast<uint16_t>(bda::kKbdBuffer)
                                                                  : offset;
}
uint16_t NextInKeyBuffer(uint16_t offset) {
  return InKeyBuffer(static_cast<uint16_t>(InKeyBuffer(offset) + 2));
}
}  // namespace

bool Machine::KeyWaiting() const {
  return PeekWord(kBiosData + bda::kKbdHead) != PeekWord(kBiosData + bda::kKbdTail);
}

std::optional<uint16_t> Machine::PeekKey() const {
  if (!KeyWaiting()) return std::nullopt;
  return PeekWord(kBiosData + InKeyBuffer(PeekWord(kBiosData + bda::kKbdHead)));
}

std::optional<uint16_t> Machine::TakeKey() {
  const std::optional<uint16_t> word = PeekKey();
  if (word) PokeWord(kBiosData + bda::kKbdHead, NextInKeyBuffer(PeekWord(kBiosData + bda::kKbdHead)));
  return word;
}

void Machine::FlushKeys() {
  PokeWord(kBiosData + bda::kKbdHead, PeekWord(kBiosData + bda::kKbdTail));
}

void Machine::StoreKey(uint16_t word) {
  const uint16_t tail = InKeyBuffer(PeekWord(kBiosData + bda::kKbdTail));
  const uint16_t next = NextInKeyBuffer(tail);
  if (next == PeekWord(kBiosData + bda::kKbdHead)) return;  // full: the BIOS drops the key
  PokeWord(kBiosData + tail, word);
  PokeWord(kBiosData + bda::kKbdTail, next);
}

void Machine::SetCursor(int row, int col) {
  Poke(kBiosData + bda::kCursorPos, static_cast<uint8_t>(col - 1));
  Poke(kBiosData + bda::kCursorPos + 1, static_cast<uint8_t>(row - 1));
}

int Machine::CursorRow() const {
  return Peek(kBiosData + bda::kCursorPos + 1) + 1;
}
int Machine::CursorCol() const {
  return Peek(kBiosData + bda::kCursorPos) + 1;
}

void Machine::SetCursorShape(uint8_t start, uint8_t end) {
  Poke(kBiosData + bda::kCursorShape, end);
  Poke(kBiosData + bda::kCursorShape + 1, start);
}

void Machine::ScrollUp(int top, int bottom, uint8_t fillAttr) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, 1, kRows);
  if (bottom < top) return;
  if (bottom > top) {
    std::memmove(&video_[static_cast<size_t>(top - 1) * kColumns],
                 &video_[static_cast<size_t>(top) * kColumns],
                 static_cast<size_t>(bottom - top) * kColumns * sizeof video_[0]);
  }
  for (int c = 0; c < kColumns; ++c) {
    video_[static_cast<size_t>((bottom - 1) * kColumns + c)] = static_cast<uint16_t>(' ' | fillAttr << 8);
  }
}

void Machine::Teletype(uint8_t ch) {
  int row = CursorRow(), col = CursorCol();
  auto newLine = [&] {
    if (row >= kRows) {
      // Teletype scrolls with the attribute of the cell at the cursor, as the BIOS does.
      ScrollUp(1, kRows, static_cast<uint8_t>(video_[static_cast<size_t>((kRows - 1) * kColumns)] >> 8));
      row = kRows;
    } else {
      ++row;
    }
  };
  switch (ch) {
    case 7:
      Bell();
      return;
    case 8:
      if (col > 1) --col;
      break;
    case 10:
      newLine();
      break;
    case 13:
      col = 1;
      break;
    default: {
      uint16_t& cell = video_[static_cast<size_t>((row - 1) * kColumns + (col - 1))];
      cell = static_cast<uint16_t>((cell & 0xFF00) | ch);
      if (++col > kColumns) {
        col = 1;
        newLine();
      }
    }
  }
  SetCursor(row, col);
}

// ---- DOS services -----------------------------------------------------------------------------

void Machine::DirectOutput(uint8_t ch) {
  Record(Event::Kind::ConsoleOutput, ch);
  if (stdoutRedirected_) {
    Record(Event::Kind::StdoutByte, ch);
    WriteStdout(ch);
  } else {
    Teletype(ch);
  }
}

std::optional<uint8_t> Machine::ReadStdin() {
  for (;;) {
    uint8_t byte = 0;
    bool eof = false;
    if (PollStdin(byte, eof)) return byte;
    if (eof) return std::nullopt;
    Idle();
  }
}

void Machine::Bell() {
  Record(Event::Kind::Bell, 7);
  RingBell();
}

// ---- time -------------------------------------------------------------------------------------

uint64_t Machine::Clock() const {
  return delivering_ ? deliveryClock_ : Now();
}

void Machine::QueueKey(const KeyEvent& event, uint64_t clock) {
  auto it = std::upper_bound(pendingKeys_.begin(), pendingKeys_.end(), clock,
                             [](uint64_t c, const PendingKey& k) { return c < k.clock; });
  pendingKeys_.insert(it, PendingKey{clock, event});
}

int Machine::KeyRoom() const {
  // 16 words, one always free: 15 keys fill the buffer.
  const uint16_t head = InKeyBuffer(PeekWord(kBiosData + bda::kKbdHead));
  const uint16_t tail = InKeyBuffer(PeekWord(kBiosData + bda::kKbdTail));
  const int buffered = ((tail - head + 32) % 32) / 2;
  int queued = 0;
  for (const PendingKey& k : pendingKeys_)
    if (k.event.kind != KeyEvent::Kind::Modifier) ++queued;
  return std::max(0, 15 - buffered - queued);
}

bool Machine::FeedKeys() {
  if (typed_.empty()) return false;
  int room = KeyRoom();
  const uint64_t now = Now();
  bool handed = false;
  while (!typed_.empty()) {
    const bool needsRoom = typed_.front().kind != KeyEvent::Kind::Modifier;
    if (needsRoom && room == 0) break;
    QueueKey(typed_.front(), now);
    typed_.pop_front();
    if (needsRoom) --room;
    handed = true;
  }
  return handed;
}

bool Machine::TicksNeededOnTime() const {
  // A copy of the BIOS's handler put back on the vector is still the BIOS's own.
  return vectors_[kTimerInterrupt].target<BiosTimerHandler>() == nullptr;
}

void Machine::Idle(uint64_t deadline) {
  Present();
  FeedKeys();
  // The first moment something must happen: UINT64_MAX when only input can end the wait.
  uint64_t wake = deadline ? deadline : UINT64_MAX;
  if (!pendingKeys_.empty()) wake = std::min(wake, pendingKeys_.front().clock);
  if (TicksNeededOnTime()) wake = std::min(wake, NextTimerDue());
  if (wake <= Now())
    Poll();
  else
    WaitUntil(wake == UINT64_MAX ? 0 : wake);
  FeedKeys();
  DeliverDue(Now(), wake);
}

void Machine::Wait(uint64_t clocks) {
  const uint64_t target = Clock() + clocks;
  while (Clock() < target) Idle(target);
}

void Machine::DeliverDue(uint64_t now, uint64_t planned) {
  // Ticks nobody needed on time are all delivered, however many fell due while the machine slept.
  // But a machine that woke far later than it meant to (the process was stopped, say) does not
  // replay every tick it missed after that moment: what fell due up to it is delivered, then the
  // timer is brought up to date and only the latest period follows.
  const uint64_t period = TimerPeriod();
  const bool late = planned != UINT64_MAX && now > planned + period * 64;
  if (late) {
    Deliver(planned, false);
    if (now > timerBase_ + period) timerBase_ = now - period;
    Deliver(now, false);
    return;
  }
  // A program that hooked the timer runs between one of its interrupts and the next, as on the
  // PC, even when the machine woke a few of them late: a tone player's queue is topped up in the
  // step it asks for, not found empty. The next wait sees the interrupts still due and does not
  // sleep until they are all delivered.
  Deliver(now, TicksNeededOnTime());
}

void Machine::Deliver(uint64_t now, bool oneTick) {
  delivering_ = true;
  for (;;) {
    const uint64_t timerDue = NextTimerDue();
    const uint64_t keyDue = pendingKeys_.empty() ? UINT64_MAX : pendingKeys_.front().clock;
    if (std::min(timerDue, keyDue) > now) break;
    if (timerDue <= keyDue) {
      deliveryClock_ = timerDue;
      timerBase_ = timerDue;
      Interrupt(kTimerInterrupt);
      if (oneTick) break;
    } else {
      const PendingKey key = pendingKeys_.front();
      pendingKeys_.erase(pendingKeys_.begin());
      deliveryClock_ = std::max(key.clock, timerBase_);
      latch_ = key.event;
      Record(Event::Kind::KeyDelivered, key.event.kind == KeyEvent::Kind::Key ? key.event.word : 0u);
      Interrupt(kKeyboardInterrupt);
    }
  }
  delivering_ = false;
}

void Machine::Record(Event::Kind kind, uint32_t value) {
  Event e{Clock(), kind, value};
  // A port access costs a little time even where the clock does not move while the program runs;
  // events are stamped so that each one lies at least that cost after the one before.
  if (pendingSpend_) {
    e.clock = std::max(e.clock, lastStamp_ + pendingSpend_);
    pendingSpend_ = 0;
  }
  e.clock = std::max(e.clock, lastStamp_);
  lastStamp_ = e.clock;
  if (keepLog_) log_.push_back(e);
  OnEvent(e);
}

DosDate LocalDate() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DosDate{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                 static_cast<uint8_t>(tm.tm_mday), static_cast<uint8_t>(tm.tm_wday)};
}

}  // namespace platform
