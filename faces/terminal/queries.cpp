/*
 * Builds the question strings for the caller to send and, as the decoder's answer taker, sorts
 * each token into answer or key. A token for which `Take` returns true goes no further; false
 * leaves it to the key decoder. Answers set the decoder's ESC and Alt handling and reach tty and
 * renderer through `targets_`. The two Ask calls and the device attributes answers are paired in
 * order through `asked_`, which yields the round trip.
 */
#include "faces/terminal/queries.h"

#include <algorithm>
#include <iterator>

namespace faces {

TerminalQueries::TerminalQueries(InputDecoder& decoder, AnswerTargets& targets)
    : decoder_(decoder), targets_(targets) {
  // The decoder keeps this address, so the object must outlive any feeding of the decoder.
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
  return std::string(kSyncOutputQuery) + std::string(kCursorStyleQuery) + std::string(kVersionQuery) +
         std::string(KeyboardProtocol::kQuery) + std::string(kAttributesQuery);
}

void TerminalQueries::Asked(uint64_t now) {
  // With both slots taken, the oldest entry is shifted out first, which keeps the write below
  // inside the array.
  if (askedCount_ == std::size(asked_)) Answered();
  asked_[askedCount_++] = now;
  decoder_.AwaitAnswersUntil(now + kAnswerPatience);
}

void TerminalQueries::Answered() {
  if (askedCount_ == 0) return;
  const uint64_t now = decoder_.Now();
  // The times are unsigned: an earlier `now` would wrap to a huge round trip.
  if (now >= asked_[0]) decoder_.NoteRoundTrip(now - asked_[0]);
  std::copy(asked_ + 1, asked_ + askedCount_, asked_);
  if (--askedCount_ == 0) decoder_.AwaitAnswersUntil(0);
}

bool TerminalQueries::TakeStringAnswer(const Token& t) {
  if (t.final != 'P') return false;
  // DCS 1 $ r Ps SP q ST: the cursor's style; DCS 0 $ r ST where the question is not known.
  std::string_view body = t.bytes.substr(2);
  if (body.ends_with("\x1b\\"))
    body.remove_suffix(2);
  else if (body.ends_with('\a'))
    body.remove_suffix(1);
  if (body.starts_with(">|")) {
    // XTVERSION: "name(version)" or "name version". Its answer comes after DECRQSS's, which,
    // where there was one, said more.
    body.remove_prefix(2);
    const std::string_view name = body.substr(0, body.find_first_of("( "));
    for (const std::string_view known : kShapeTerminals) {
      if (name == known && !cursorStyle_) {
        cursorStyle_ = -1;
        targets_.SetCursorStyle(-1);
      }
    }
    return true;
  }
  if (!body.starts_with("1$r") || !body.ends_with(" q")) return body.size() >= 3 && body.substr(1, 2) == "$r";
  // Five is "1$r" plus " q": "1$r2 q" has six characters and leaves "2".
  body = body.substr(3, body.size() - 5);
  if (body.empty() || body.size() > 2) return true;
  int style = 0;
  for (const char c : body) {
    if (c < '0' || c > '9') return true;
    style = style * 10 + (c - '0');
  }
  if (cursorStyle_) return true;
  cursorStyle_ = style;
  targets_.SetCursorStyle(style);
  return true;
}

bool TerminalQueries::Take(const Token& t) {
  if (t.kind == Token::Kind::String) return TakeStringAnswer(t);
  if (t.kind != Token::Kind::Csi) return false;
  // Goes first because the same device attributes answer must also end the glyph wait while one is
  // pending.
  if (GlyphsPending() && TakeGlyphAnswer(t)) return true;
  if (t.prefix == '?' && t.final == 'c' && t.intermediates.empty()) {
    Answered();
    return true;
  }
  const int first = t.Param(0, 0);
  if (t.prefix == '?' && t.final == 'y' && t.intermediates == "$" && first == 2026) {
    const int state = t.Param(1, 0);
    answers_.syncOutput = state == 1 || state == 2;
    targets_.SetSyncOutput(*answers_.syncOutput);
  } else if (t.prefix == '?' && t.final == 'u' && t.intermediates.empty()) {
    // Flags of 0 still fill the optional, and its presence alone makes `Update` choose kitty's
    // mode.
    answers_.keyboardFlags = first;
  } else if (t.prefix == '>' && t.final == 'm' && t.intermediates.empty() && first == 4) {
    answers_.modifyOtherKeys = t.Param(1, 0);
  } else {
    return false;
  }
  // True at most once, since `Update` never leaves a chosen mode.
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
  // ESC [ 5 ; 3 R means the two bytes took two columns, hence `NoUtf8`. The wait itself goes on
  // until the device attributes come.
  if (t.Param(1, 0) == 2)
    targets_.UseUtf8();
  else
    targets_.NoUtf8();
  return true;
}

}  // namespace faces
