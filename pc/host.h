// What the machine asks of the world it runs in: its host.
//
// A face (the terminal, the window, the page) or the tests' virtual world implements this and the
// machine holds it, given at construction; the machine never asks which host it has. The host in
// turn drives the machine through its public calls: it types keys (`Machine::Type`), sets the shift
// state, and draws from `Machine::Screen`.
//
// `Idle` calls Present, then exactly one of Poll (something is due already) or WaitUntil (the
// machine has time to wait), then delivers what fell due. So a host looks at its input once per
// `Idle`, and sleeps only in WaitUntil.
#pragma once

#include <cstdint>

#include "pc/event_log.h"

namespace pc {

class Host {
 public:
  // ---- time ----
  // PIT clocks since the start: real or virtual. Never goes back.
  virtual uint64_t Now() const = 0;

  // ---- waiting and input ----
  // Hands over input that has already arrived, without waiting.
  virtual void Poll() {}
  // Blocks until `until` (absolute clock, later than Now(); 0 = no limit) or until input arrives,
  // whichever first. Arrived input is handed to the machine before returning. With no limit the
  // host may sleep as long as it likes: nothing in the machine is due before input. It wakes for
  // its own reasons (blinking) without returning.
  virtual void WaitUntil(uint64_t until) = 0;
  // Reads one byte of redirected standard input if one is available without waiting; sets `eof` at
  // end of input. Returns false when nothing can be read yet.
  virtual bool PollStdin(uint8_t& byte, bool& eof) = 0;

  // ---- output ----
  // Shows the machine's screen as it stands.
  virtual void Present() = 0;
  // A byte of redirected standard output.
  virtual void WriteStdout(uint8_t byte) = 0;
  // A character of DOS direct console output, wherever it went (the screen or standard output).
  virtual void ConsoleOutput(uint8_t) {}
  // The console bell.
  virtual void RingBell() = 0;
  // A speaker event (`IsSpeakerEvent`), stamped, in order: what the sound is made of.
  virtual void Sound(const Event&) {}

 protected:
  ~Host() = default;
};

}  // namespace pc
