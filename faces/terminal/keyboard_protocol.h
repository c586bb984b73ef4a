// The keyboard mode the terminal is put in, so that the ESC key needs no waiting where it can.
//
// At the start the terminal is asked which keyboard modes it has (`kQuery`); the answers come in
// with the keys and are taken by `TerminalQueries`. A terminal that answers the kitty keyboard protocol's
// query gets its disambiguating mode pushed (flag 1: ESC, and Alt or Ctrl with a key, come as ESC [ ... u, so
// an ESC byte is only ever the start of a sequence); one that answers xterm's query for modifyOtherKeys (and
// not kitty's) gets level 2 (Alt with a key comes as ESC [ 27 ; 3 ; code ~, so ESC followed by a character is
// the ESC key and that character; level 1 leaves xterm's Alt as it was, an ESC prefix where metaSendsEscape
// is set). Terminals that answer neither stay as they are, and ESC waits the ESC delay there.
//
// The mode is entered again after every resume and left on every way out, through `Tty`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace faces {

// What the terminal answered to the questions asked of it (`TerminalQueries`).
struct TerminalAnswers {
  std::optional<bool> syncOutput;      // synchronized output (mode 2026) is there
  std::optional<int> keyboardFlags;    // the kitty keyboard protocol's flags in force (CSI ? u)
  std::optional<int> modifyOtherKeys;  // xterm's modifyOtherKeys level (CSI ? 4 m)
};

class KeyboardProtocol {
 public:
  // kitty's query for its flags, then xterm's query for modifyOtherKeys.
  static constexpr std::string_view kQuery = "\x1b[?u\x1b[?4m";
  static constexpr std::string_view kKittyEnter = "\x1b[>1u";
  static constexpr std::string_view kKittyLeave = "\x1b[<u";
  static constexpr std::string_view kModifyOtherKeysEnter = "\x1b[>4;2m";

  enum class Mode { kPlain, kKitty, kModifyOtherKeys };

  // Chooses the mode from the answers so far; true when it changed (the caller tells the decoder
  // and the tty, which enters the mode and leaves it).
  bool Update(const TerminalAnswers& answers);

  Mode Current() const { return mode_; }
  // The bytes that put the terminal in the mode, and those that give it back its own.
  std::string_view Enter() const { return enter_; }
  std::string_view Leave() const { return leave_; }
  bool EscIsSequence() const { return mode_ == Mode::kKitty; }
  bool AltIsSequence() const { return mode_ != Mode::kPlain; }

 private:
  Mode mode_ = Mode::kPlain;
  std::string enter_, leave_;
};

}  // namespace faces
