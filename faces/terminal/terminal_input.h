// What the terminal machine makes of its input, apart from the system calls that fetch it: the
// keys and answers the terminal sends, and how long to wait (the redirected standard input is
// faces/host/stdin_reader.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "faces/terminal/input.h"
#include "faces/terminal/queries.h"
#include "faces/terminal/typed_keys.h"

namespace faces {

// The time from `now` to `wake` (PIT clocks) as poll()'s timeout in milliseconds: -1, no limit,
// when `wake` is 0; rounded up, so that the wake-up is never early; at most a minute.
int PollTimeout(uint64_t now, uint64_t wake);
// The earlier of two moments, 0 being none.
uint64_t Earlier(uint64_t a, uint64_t b);
// What the terminal sends, on its way in: cut into tokens and decoded into keys, its answers taken
// by `TerminalQueries` (which sets up `targets` from them), and the keys held while the screen
// cannot be seen (see `TypedKeys`) before they go to the key feeder.
//
// Keys that come together are typed as one run (`KeyEvent::run`), which the line editor takes in
// as one piece however long it is, never cut where the PC's keyboard buffer is full: a bracketed
// paste, from its start to its end marker over however many reads (its keys wait here until the
// end marker has come), and otherwise the keys of one read, where there are two or more.
class TerminalKeys {
 public:
  // A bracketed paste whose end marker has not come after this long without a byte is typed as
  // far as it came (a terminal that lost the marker must not keep the keys forever).
  static constexpr uint64_t kPasteSilence = pc::ClocksFromMs(1000);

  // `escDelay` fixes the ESC delay (ESCDELAY); without it the delay fits itself to the link.
  TerminalKeys(std::optional<uint64_t> escDelay, AnswerTargets& targets) : queries_(decoder_, targets) {
    if (escDelay) decoder_.SetEscDelay(*escDelay);
  }

  struct Outcome {
    bool endRun = false;   // Ctrl+C while the screen cannot be seen
    bool suspend = false;  // the suspend key came as a sequence: stop as the terminal would
  };
  // Takes what the terminal sent at `now`; the keys to type now are appended to `type`.
  Outcome Feed(std::string_view bytes, uint64_t now, std::vector<pc::KeyEvent>& type);
  // Settles a lone ESC or a sequence cut short once its time is up.
  Outcome Expire(uint64_t now, std::vector<pc::KeyEvent>& type);
  // When `Expire` has something to do; 0 when nothing waits.
  uint64_t Deadline() const {
    return Earlier(decoder_.Deadline(), pasteHeld_.empty() ? 0 : lastPasteByte_ + kPasteSilence);
  }
  // The suspend key's character (`Tty::SuspendChar`). The terminal stops us itself when the key
  // comes as that byte; where the keyboard mode sends it as a sequence (kitty's, modifyOtherKeys
  // level 2: Ctrl+Z as ESC [ 122 ; 5 u), the key must do what the byte would have done.
  void SetSuspendChar(int ch) { suspendChar_ = ch; }
  // The screen can be seen or not; shown again, the keys held meanwhile are appended to `type`.
  void ShowScreen(bool shown, std::vector<pc::KeyEvent>& type) { typed_.SetScreenShown(shown, type); }
  // Whether the terminal should be read, with `waiting` keys typed and not yet in the BIOS buffer.
  bool WantsInput(size_t waiting) const { return typed_.WantsInput(waiting); }

  // The questions asked of the terminal, and what it answered.
  TerminalQueries& Queries() { return queries_; }
  const TerminalQueries& Queries() const { return queries_; }

 private:
  // Marks the runs among the keys of one read (`fromRead`), holds a paste until it is whole, and
  // passes on to `ready_` what may go.
  void SortRuns(bool fromRead, uint64_t now);
  void ReleasePaste();
  Outcome Keep(std::vector<pc::KeyEvent>& type);

  InputDecoder decoder_;
  TerminalQueries queries_;
  TypedKeys typed_;
  std::vector<DecodedKey> decoded_;
  std::vector<DecodedKey> ready_;
  std::vector<DecodedKey> pasteHeld_;  // the paste so far, typed once its end marker comes
  uint32_t pasteRun_ = 0;              // the run of the paste being held
  uint64_t lastPasteByte_ = 0;
  uint32_t lastRun_ = 0;  // the last run given out
  int suspendChar_ = -1;
};

}  // namespace faces
