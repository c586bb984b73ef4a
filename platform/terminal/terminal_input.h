// What the terminal machine makes of its input, apart from the system calls that fetch it: the
// keys and answers the terminal sends, and how long to wait (the redirected standard input is
// platform/host/stdin_reader.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/terminal/input.h"
#include "platform/terminal/queries.h"
#include "platform/terminal/typed_keys.h"

namespace platform {

// The time from `now` to `wake` (PIT clocks) as poll()'s timeout in milliseconds: -1, no limit,
// when `wake` is 0; rounded up, so that the wake-up is never early; at most a minute.
int PollTimeout(uint64_t now, uint64_t wake);
// The earlier of two moments, 0 being none.
uint64_t Earlier(uint64_t a, uint64_t b);
// What the terminal sends, on its way in: cut into tokens and decoded into keys, its answers taken
// by `TerminalQueries` (which sets up `targets` from them), and the keys held while the screen
// cannot be seen (see `TypedKeys`) before they go to the key feeder.
class TerminalKeys {
 public:
  TerminalKeys(uint64_t escDelay, AnswerTargets& targets) : queries_(decoder_, targets) {
    decoder_.SetEscDelay(escDelay);
  }

  struct Outcome {
    bool endRun = false;   // Ctrl+C while the screen cannot be seen
    bool suspend = false;  // the suspend key came as a sequence: stop as the terminal would
  };
  // Takes what the terminal sent at `now`; the keys to type now are appended to `type`.
  Outcome Feed(std::string_view bytes, uint64_t now, std::vector<KeyEvent>& type);
  // Settles a lone ESC or a sequence cut short once its time is up.
  Outcome Expire(uint64_t now, std::vector<KeyEvent>& type);
  // When `Expire` has something to do; 0 when nothing waits.
  uint64_t Deadline() const { return decoder_.Deadline(); }
  // The suspend key's character (`Tty::SuspendChar`). The terminal stops us itself when the key
  // comes as that byte; where the keyboard mode sends it as a sequence (kitty's, modifyOtherKeys
  // level 2: Ctrl+Z as ESC [ 122 ; 5 u), the key must do what the byte would have done.
  void SetSuspendChar(int ch) { suspendChar_ = ch; }
  // The screen can be seen or not; shown again, the keys held meanwhile are appended to `type`.
  void ShowScreen(bool shown, std::vector<KeyEvent>& type) { typed_.SetScreenShown(shown, type); }
  // Whether the terminal should be read, with `waiting` keys typed and not yet in the BIOS buffer.
  bool WantsInput(size_t waiting) const { return typed_.WantsInput(waiting); }

  // The questions asked of the terminal, and what it answered.
  TerminalQueries& Queries() { return queries_; }
  const TerminalQueries& Queries() const { return queries_; }

 private:
  Outcome Keep(std::vector<KeyEvent>& type);

  InputDecoder decoder_;
  TerminalQueries queries_;
  TypedKeys typed_;
  std::vector<DecodedKey> decoded_;
  int suspendChar_ = -1;
};

}  // namespace platform
