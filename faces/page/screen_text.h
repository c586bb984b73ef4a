// The PC's screen as text, for people who read it with a screen reader.
//
// The page shows the screen as pixels; beside them it keeps the 25 rows as text to read, and a log
// of what is news. News is decided at the moments the program waits for a key with no deadline:
// then the screen stands still, so the steps of an opening window and the blink never count. What
// changed since the last such moment is news, read out in the pieces that the window frames cut
// the rows into, except
//   - what a window that went away gives back (the screen as it first stood),
//   - the user's own editing of the answer at the cursor (the reader echoes typed keys itself),
// and a question is news when the cursor moved to another row or the text before it changed. An
// answer given (ENTER) and the same question asked again is a refusal: then whatever stands apart
// from the screen as it first stood is news again, the same reason of a refusal included.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/text_mode.h"

namespace faces::page {

// The 25 rows as text, one line each: frames and shading as blanks, trailing blanks dropped.
std::string RowsText(const std::array<uint16_t, pc::kCells>& cells);

class Announcer {
 public:
  // What is news on the screen the program now waits on, `answered` when ENTER was typed since
  // the last call: one line per piece, top to bottom, the text of blinking cells named after
  // them; empty when nothing is news.
  std::string Settle(const pc::Snapshot& screen, bool answered = false);
  // The answer typed so far at the question the cursor stands at, as the last `Settle` saw it:
  // the cells from where the cursor stood when the question was asked to the end of its piece,
  // trailing blanks dropped; empty when the cursor is hidden or on no question.
  const std::string& Answer() const { return answer_; }

 private:
  bool first_ = true;
  std::array<uint16_t, pc::kCells> last_{};        // the screen at the last moment of news
  std::array<uint16_t, pc::kCells> background_{};  // the screen as it first stood
  int lastRow_ = -1, lastCol_ = -1;                // the cursor then; -1 when hidden
  int answerRow_ = -1, answerFrom_ = -1;           // where the answer to the last question begins
  std::string answer_;
};

}  // namespace faces::page
