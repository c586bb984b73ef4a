// The emulated PC that the rest of the program runs on.
//
// Everything above this layer is written as it would be for real hardware: it reads and writes memory
// (video memory, the BIOS data area), I/O ports and interrupt vectors, and calls a few DOS services.
// `Machine` provides exactly that. One machine is installed per run (`MachineScope`); the terminal
// machine in real time for the program, the headless machine in virtual time for the tests.
//
// Time passes only in `Idle`: it presents the screen, lets the clock run to the next moment that
// matters (input, the caller's deadline, a timer interrupt someone needs on time) and delivers the
// interrupts that fell due meanwhile, in time order, each at its own clock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/run_state.h"
#include "platform/pc/text_mode.h"

namespace platform {

// PIT input clock: 1,193,182 Hz. Every time on the machine is an integer count of these.
inline constexpr uint64_t kPitHz = 1193182;
// The BIOS programs channel 0 with divisor 0 (= 65536): 18.2 ticks per second.
inline constexpr uint32_t kStandardDivisor = 65536;

inline constexpr uint64_t ClocksFromMs(uint64_t ms) {
  return ms * kPitHz / 1000;
}
// Nanoseconds of real time as PIT clocks, split so that the product cannot overflow however long
// the run.
inline constexpr uint64_t ClocksFromNs(uint64_t ns) {
  return ns / 1000000000u * kPitHz + ns % 1000000000u * kPitHz / 1000000000u;
}
// PIT clocks of the monotonic clock since `start`: the time of the real-time front ends.
inline uint64_t ClocksSince(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return ClocksFromNs(
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
}

// Linear addresses of the PC memory map that the machine backs with storage.
inline constexpr uint32_t kBiosData = 0x400;
inline constexpr uint32_t kColorVideo = 0xB8000;
inline constexpr uint32_t kMonoVideo = 0xB0000;
inline constexpr uint32_t kVideoPageBytes = kCells * 2;  // the cells as (character, attribute) bytes

// BIOS data area fields (offsets from 0040:0000).
namespace bda {
inline constexpr uint32_t kEquipment = 0x10;  // word; bits 4-5 = 11b: monochrome adapter
inline constexpr uint32_t kKbdFlags = 0x17;   // byte; shift state
inline constexpr uint32_t kKbdHead = 0x1A;    // word; offset of the next key word to read
inline constexpr uint32_t kKbdTail = 0x1C;    // word; offset where the next key word is stored
inline constexpr uint32_t kKbdBuffer = 0x1E;  // 16 key words, offsets 1Eh..3Dh
inline constexpr uint32_t kKbdBufferEnd = 0x3E;
inline constexpr uint32_t kVideoMode = 0x49;    // byte; 3 = 80x25 colour, 7 = 80x25 mono
inline constexpr uint32_t kColumns = 0x4A;      // word; 80
inline constexpr uint32_t kCursorPos = 0x50;    // page 0: byte column, byte row (0-based)
inline constexpr uint32_t kCursorShape = 0x60;  // byte end line, byte start line; start bit 5 = hidden
inline constexpr uint32_t kTickCount = 0x6C;    // dword; timer ticks since midnight
}  // namespace bda

// Interrupt numbers the machine dispatches.
inline constexpr uint8_t kTimerInterrupt = 0x08;
inline constexpr uint8_t kKeyboardInterrupt = 0x09;
inline constexpr uint8_t kUserTickInterrupt = 0x1C;

// I/O ports.
namespace port {
inline constexpr uint16_t kPicCommand = 0x20;
inline constexpr uint16_t kPicMask = 0x21;
inline constexpr uint16_t kPitChannel0 = 0x40;
inline constexpr uint16_t kPitChannel2 = 0x42;
inline constexpr uint16_t kPitMode = 0x43;
inline constexpr uint16_t kKeyboardData = 0x60;
inline constexpr uint16_t kSpeaker = 0x61;  // bit 0 gate of channel 2, bit 1 speaker data
inline constexpr uint16_t kCgaStatus = 0x3DA;
}  // namespace port

// What the keyboard controller holds while INT 09h runs. Front ends decode their input into these.
struct KeyEvent {
  enum class Kind : uint8_t {
    Key,        // a key with a BIOS key word (scan code << 8 | character)
    Modifier,   // Shift, Ctrl or Alt pressed alone: no key word
    CtrlBreak,  // Ctrl+Break
  };
  Kind kind = Kind::Key;
  uint16_t word = 0;
};

// The calendar date DOS reports (INT 21h function 2Ah).
struct DosDate {
  uint16_t year = 1990;
  uint8_t month = 3;
  uint8_t day = 14;
  uint8_t weekday = 3;  // 0 = Sunday
};

// The host's local date today: what the real-time front ends give DOS.
DosDate LocalDate();

// What the machine writes to its event log. The headless machine keeps it for tests; the terminal
// machine feeds the speaker kinds to the audio output.
struct Event {
  enum class Kind : uint8_t {
    SpeakerPort,    // port 61h written; value = byte
    Channel2Mode,   // port 43h selected channel 2; value = control byte
    Channel2Load,   // channel 2 got a full divisor; value = divisor (0 = 65536)
    TimerRate,      // channel 0 got a divisor; value = divisor (0 = 65536)
    Bell,           // the console bell rang
    ConsoleOutput,  // DOS direct console output; value = character
    StdoutByte,     // a byte written to redirected standard output; value = byte
    KeyDelivered,   // INT 09h ran for an input; value = key word (or 0 for modifiers / break)
  };
  uint64_t clock = 0;
  Kind kind{};
  uint32_t value = 0;
};

class Machine {
 public:
  using Vector = std::function<void()>;

  Machine();
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // A number no other machine of this process has (a new machine may reuse an old one's address).
  // The layers above keep their state in Run(), not keyed on this.
  uint64_t Serial() const { return serial_; }

  // The state of the program's run on this machine (run_state.h). `NewRun` starts the next run
  // with every part fresh; the last run's state stays readable until then.
  RunState& Run() { return run_; }
  void NewRun() { run_ = RunState{}; }

  // ---- memory ---------------------------------------------------------------------------------
  // The BIOS data area and the video page are backed; reads elsewhere give 0, writes are dropped.
  // Video memory past the 4000-byte page reads as blanks in attribute 07h and discards writes.
  uint8_t Peek(uint32_t linear) const;
  void Poke(uint32_t linear, uint8_t value);
  // Words inside the text page, nearly every access the screen code makes, go straight to the store.
  uint16_t PeekWord(uint32_t linear) const {
    const uint32_t off = linear - videoBase_;
    if (off < kVideoPageBytes && off % 2 == 0) return video_[off / 2];
    return static_cast<uint16_t>(Peek(linear) | (Peek(linear + 1) << 8));
  }
  void PokeWord(uint32_t linear, uint16_t value) {
    const uint32_t off = linear - videoBase_;
    if (off < kVideoPageBytes && off % 2 == 0) {
      video_[off / 2] = value;
      return;
    }
    Poke(linear, static_cast<uint8_t>(value));
    Poke(linear + 1, static_cast<uint8_t>(value >> 8));
  }
  // Linear address of the text page the adapter shows (mono or colour, from the equipment word).
  // The one text store answers there only, so the equipment word alone decides where it lies.
  uint32_t VideoBase() const { return videoBase_; }
  // The 2000 cells of the page as words (character | attribute << 8), for front ends and tests;
  // a blank in attribute 07h outside them.
  uint16_t Cell(int index) const;
  void SetMonochrome(bool mono);
  // What a face shows: the cells, the cursor decoded from the BIOS data area, the blink mode.
  Snapshot Screen() const;
  // Attribute bit 7 blinks (the power-on state) or selects bright backgrounds (INT 10h 1003h).
  void SetBlink(bool blink) { blink_ = blink; }

  // ---- ports ----------------------------------------------------------------------------------
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // ---- interrupts -----------------------------------------------------------------------------
  Vector GetVector(uint8_t number) const;
  void SetVector(uint8_t number, Vector handler);
  // Runs the handler of `number` now (INT n, or a chain to a saved vector).
  void Interrupt(uint8_t number);
  // The key event INT 09h is being run for (the keyboard controller's latch).
  KeyEvent KeyboardLatch() const { return latch_; }

  // ---- BIOS services --------------------------------------------------------------------------
  // Keyboard buffer (INT 16h): a key word is waiting / the next one, left in the buffer / take it out.
  bool KeyWaiting() const;
  std::optional<uint16_t> PeekKey() const;
  std::optional<uint16_t> TakeKey();
  void FlushKeys();
  // Stores a key word as the BIOS keyboard handler does (dropped when the buffer is full).
  void StoreKey(uint16_t word);
  // How many more key words the BIOS keyboard buffer can take, less the keys handed over and not
  // yet delivered.
  int KeyRoom() const;
  // The BIOS shift-state byte (0040:0017h): bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt, 4
  // Scroll Lock, 5 Num Lock, 6 Caps Lock, 7 insert mode.
  uint8_t ShiftState() const { return Peek(kBiosData + bda::kKbdFlags); }
  void SetShiftState(uint8_t flags) { Poke(kBiosData + bda::kKbdFlags, flags); }
  // Video (INT 10h): cursor position (1-based row and column) and shape (start, end lines).
  void SetCursor(int row, int col);
  int CursorRow() const;
  int CursorCol() const;
  void SetCursorShape(uint8_t start, uint8_t end);
  // Scrolls rows top..bottom (1-based, full width) up by one, filling the freed row with blanks.
  void ScrollUp(int top, int bottom, uint8_t fillAttr);
  // Teletype output at the BIOS cursor (CR, LF, BS, BEL handled), scrolling all 25 rows.
  void Teletype(uint8_t ch);

  // ---- DOS services ---------------------------------------------------------------------------
  DosDate GetDate() const { return date_; }
  uint16_t DosVersion() const { return dosVersion_; }  // major << 8 | minor
  // Function 06h output: to redirected standard output when it is redirected, else to the screen.
  void DirectOutput(uint8_t ch);
  bool StdinRedirected() const { return stdinRedirected_; }
  bool StdoutRedirected() const { return stdoutRedirected_; }
  // Next byte of redirected standard input; waits (time passes) until one is there.
  // nullopt at end of file.
  std::optional<uint8_t> ReadStdin();
  // The same without waiting: false when no byte is there yet; `eof` set at the end of the input.
  bool TryStdin(uint8_t& byte, bool& eof) { return PollStdin(byte, eof); }
  // The console bell.
  void Bell();

  // ---- time -----------------------------------------------------------------------------------
  uint64_t Clock() const;  // PIT clocks since the machine started
  // Presents the screen, lets time run and delivers every interrupt that fell due meanwhile, in
  // time order, each at its own clock. Time runs until the first of:
  //   - input (a key, redirected standard input),
  //   - `deadline` (an absolute clock; 0 = none): the latest the caller wants to look again,
  //   - the next timer interrupt, while INT 08h holds anything but the BIOS's own handler.
  // The BIOS's timer handler only counts the tick and calls INT 1Ch, so while it is on INT 08h
  // nobody needs a tick on time: a user-tick handler (INT 1Ch) runs for every tick, in order, but
  // possibly at the next wake. A wait that something such a handler does can end passes the moment
  // it needs as `deadline` (`TickDue`); a handler that must act at the moment of the tick (the
  // tone player driving the speaker) hooks INT 08h and is served tick by tick.
  void Idle(uint64_t deadline = 0);
  // The clock at which the `n`-th timer interrupt from now falls due at the present rate (n >= 1).
  uint64_t TickDue(uint32_t n) const { return NextTimerDue() + (n ? n - 1 : 0) * TimerPeriod(); }
  // Whether timer interrupts must be delivered as they fall due (see `Idle`).
  bool TicksNeededOnTime() const;
  // Lets `clocks` PIT clocks pass, delivering interrupts meanwhile.
  void Wait(uint64_t clocks);
  // Spends a little emulated time without waiting (the cost of a port access and the like): the
  // next recorded event is stamped at least `clocks` after the one before. The clock itself does
  // not move, so nothing the program sees changes; the audio output hears the difference.
  void Spend(uint64_t clocks) { pendingSpend_ += clocks; }

  // The divisor channel 0 currently runs at (0 = 65536) and channel 2 state, for front ends.
  uint32_t TimerDivisor() const { return timerDivisor_; }
  uint32_t Channel2Divisor() const { return ch2Divisor_; }

  // The event log of this run (kept only when `keepLog` was set).
  const std::vector<Event>& Log() const { return log_; }
  void KeepLog(bool keep) { keepLog_ = keep; }
  // Called for every event (the terminal machine feeds its audio output from here).
  virtual void OnEvent(const Event&) {}

 protected:
  // ---- what a front end provides ----
  // `Idle` calls Present, then exactly one of Poll (something is due already) or WaitUntil (the
  // machine has time to wait), then delivers what fell due. So a front end looks at its input
  // once per `Idle`, and sleeps only in WaitUntil.
  virtual uint64_t Now() const = 0;  // PIT clocks since start: real or virtual
  virtual void Present() = 0;        // show the current screen
  // Hands over input that has already arrived, without waiting.
  virtual void Poll() {}
  // Blocks until `until` (absolute clock, later than Now(); 0 = no limit) or until input arrives,
  // whichever first. Arrived input is handed over with `QueueKey` before returning. With no limit
  // the front end may sleep as long as it likes: nothing in the machine is due before input. It
  // wakes for its own reasons (blinking) without returning.
  virtual void WaitUntil(uint64_t until) = 0;
  // Reads one byte of redirected standard input if one is available without waiting; sets
  // `eof` at end of input. Returns false when nothing can be read yet.
  virtual bool PollStdin(uint8_t& byte, bool& eof) = 0;
  virtual void WriteStdout(uint8_t byte) = 0;
  virtual void RingBell() = 0;

  // Hands an input event to the machine; it is delivered through INT 09h at `clock`, whatever
  // the buffer holds then (the headless machine's script; a face uses `Type`).
  void QueueKey(const KeyEvent& event, uint64_t clock);

  // ---- the key feeder: what a face types ----
  // The BIOS drops a key that finds its buffer full. A face therefore hands each key the host
  // reported to `Type`, which holds it and passes it on, in the order typed, as soon as the buffer
  // has room: however much is typed ahead or pasted, none is lost. `Idle` hands over what fits
  // before it waits and again after the face's Poll or WaitUntil, so a WaitUntil that typed
  // something returns and the key goes through INT 09h at once. A modifier pressed alone needs no
  // room, but waits behind the keys typed before it.
  void Type(const KeyEvent& event) { typed_.push_back(event); }
  // Keys typed and not handed over yet (a face may stop reading its host past a limit of these).
  size_t KeysHeld() const { return typed_.size(); }
  // Hands over the held keys the buffer has room for now; true when any went.
  bool FeedKeys();

  void SetDate(const DosDate& date) { date_ = date; }
  void SetDosVersion(uint16_t v) { dosVersion_ = v; }
  void SetRedirection(bool in, bool out) {
    stdinRedirected_ = in;
    stdoutRedirected_ = out;
  }
  void Record(Event::Kind kind, uint32_t value);

 private:
  void DeliverDue(uint64_t now, uint64_t planned);
  void Deliver(uint64_t now, bool oneTick);  // `oneTick`: stop after a timer interrupt
  struct BiosTimerHandler {
    Machine* machine;
    void operator()() const { machine->BiosTimer(); }
  };
  void BiosTimer();
  void BiosKeyboard();
  uint64_t TimerPeriod() const { return timerDivisor_ ? timerDivisor_ : 65536u; }
  uint64_t NextTimerDue() const { return timerBase_ + TimerPeriod(); }

  uint64_t serial_;
  RunState run_;
  std::vector<uint8_t> bda_;  // 0x400..0x4FF
  // The 4000-byte text page as its 2000 cells (character | attribute << 8). Kept as words, not
  // bytes: a store of a word cannot change the machine's own fields, so loops of cell moves keep
  // them in registers.
  std::array<uint16_t, kVideoPageBytes / 2> video_{};
  // Where the equipment word puts the text page. Every write that reaches either byte of the word
  // sets it again, so it is always what reading the word would give.
  uint32_t videoBase_ = kColorVideo;

  Vector vectors_[256];
  KeyEvent latch_{};
  struct PendingKey {
    uint64_t clock;
    KeyEvent event;
  };
  std::vector<PendingKey> pendingKeys_;
  std::deque<KeyEvent> typed_;  // what the face typed, waiting for room in the buffer
  bool blink_ = true;

  // PIT: channel 0 drives INT 08h, channel 2 the speaker.
  uint32_t timerDivisor_ = 0;  // 0 = 65536
  uint64_t timerBase_ = 0;     // clock of the last channel-0 reload
  uint8_t ch0Access_ = 3, ch2Access_ = 3;
  bool ch0Low_ = true, ch2Low_ = true;
  uint16_t ch0Latch_ = 0, ch2Latch_ = 0;
  uint32_t ch2Divisor_ = 0;
  uint8_t port61_ = 0;
  uint32_t statusReads_ = 0;

  DosDate date_{};
  uint16_t dosVersion_ = 0x0616;  // DOS 6.22
  bool stdinRedirected_ = false, stdoutRedirected_ = false;

  bool delivering_ = false;     // inside an interrupt that `Idle` delivers
  uint64_t deliveryClock_ = 0;  // the clock that interrupt fell due at
  uint64_t pendingSpend_ = 0;
  uint64_t lastStamp_ = 0;
  std::vector<Event> log_;
  bool keepLog_ = true;
};

// ---- the installed machine --------------------------------------------------------------------
namespace detail {
extern Machine* installedMachine;
[[noreturn]] void NoMachineInstalled();
}  // namespace detail

// Every memory and port access of the layers above goes through here, so it stays inline.
inline Machine& Current() {
  if (!detail::installedMachine) [[unlikely]]
    detail::NoMachineInstalled();
  return *detail::installedMachine;
}

// Installs a machine for its lifetime and puts the previous one back afterwards.
class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

// Short forms for the layers above, all on the installed machine.
inline uint8_t In(uint16_t p) {
  return Current().In(p);
}
inline void Out(uint16_t p, uint8_t v) {
  Current().Out(p, v);
}
inline uint8_t Peek(uint32_t a) {
  return Current().Peek(a);
}
inline void Poke(uint32_t a, uint8_t v) {
  Current().Poke(a, v);
}
inline uint16_t PeekWord(uint32_t a) {
  return Current().PeekWord(a);
}
inline void PokeWord(uint32_t a, uint16_t v) {
  Current().PokeWord(a, v);
}
inline void Idle(uint64_t deadline = 0) {
  Current().Idle(deadline);
}
inline uint64_t Clock() {
  return Current().Clock();
}

}  // namespace platform
