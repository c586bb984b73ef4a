/*
 * Table-driven checks of two pure functions from tty.h, run without opening a terminal: one turns
 * a TERM value into a refusal message, empty when the terminal is accepted, and the other writes
 * the bytes that restore the screen into a caller's buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "faces/terminal/tty.h"

namespace {

TEST(TerminalTty, OnlyTerminalsThatSayTheyCannotMoveTheCursorAreRefused) {
  struct Case {
    const char* term;  // null: unset
    bool refused;
  };
  // "dumb" is refused alone or before a hyphen, not as a bare prefix: "dumb-emacs-ansi" fails
  // while "dumber" passes.
  const Case cases[] = {
      {nullptr, true},           {"", true},       {"dumb", true},           {"dumb-emacs-ansi", true},
      {"xterm-256color", false}, {"linux", false}, {"tmux-256color", false}, {"dumber", false},
      {"vt100", false},
  };
  for (const Case& c : cases) {
    const std::string problem = faces::CursorMotionProblem(c.term);
    EXPECT_EQ(!problem.empty(), c.refused) << (c.term ? c.term : "(unset)");
    if (!c.refused) continue;
    // One line, naming what is needed and what TERM says.
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_NE(problem.find("move the cursor"), std::string::npos);
    // An empty TERM must be reported like an unset one, so both expect "TERM is not set".
    EXPECT_NE(problem.find(c.term && *c.term ? std::string("TERM=") + c.term : "TERM is not set"),
              std::string::npos);
  }
}

TEST(TerminalTty, LeaveBytesHandTheScreenBack) {
  // In order: attributes off, synchronized output ended, bracketed paste off, autowrap on.
  const std::string reset = "\x1b[0m\x1b[?2026l\x1b[?2004l\x1b[?7h";
  struct Case {
    faces::LeaveParts parts;
    std::string bytes;
  };
  // The leading \x18 (CAN) aborts any sequence the terminal was halfway through. Rows are clamped
  // to 1..9999: -7 gives 1, 123456 gives 9999.
  const Case cases[] = {
      {{"", "\x1b[0 q", "", 25}, "\x18" + reset + "\x1b[0 q\x1b[?25h\x1b[25H\r\n"},
      // the keyboard mode first, before the screen is changed back
      {{"\x1b[<u", "\x1b[?0c\x1b[?1049l", "", 3},
       "\x18\x1b[<u" + reset + "\x1b[?0c\x1b[?1049l\x1b[?25h\x1b[3H\r\n"},
      // the user's screen given back last, after the move below the picture
      {{"\x1b[>4;0m", "\x1b[0 q", "\x1b[?1049l", 25},
       "\x18\x1b[>4;0m" + reset + "\x1b[0 q\x1b[?25h\x1b[25H\r\n\x1b[?1049l"},
      {{"", "", "", 0}, "\x18" + reset + "\x1b[?25h\x1b[1H\r\n"},
      {{"", "", "", -7}, "\x18" + reset + "\x1b[?25h\x1b[1H\r\n"},
      {{"", "", "", 1}, "\x18" + reset + "\x1b[?25h\x1b[1H\r\n"},
      {{"", "", "", 1040}, "\x18" + reset + "\x1b[?25h\x1b[1040H\r\n"},
      {{"", "", "", 9999}, "\x18" + reset + "\x1b[?25h\x1b[9999H\r\n"},
      {{"", "", "", 123456}, "\x18" + reset + "\x1b[?25h\x1b[9999H\r\n"},
  };
  for (const Case& c : cases) {
    char buf[128];
    // The length comes from the return value, not from a terminating null.
    const size_t n = faces::LeaveBytes(buf, sizeof buf, c.parts);
    EXPECT_EQ(std::string(buf, n), c.bytes) << c.parts.finalRow;
  }
  // Never past the room given.
  char small[10];
  // The cut may fall inside a sequence: 1 + 4 + 4 bytes fit whole, then only the ESC of the next.
  EXPECT_EQ(faces::LeaveBytes(small, sizeof small, {"\x1b[<u", "", "", 25}), sizeof small);
  EXPECT_EQ(std::string(small, 10), "\x18\x1b[<u\x1b[0m\x1b");
}

}  // namespace
