// The emulated PC that the rest of the program runs on.
//
// Everything above this layer is written as it would be for real hardware: it reads and writes memory
// (video memory, the BIOS data area), I/O ports and interrupt vectors, and calls a few DOS services.
// `Machine` provides exactly that, as a small façade over its devices, one file each: memory and the
// BIOS data area (memory.h), the keyboard buffer (keyboard.h) and the key feeder (key_feeder.h), the
// interrupt vectors with the BIOS's handlers (interrupts.h), the timer and speaker ports (timer.h),
// the video BIOS (video_bios.h), the DOS services (dos.h), the clock (clock.h), the scheduler
// (scheduler.h) and the event log (event_log.h). The world it runs in is its `Host` (host.h), given
// at construction: the terminal, the window, the page, or the tests' virtual time (headless.h).
//
// One machine is installed per run (`MachineScope`). Time passes only in `Idle` (see scheduler.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/event_log.h"
#include "pc/host.h"
#include "pc/interrupts.h"
#include "pc/key_feeder.h"
#include "pc/keyboard.h"
#include "pc/memory.h"
#include "pc/run_state.h"
#include "pc/scheduler.h"
#include "pc/text_mode.h"
#include "pc/timer.h"
#include "pc/video_bios.h"

namespace pc {

class Machine {
 public:
  using Vector = Interrupts::Vector;

  // The machine in its power-on state, in the world `host` gives it; the host outlives it. Nothing
  // of the host is called before the first `Idle` or output, so a host may hold its machine as a
  // member, made with the host's own `*this`.
  explicit Machine(Host& host);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The state of the program's run on this machine (run_state.h). `NewRun` starts the next run
  // with every part fresh; the last run's state stays readable until then.
  RunState& Run() { return run_; }
  void NewRun() { run_ = RunState{}; }

  // ---- memory ---------------------------------------------------------------------------------
  uint8_t Peek(uint32_t linear) const { return memory_.Peek(linear); }
  void Poke(uint32_t linear, uint8_t value) { memory_.Poke(linear, value); }
  uint16_t PeekWord(uint32_t linear) const { return memory_.PeekWord(linear); }
  void PokeWord(uint32_t linear, uint16_t value) { memory_.PokeWord(linear, value); }
  // Linear address of the text page the adapter shows (mono or colour, from the equipment word).
  uint32_t VideoBase() const { return memory_.VideoBase(); }
  // The 2000 cells of the page as words (character | attribute << 8), for faces and tests; a blank
  // in attribute 07h outside them.
  uint16_t Cell(int index) const { return video_.Cell(index); }
  void SetMonochrome(bool mono) { video_.SetMonochrome(mono); }
  // What a face shows: the cells, the cursor decoded from the BIOS data area, the blink mode.
  Snapshot Screen() const { return video_.Screen(); }
  void SetBlink(bool blink) { video_.SetBlink(blink); }

  // ---- ports ----------------------------------------------------------------------------------
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);

  // ---- interrupts -----------------------------------------------------------------------------
  Vector GetVector(uint8_t number) const { return interrupts_.Get(number); }
  void SetVector(uint8_t number, Vector handler) { interrupts_.Set(number, std::move(handler)); }
  // Runs the handler of `number` now (INT n, or a chain to a saved vector).
  void Interrupt(uint8_t number) { interrupts_.Raise(number); }
  // The key event INT 09h is being run for (the keyboard controller's latch).
  KeyEvent KeyboardLatch() const { return interrupts_.Latch(); }

  // ---- BIOS services --------------------------------------------------------------------------
  // Keyboard buffer (INT 16h): a key word is waiting / the next one, left in the buffer / take it out.
  bool KeyWaiting() const { return keys_.Waiting(); }
  std::optional<uint16_t> PeekKey() const { return keys_.Peek(); }
  std::optional<uint16_t> TakeKey() { return keys_.Take(); }
  void FlushKeys() { keys_.Flush(); }
  // The run of keys typed together (a paste) the key word at the head came in, 0 for none; and
  // whether more keys of a run are still on their way to the buffer (see key_feeder.h).
  uint32_t KeyRun() const { return keys_.Run(); }
  bool RunHeld(uint32_t run) const { return feeder_.RunHeld(run); }
  // Stores a key word as the BIOS keyboard handler does (dropped when the buffer is full).
  void StoreKey(uint16_t word) { keys_.Store(word); }
  // How many more key words the buffer can take, less the keys handed over and not yet delivered.
  int KeyRoom() const { return feeder_.Room(); }
  uint8_t ShiftState() const { return keys_.ShiftState(); }
  void SetShiftState(uint8_t flags) { keys_.SetShiftState(flags); }
  // Which key words the program's current wait for a key acts on, where it says so (a reader that
  // takes every key and ignores most of them); null: it may act on any. A face whose host has keys
  // of its own (a browser's shortcuts) leaves those the program would not act on to the host.
  using KeyUse = bool (*)(uint16_t word);
  void SetKeyUse(KeyUse use) { keyUse_ = use; }
  KeyUse KeyUseNow() const { return keyUse_; }
  // Video (INT 10h): cursor position (1-based row and column) and shape (start, end lines).
  void SetCursor(int row, int col) { video_.SetCursor(row, col); }
  int CursorRow() const { return video_.CursorRow(); }
  int CursorCol() const { return video_.CursorCol(); }
  void SetCursorShape(uint8_t start, uint8_t end) { video_.SetCursorShape(start, end); }
  // Scrolls rows top..bottom (1-based, full width) up by one, filling the freed row with blanks.
  void ScrollUp(int top, int bottom, uint8_t fillAttr) { video_.ScrollUp(top, bottom, fillAttr); }
  // Teletype output at the BIOS cursor (CR, LF, BS, BEL handled), scrolling all 25 rows.
  void Teletype(uint8_t ch) { video_.Teletype(ch); }

