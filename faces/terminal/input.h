// Turns what a terminal sends into PC keystrokes.
//
// Terminals send characters as UTF-8 and the special keys as escape sequences, in several dialects:
// CSI and SS3 sequences with xterm's modifier parameter (xterm, VTE, tmux, kitty), rxvt's suffixes
// ($ ^ @) and lower-case arrows, the Linux console's ESC [ [ A for the function keys, xterm's
// modifyOtherKeys form (ESC [ 27 ; m ; code ~) and the kitty keyboard protocol's ESC [ code ; m u.
// The decoder takes the bytes as they come (a sequence may be split over several reads), cuts them
// into tokens (`SequenceTokenizer`), offers each to the owner of the terminal's answers first
// (`SetAnswers`), answers each key with the BIOS key word the PC keyboard gives for it, and drops
// whatever it does not know rather than guess.
//
// The ESC key sends the byte every sequence begins with. A lone ESC is the ESC key once the ESC
// delay has passed without a sequence following it: ncurses' ESCDELAY, in milliseconds, where it
// is set (see `EscDelayFromEnvironment`), else a delay fitted to the link (`EscapeDelay`), from the
// gaps inside the sequences that came split and the answers' round trip (`NoteRoundTrip`). ESC
// before another ESC is the ESC key at once, whatever follows: a key pressed right after ESC
// comes as ESC ESC [ D. A terminal in the kitty keyboard protocol's disambiguating mode sends
// the ESC key as a sequence of its own, so there a lone ESC byte is only ever the start of one and
// waits as long as any begun sequence (`SetEscIsSequence`). In that mode and in xterm's
// modifyOtherKeys mode Alt with a key is a sequence too, so ESC and a character that arrive
// together are the two keys, not Alt with the character (`SetAltIsSequence`).
//
// Bracketed paste: what the terminal marks as pasted comes out as typed characters only (line ends
// as ENTER, tabs as Tab); escape sequences and control characters inside a paste never act as keys.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faces/terminal/escape_delay.h"
#include "faces/terminal/tokens.h"
#include "pc/machine.h"

namespace faces {

struct DecodedKey {
  pc::KeyEvent event;
  bool pasted = false;  // came from a bracketed paste

  bool operator==(const DecodedKey& o) const {
    return event.kind == o.event.kind && event.word == o.event.word && pasted == o.pasted;
  }
};

// Takes the tokens that are not keys but answers, before the decoder sees them.
class AnswerTaker {
 public:
  virtual ~AnswerTaker() = default;
  // True when `t` was an answer (it is no key then).
  virtual bool Take(const Token& t) = 0;
};

class InputDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence before it counts as the ESC key, before
  // anything is known of the link (and the least it waits after): a lone ESC acts within a tenth
  // of a second. The delay grows to hold together what a slow link splits (`EscapeDelay`).
  static constexpr uint64_t kDefaultEscDelay = EscapeDelay::kFloor;
  // ESCDELAY beyond this is taken as this: ESC would hardly be a key any more.
  static constexpr uint64_t kMaxEscDelay = pc::ClocksFromMs(10000);
  // How long a sequence that has begun may take to finish before it is dropped (at least the ESC
  // delay).
  static constexpr uint64_t kSequenceTimeout = pc::ClocksFromMs(300);
  // The rest of a sequence that comes this soon after its ESC timed out as the key shows how wide
  // the link splits sequences.
  static constexpr uint64_t kLateRestWithin = pc::ClocksFromMs(500);

  // The ESC delay an ESCDELAY value asks for (milliseconds, as ncurses reads it); none when it is
  // unset, empty or not a number (the delay then fits itself to the link).
  static std::optional<uint64_t> EscDelayFromEnvironment(const char* value);

  InputDecoder() { SetTimes(); }

  // Fixes the ESC delay at `clocks`; without a call it fits itself to the link.
  void SetEscDelay(uint64_t clocks);
  uint64_t EscDelay() const { return escDelay_.Current(); }
  uint64_t SequenceTimeout() const { return std::max(EscDelay(), kSequenceTimeout); }
  // The terminal answered a question `clocks` after it was asked (the ESC delay may follow).
  void NoteRoundTrip(uint64_t clocks);
  // Until `clock` the terminal's answers are awaited: a lone ESC waits as long as any begun
  // sequence, an answer being more likely than the ESC key (0: none awaited).
  void AwaitAnswersUntil(uint64_t clock) { tokenizer_.SetAnswersDue(clock); }
  // When the bytes being decoded came (for the answer taker).
  uint64_t Now() const { return now_; }
  // The terminal sends the ESC key as a sequence (kitty's disambiguating mode).
  void SetEscIsSequence(bool on) { tokenizer_.SetEscIsSequence(on); }
  // The terminal sends Alt with a key as a sequence (kitty's mode, xterm's modifyOtherKeys).
  void SetAltIsSequence(bool on) {
    altIsSequence_ = on;
    tokenizer_.SetEscPrefix(!paste_ && !altIsSequence_);
  }
  // Who is offered every token first; nullptr: no one.
  void SetAnswers(AnswerTaker* answers) { answers_ = answers; }

  // Takes bytes that arrived at `now` (PIT clocks) and appends the keys they complete to `out`.
  void Feed(std::string_view bytes, uint64_t now, std::vector<DecodedKey>& out);
  // Settles an incomplete sequence whose time is up at `now`.
  void Expire(uint64_t now, std::vector<DecodedKey>& out);
  // When `Expire` has something to settle; 0 when nothing is waiting.
  uint64_t Deadline() const { return tokenizer_.Deadline(); }
  // Inside a bracketed paste: its end marker has not come yet.
  bool InPaste() const { return paste_; }

 private:
  void Drain(bool force, std::vector<DecodedKey>& out);
  void SetTimes();
  // How far apart the bytes of `t` came, for the ESC delay.
  void NoteGaps(const Token& t);
  // Whether `bytes`, coming after an ESC already settled as the key, were the rest of its sequence.
  void NoteLateRest(std::string_view bytes, uint64_t now);
  // The keys of one token.
  void Decode(const Token& t, std::vector<pc::KeyEvent>& keys);
  void Emit(const std::vector<pc::KeyEvent>& keys, std::vector<DecodedKey>& out);

  SequenceTokenizer tokenizer_;
  AnswerTaker* answers_ = nullptr;
  faces::EscapeDelay escDelay_;
  uint64_t now_ = 0;
  std::optional<uint64_t> settledEsc_;  // when the ESC that last timed out as the key came
  bool altIsSequence_ = false;
  bool paste_ = false;
  bool pasteCr_ = false;  // the last pasted character was CR (a CR LF pair is one line end)
};

}  // namespace faces
