#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faces/terminal/input.h"
#include "faces/terminal/keyboard_protocol.h"
#include "faces/terminal/queries.h"
#include "pc/keys.h"
#include "tests/faces/terminal/answer_recorder.h"

namespace {

using faces::KeyboardProtocol;
using Mode = KeyboardProtocol::Mode;

// The mode chosen after the terminal answered `bytes` (each string one read, in order), and how
// often the tty was told to change its keyboard modes.
struct Outcome {
  Mode mode;
  std::string enter, leave;
  int changes;
};
Outcome After(const std::vector<std::string>& reads) {
  faces::InputDecoder decoder;
  tivrolan_test::AnswerRecorder tty;
  faces::TerminalQueries queries(decoder, tty);
  std::vector<faces::DecodedKey> out;
  for (const std::string& r : reads) decoder.Feed(r, 1, out);
  const KeyboardProtocol& protocol = queries.Keyboard();
  if (!tty.keyboardModes.empty()) {
    EXPECT_EQ(tty.keyboardModes.back().enter, protocol.Enter());
    EXPECT_EQ(tty.keyboardModes.back().leave, protocol.Leave());
  }
  EXPECT_TRUE(out.empty());
  return {protocol.Current(), std::string(protocol.Enter()), std::string(protocol.Leave()),
          static_cast<int>(tty.keyboardModes.size())};
}

TEST(KeyboardProtocol, TheModeFollowsWhatTheTerminalAnswers) {
  struct Case {
    std::vector<std::string> reads;
    Mode mode;
    const char* enter;
    const char* leave;
  };
  const Case cases[] = {
      // tmux, GNU screen, VTE: no answer to either question
      {{"", "\x1b[?2026;2$y"}, Mode::kPlain, "", ""},
      // kitty, foot, WezTerm: the protocol's flags (none in force yet, or some)
      {{"\x1b[?0u"}, Mode::kKitty, "\x1b[>1u", "\x1b[<u"},
      {{"\x1b[?7u\x1b[>4;0m"}, Mode::kKitty, "\x1b[>1u", "\x1b[<u"},
      // xterm: modifyOtherKeys off or at level 1, or already at 2 (then nothing changes and
      // nothing is given back)
      {{"\x1b[>4;0m"}, Mode::kModifyOtherKeys, "\x1b[>4;2m", "\x1b[>4;0m"},
      {{"\x1b[>4m"}, Mode::kModifyOtherKeys, "\x1b[>4;2m", "\x1b[>4;0m"},
      {{"\x1b[>4;1m"}, Mode::kModifyOtherKeys, "\x1b[>4;2m", "\x1b[>4;1m"},
      {{"\x1b[>4;2m"}, Mode::kModifyOtherKeys, "", ""},
      {{"\x1b[>4;3m"}, Mode::kModifyOtherKeys, "", ""},
      // the first mode chosen stays: a late kitty answer does not undo xterm's mode
      {{"\x1b[>4;0m", "\x1b[?1u"}, Mode::kModifyOtherKeys, "\x1b[>4;2m", "\x1b[>4;0m"},
      {{"\x1b[?1u", "\x1b[>4;0m", "\x1b[?0u"}, Mode::kKitty, "\x1b[>1u", "\x1b[<u"},
  };
  for (const Case& c : cases) {
    const Outcome o = After(c.reads);
    const std::string shown = testing::PrintToString(c.reads);
    EXPECT_EQ(o.mode, c.mode) << shown;
    EXPECT_EQ(o.enter, c.enter) << shown;
    EXPECT_EQ(o.leave, c.leave) << shown;
    EXPECT_EQ(o.changes, c.mode == Mode::kPlain ? 0 : 1) << shown;
  }
}

TEST(KeyboardProtocol, WhatTheDecoderIsTold) {
  KeyboardProtocol plain, kitty, xterm;
  faces::TerminalAnswers a;
  EXPECT_FALSE(plain.Update(a));
  EXPECT_FALSE(plain.EscIsSequence());
  EXPECT_FALSE(plain.AltIsSequence());
  a.keyboardFlags = 0;
  ASSERT_TRUE(kitty.Update(a));
  EXPECT_TRUE(kitty.EscIsSequence());
  EXPECT_TRUE(kitty.AltIsSequence());
  faces::TerminalAnswers b;
  b.modifyOtherKeys = 0;
  ASSERT_TRUE(xterm.Update(b));
  EXPECT_FALSE(xterm.EscIsSequence());
  EXPECT_TRUE(xterm.AltIsSequence());
  // Both questions go out, kitty's first: a terminal answers in order, and kitty's mode wins.
  EXPECT_EQ(KeyboardProtocol::kQuery, "\x1b[?u\x1b[?4m");
}

}  // namespace
