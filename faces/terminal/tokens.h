// Cuts what a terminal sends into its pieces, before anything is made of them: characters, control
// bytes and escape sequences.
//
// The tokenizer knows the grammar and nothing of what a sequence means: the key decoder makes keys
// of its tokens, `TerminalQueries` takes the answers among them. A sequence may be split over
// several reads: the bytes wait until it is whole, or until its time is up (`Deadline`), when what
// came is settled as it stands (`Next` with `force`).
//
//   Text     a character: one byte below 0x80 that is not a control, or a UTF-8 sequence
//   Control  a C0 control byte or DEL (ESC aside)
//   Csi      ESC [ prefix params intermediates final; also the Linux console's ESC [ [ A .. E
//            (prefix '[') and rxvt's keys that end in $ (final '$')
//   Ss3      ESC O digits final
//   String   ESC ] (OSC), ESC P (DCS) or ESC _ (APC), up to BEL or ESC \ (ST)
//   Esc      a lone ESC: alone when its time ran out, or before a byte it makes no sequence with
//            (another ESC among them: ESC ESC [ D is ESC, then Left)
//   Meta     ESC and the character after it (the old form of Alt with a key), where the ESC is
//            taken as a prefix (`SetEscPrefix`); also ESC [, ESC O and a string's introducer that
//            nothing followed
//   Paste    the bracketed paste's markers, ESC [ 200 ~ and ESC [ 201 ~
//   Broken   bytes that make nothing: a sequence cut short or broken off, a broken UTF-8 sequence
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace faces {

struct Token {
  enum class Kind : uint8_t { Text, Control, Csi, Ss3, String, Esc, Meta, Paste, Broken };
  Kind kind = Kind::Broken;
  std::string_view bytes;          // all the bytes it took, valid until the next call
  char32_t code = 0;               // Text: the character; Control: the byte; Meta: the character after ESC
  char prefix = 0;                 // Csi: '?', '<', '=' or '>' before the parameters, '[' for the Linux form
  std::vector<int> params;         // Csi: the parameters, -1 where one is empty; the first of sub-parameters
  std::string_view intermediates;  // Csi: the bytes 0x20 .. 0x2F before the final
  char final = 0;                  // Csi, Ss3: the final byte; String: ']', 'P' or '_'
  int number = -1;                 // Ss3: the digits before the final, -1 when none
  bool pasteStart = false;         // Paste: the opening marker
  uint64_t at = 0;                 // when its first byte came
  uint64_t heldFor = 0;            // how long its first byte waited for its last (0: one read)

  // The `i`-th parameter, `fallback` where it is missing or empty.
  int Param(size_t i, int fallback) const {
    return i < params.size() && params[i] >= 0 ? params[i] : fallback;
  }
};

class SequenceTokenizer {
 public:
  // A sequence longer than this is not one any terminal sends: its first kMaxSequence bytes go as
  // Broken, wherever the reads were split, so that what follows comes out the same way.
  static constexpr size_t kMaxSequence = 64;
  // Parameters beyond this many are dropped (the sequence still ends where it ends).
  static constexpr size_t kMaxParams = 16;

  // How long a lone ESC waits for the rest of its sequence, and how long any other begun sequence
  // may take (PIT clocks). Where `escIsSequence` the ESC key comes as a sequence of its own, so a
  // lone ESC is always the start of one and waits as long as any.
  void SetTimes(uint64_t escDelay, uint64_t sequenceTimeout) {
    escDelay_ = escDelay;
    sequenceTimeout_ = sequenceTimeout;
  }
  void SetEscIsSequence(bool on) { escIsSequence_ = on; }
  // Until `clock` the terminal's answers are awaited, and a lone ESC that comes before then waits
  // as long as any begun sequence: it is more likely an answer's first byte than the ESC key.
  void SetAnswersDue(uint64_t clock) { answersDue_ = clock; }
  // Whether ESC and a character make one token (Meta) or two (Esc, then the character's).
  void SetEscPrefix(bool on) { escPrefix_ = on; }

  // Bytes that arrived at `now`.
  void Append(std::string_view bytes, uint64_t now);
  // The next whole token; with `force`, what waits is settled as it stands. False when nothing
  // (more) can be taken.
  bool Next(bool force, Token& t);
  // When the bytes waiting must be settled; 0 when none wait.
  uint64_t Deadline() const;
  bool Waiting() const { return pos_ < pending_.size(); }

 private:
  // Each returns the bytes the token at the start of `s` takes, 0 when `s` is only the beginning
  // of one (never 0 when `force`).
  size_t Scan(std::string_view s, bool force, Token& t) const;
  size_t ScanEsc(std::string_view s, bool force, Token& t) const;
  size_t ScanCsi(std::string_view s, size_t start, bool force, Token& t) const;
  size_t ScanSs3(std::string_view s, size_t start, bool force, Token& t) const;
  // A string's length; 0 while it may still end, kNotString when it is none.
  static constexpr size_t kNotString = static_cast<size_t>(-1);
  static size_t ScanString(std::string_view s, Token& t);
  static size_t ScanUtf8(std::string_view s, bool force, Token& t);

  std::string pending_;
  size_t pos_ = 0;  // what is before it was taken
  uint64_t lastByte_ = 0;
  uint64_t firstByte_ = 0;  // when the byte at pos_ came
  uint64_t answersDue_ = 0;
  uint64_t escDelay_ = 0;
  uint64_t sequenceTimeout_ = 0;
  bool escIsSequence_ = false;
  bool escPrefix_ = true;
};

}  // namespace faces
