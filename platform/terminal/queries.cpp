/*
 * Builds the queries sent to the terminal and picks their replies out of the decoder's CSI tokens,
 * passing what they reveal on to the decoder and the targets. Each batch is timed when asked, and
 * a device attributes reply closes the oldest open one. Tokens that are no answer are refused,
 * since a key can look like one.
 */
#include "platform/terminal/queries.h"

#include <algorithm>
#include <iterator>

namespace platform {

TerminalQueries::TerminalQueries(InputDecoder& decoder, AnswerTargets& targets)
    : decoder_(decoder), targets_(targets) {
  decoder_.SetAnswers(this);
}

std::string TerminalQueries::AskGlyphs(uint64_t now) {
  glyphsAsked_ = true;
  glyphsAnswered_ = false;
  Asked(now);
  return std::string(kGlyphQuestion);
}

std::string TerminalQueries::AskModes(uint64_t now) {
  Asked(now);
  return std::string(kSyncOutputQuery) + std::string(KeyboardProtocol::kQuery) +
         std::string(kAttributesQuery);
}

void TerminalQueries::Asked(uint64_t now) {
  // With the list full, the oldest entry is retired first, so the write below stays inside the
  // array.
  if (askedCount_ == std::size(asked_)) Answered();
  asked_[askedCount_++] = now;
  decoder_.AwaitAnswersUntil(now + kAnswerPatience);
}

void TerminalQueries::Answered() {
  if (askedCount_ == 0) return;
  const uint64_t now = decoder_.Now();
  // The clocks are unsigned: a start later than `now` would wrap to a huge round trip.
  if (now >= asked_[0]) decoder_.NoteRoundTrip(now - asked_[0]);
  std::copy(asked_ + 1, asked_ + askedCount_, asked_);
  // With two batches open, the first reply leaves the deadline standing; only the last one lifts
  // it.
  if (--askedCount_ == 0) decoder_.AwaitAnswersUntil(0);
}

bool TerminalQueries::Take(const Token& t) {
  if (t.kind != Token::Kind::Csi) return false;
  if (GlyphsPending() && TakeGlyphAnswer(t)) return true;
  if (t.prefix == '?' && t.final == 'c' && t.intermediates.empty()) {
    Answered();
    return true;
  }
  const int first = t.Param(0, 0);
  if (t.prefix == '?' && t.final == 'y' && t.intermediates == "$" && first == 2026) {
    const int state = t.Param(1, 0);
    // Set (1) and reset (2) both show that the terminal knows the mode; 0, also the default for a
    // missing state, gives false.
    answers_.syncOutput = state == 1 || state == 2;
    targets_.SetSyncOutput(*answers_.syncOutput);
  } else if (t.prefix == '?' && t.final == 'u' && t.intermediates.empty()) {
    answers_.keyboardFlags = first;
  } else if (t.prefix == '>' && t.final == 'm' && t.intermediates.empty() && first == 4) {
    answers_.modifyOtherKeys = t.Param(1, 0);
  } else {
    return false;
  }
  if (keyboard_.Update(answers_)) {
    decoder_.SetEscIsSequence(keyboard_.EscIsSequence());
    decoder_.SetAltIsSequence(keyboard_.AltIsSequence());
    targets_.SetKeyboardModes(keyboard_.Enter(), keyboard_.Leave());
  }
  return true;
}

bool TerminalQueries::TakeGlyphAnswer(const Token& t) {
  if (t.prefix == '?' && t.final == 'c' && t.intermediates.empty()) {
    // The device attributes: whatever the cursor report said has come.
    glyphsAnswered_ = true;
    Answered();
    return true;
  }
  // A report for another row is a key that looks like one (a function key with modifiers).
  if (t.prefix != 0 || t.final != 'R' || !t.intermediates.empty() || t.params.size() != 2) return false;
  if (t.Param(0, 0) != kGlyphRow || t.Param(1, -1) < 0) return false;
  // A report of 5;3 is consumed too, but changes nothing.
  if (t.Param(1, 0) == 2) targets_.UseUtf8();
  return true;
}

}  // namespace platform
