/*
 * Checks which values of TERM make platform::CursorMotionProblem return a message, and that this
 * message is one line naming the need and the value found.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/tty.h"

namespace {

TEST(TerminalTty, OnlyTerminalsThatSayTheyCannotMoveTheCursorAreRefused) {
  struct Case {
    const char* term;  // null: unset
    bool refused;
  };
  // "dumb" and "dumb-emacs-ansi" are refused but "dumber" is not, so a plain prefix match on
  // "dumb" would fail here.
  const Case cases[] = {
      {nullptr, true},           {"", true},       {"dumb", true},           {"dumb-emacs-ansi", true},
      {"xterm-256color", false}, {"linux", false}, {"tmux-256color", false}, {"dumber", false},
      {"vt100", false},
  };
  for (const Case& c : cases) {
    const std::string problem = platform::CursorMotionProblem(c.term);
    EXPECT_EQ(!problem.empty(), c.refused) << (c.term ? c.term : "(unset)");
    if (!c.refused) continue;
    // One line, naming what is needed and what TERM says.
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_NE(problem.find("move the cursor"), std::string::npos);
    EXPECT_NE(problem.find(c.term && *c.term ? std::string("TERM=") + c.term : "TERM is not set"),
              std::string::npos);
  }
}

}  // namespace
