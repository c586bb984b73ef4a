// Turns what a terminal sends into PC keystrokes.
//
// Terminals send characters as UTF-8 and the special keys as escape sequences, in several dialects:
// CSI and SS3 sequences with xterm's modifier parameter (xterm, VTE, tmux, kitty), rxvt's suffixes
// ($ ^ @) and lower-case arrows, the Linux console's ESC [ [ A for the function keys. The decoder
// takes the bytes as they come (a sequence may be split over several reads), answers each key with
// the BIOS key word the PC keyboard gives for it, and drops whatever it does not know rather than
// guess. A lone ESC is the ESC key once a short time has passed without a sequence following it.
//
// Bracketed paste: what the terminal marks as pasted comes out as typed characters only (line ends
// as ENTER, tabs as Tab); escape sequences and control characters inside a paste never act as keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"

namespace platform {

struct DecodedKey {
  KeyEvent event;
  bool pasted = false;  // came from a bracketed paste

  bool operator==(const DecodedKey& o) const {
    return event.kind == o.event.kind && event.word == o.event.word && pasted == o.pasted;
  }
};

class InputDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence before it counts as the ESC key, and how
  // long a sequence that has begun may take to finish before it is dropped.
  static constexpr uint64_t kEscTimeout = ClocksFromMs(30);
  static constexpr uint64_t kSequenceTimeout = ClocksFromMs(300);

  // Takes bytes that arrived at `now` (PIT clocks) and appends the keys they complete to `out`.
  void Feed(std::string_view bytes, uint64_t now, std::vector<DecodedKey>& out);
  // Settles an incomplete sequence whose time is up at `now`.
  void Expire(uint64_t now, std::vector<DecodedKey>& out);
  // When `Expire` has something to settle; 0 when nothing is waiting.
  uint64_t Deadline() const;

  // The terminal's answer to the query for synchronized output (mode 2026), once it came.
  std::optional<bool> SyncOutput() const { return sync_; }

 private:
  void Drain(bool force, std::vector<DecodedKey>& out);
  // Decodes the sequence at the start of `s`; returns the bytes it takes, 0 when `s` is only the
  // beginning of one (never 0 when `force`).
  size_t ParseOne(std::string_view s, bool force, std::vector<KeyEvent>& keys);
  size_t ParseCsi(std::string_view s, size_t start, bool force, int extraMod, std::vector<KeyEvent>& keys);
  size_t ParseSs3(std::string_view s, size_t start, bool force, int extraMod, std::vector<KeyEvent>& keys);
  void Emit(const std::vector<KeyEvent>& keys, std::vector<DecodedKey>& out);

  std::string pending_;
  uint64_t lastByte_ = 0;
  bool paste_ = false;
  bool pasteCr_ = false;  // the last pasted character was CR (a CR LF pair is one line end)
  std::optional<bool> sync_;
};

}  // namespace platform