  // ---- DOS services ---------------------------------------------------------------------------
  DosDate GetDate() const { return dos_.Date(); }
  uint16_t DosVersion() const { return dos_.Version(); }  // major << 8 | minor
  // Function 06h output: to redirected standard output when it is redirected, else to the screen.
  void DirectOutput(uint8_t ch) { dos_.DirectOutput(ch); }
  bool StdinRedirected() const { return dos_.StdinRedirected(); }
  bool StdoutRedirected() const { return dos_.StdoutRedirected(); }
  // Next byte of redirected standard input; waits (time passes) until one is there.
  // nullopt at end of file.
  std::optional<uint8_t> ReadStdin();
  // The same without waiting: false when no byte is there yet; `eof` set at the end of the input.
  bool TryStdin(uint8_t& byte, bool& eof) { return dos_.TryStdin(byte, eof); }
  // The console bell.
  void Bell() { video_.Bell(); }

  // ---- time -----------------------------------------------------------------------------------
  uint64_t Clock() const { return clock_.Now(); }  // PIT clocks since the machine started
  // Presents the screen, lets time run and delivers what fell due (see scheduler.h).
  void Idle(uint64_t deadline = 0) { scheduler_.Idle(deadline); }
  uint64_t TickDue(uint32_t n) const { return scheduler_.TickDue(n); }
  bool TicksNeededOnTime() const { return scheduler_.TicksNeededOnTime(); }
  void Wait(uint64_t clocks) { scheduler_.Wait(clocks); }
  // Spends a little emulated time without waiting (the cost of a port access and the like): the
  // next recorded event is stamped at least `clocks` after the one before. The clock itself does
  // not move, so nothing the program sees changes; the audio output hears the difference.
  void Spend(uint64_t clocks) { log_.Spend(clocks); }

  // The divisor channel 0 currently runs at (0 = 65536) and channel 2's, for faces.
  uint32_t TimerDivisor() const { return timer_.Divisor(); }
  uint32_t Channel2Divisor() const { return timer_.Channel2Divisor(); }

  // The event log of this run (kept only while `KeepLog` is set, as it is at power-on).
  const std::vector<Event>& Log() const { return log_.Log(); }
  void KeepLog(bool keep) { log_.Keep(keep); }

  // ---- what the host sets up and feeds ----------------------------------------------------------
  void SetDate(const DosDate& date) { dos_.SetDate(date); }
  void SetDosVersion(uint16_t v) { dos_.SetVersion(v); }
  void SetRedirection(bool in, bool out) { dos_.SetRedirection(in, out); }
  // Hands an input event to the machine; it is delivered through INT 09h at `clock`, whatever the
  // buffer holds then (the headless machine's script; a face uses `Type`).
  void QueueKey(const KeyEvent& event, uint64_t clock) { feeder_.Queue(event, clock); }
  // A key the host's user typed: held, and passed on in the order typed as soon as the buffer has
  // room (key_feeder.h). `Idle` hands over what fits before it waits and again after the host's Poll
  // or WaitUntil, so a WaitUntil that typed something returns and the key goes through at once.
  void Type(const KeyEvent& event) { feeder_.Type(event); }
  // Keys typed and not handed over yet (a host may stop reading its input past a limit of these).
  size_t KeysHeld() const { return feeder_.Held(); }
  // Hands over the held keys the buffer has room for now; true when any went.
  bool FeedKeys() { return feeder_.Feed(clock_.HostNow()); }

 private:
  pc::Clock clock_;
  EventLog log_;
  Memory memory_;
  KeyboardBuffer keys_;
  KeyUse keyUse_ = nullptr;
  KeyFeeder feeder_;
  Interrupts interrupts_;
  Timer timer_;
  VideoBios video_;
  Dos dos_;
  Scheduler scheduler_;
  RunState run_;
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

}  // namespace pc
