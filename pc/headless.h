// The headless machine: the PC in virtual time, for tests.
//
// `Idle` jumps straight to the next event, so a whole run with its pauses and tone sweeps takes
// milliseconds and every duration can be asserted exactly in PIT clocks. Input is a script of key
// events and standard-input bytes, each with the virtual clock at which it arrives. A scripted key
// goes through INT 09h at its clock whatever the keyboard buffer holds, so a full buffer drops it
// as the BIOS does.
//
// It is the machine's host, as a face is, and holds the machine it runs: tests drive the PC through
// `Pc()` and the script and look at what came out here.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace pc {

// Thrown when the program waits with no scripted input left and nothing else can happen for a
// long stretch of virtual time: a test that forgot a key, or a program that hangs.
struct Stalled : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct HeadlessOptions {
  DosDate date{};                // 14 March 1990, a Wednesday
  uint16_t dosVersion = 0x0616;  // DOS 6.22
  bool stdinRedirected = false;
  bool stdoutRedirected = false;
  bool monochrome = false;
  int cursorRow = 1, cursorCol = 1;    // BIOS cursor position at start
  uint64_t stallAfter = 600 * kPitHz;  // virtual time without input before `Stalled`
};

// Standard clock tick period (65536 PIT clocks, 1/18.2 s).
inline constexpr uint64_t kTickClocks = 65536;

class HeadlessMachine final : public Host {
 public:
  explicit HeadlessMachine(const HeadlessOptions& options = {});
  HeadlessMachine(const HeadlessMachine&) = delete;
  HeadlessMachine& operator=(const HeadlessMachine&) = delete;

  Machine& Pc() { return pc_; }
  const Machine& Pc() const { return pc_; }
  // Wherever a machine is wanted (`MachineScope`, a test's helper), the one it runs.
  operator Machine&() { return pc_; }
  operator const Machine&() const { return pc_; }

  // ---- input script (clocks are absolute virtual times) ----
  void TypeKey(uint16_t word, uint64_t at = 0);
  // Each character of `text` as the key word its key gives (scan code and character, ENTER 1C0Dh).
  void TypeText(std::string_view text, uint64_t at = 0, uint64_t spacing = 0);
  void PressModifier(uint64_t at = 0);
  void PressCtrlBreak(uint64_t at = 0);
  // Bytes of redirected standard input, readable from `at` on. The input ends once every byte fed
  // has been read, or at `CloseStdin`.
  void FeedStdin(std::string_view bytes, uint64_t at = 0);
  void CloseStdin(uint64_t at = 0);

  // ---- what tests look at ----
  // The screen as 25 lines of UTF-8 text, joined by '\n'; one row (1-based) on its own.
  std::string ScreenText() const;
  std::string RowText(int row) const;
  // The attributes as 25 lines of two hex digits per cell.
  std::string AttrText() const;
  // The code page 437 bytes of `n` cells from (row, col) on, running on into the next rows.
  std::string Chars(int row, int col, int n) const;
  uint8_t CharAt(int row, int col) const {
    return static_cast<uint8_t>(pc_.Cell((row - 1) * kColumns + col - 1));
  }
  uint8_t AttrAt(int row, int col) const {
    return static_cast<uint8_t>(pc_.Cell((row - 1) * kColumns + col - 1) >> 8);
  }
  const std::string& Stdout() const { return stdout_; }
  // Scripted keys that have not gone through INT 09h yet (at a presented frame: none whose time
  // has come, since each wait delivers what fell due).
  bool KeysScripted() const { return !script_.empty(); }
  uint64_t Frames() const { return frames_; }
  int Bells() const;
  // Called at every presented frame (after the frame count went up).
  void OnPresent(std::function<void()> hook) { onPresent_ = std::move(hook); }
  // All events of one kind, in order.
  std::vector<Event> Events(Event::Kind kind) const;

  // ---- the host: virtual time, the script as input, output kept ----
  uint64_t Now() const override { return clock_; }
  void Present() override;
  void Poll() override;
  void WaitUntil(uint64_t until) override;
  bool PollStdin(uint8_t& byte, bool& eof) override;
  void WriteStdout(uint8_t byte) override { stdout_.push_back(static_cast<char>(byte)); }
  void RingBell() override {}

 private:
  struct Scripted {
    uint64_t clock;
    KeyEvent event;
  };
  struct StdinChunk {
    uint64_t clock;
    std::string bytes;
    bool close;
  };
  void Script(const KeyEvent& event, uint64_t at);
  uint64_t NextScripted() const;

  HeadlessOptions options_;
  uint64_t clock_ = 0;
  Machine pc_;
  std::vector<Scripted> script_;  // kept sorted by clock
  std::deque<StdinChunk> stdin_;
  uint64_t lastInput_ = 0;
  std::string stdout_;
  uint64_t frames_ = 0;
  std::function<void()> onPresent_;
};

}  // namespace pc
