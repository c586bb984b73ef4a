#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "faces/terminal/terminal_input.h"
#include "pc/keys.h"
#include "tests/faces/terminal/answer_recorder.h"

namespace {

using faces::TerminalKeys;
using pc::KeyEvent;
namespace key = pc::key;

std::vector<uint16_t> Words(const std::vector<KeyEvent>& keys) {
  std::vector<uint16_t> words;
  for (const KeyEvent& k : keys) words.push_back(k.word);
  return words;
}

TEST(TerminalWait, PollTimeoutIsNeverEarly) {
  const uint64_t ms = pc::kPitHz / 1000;  // 1193 clocks, a little under a millisecond
  struct Case {
    uint64_t now, wake;
    int timeout;
  };
  const Case cases[] = {
      {500, 0, -1},  // nothing due: wait for input
      {500, 500, 0},
      {900, 500, 0},  // due, or past
      {0, 1, 1},
      {0, ms, 1},
      {0, ms + 1, 2},
      {100, 100 + pc::kPitHz, 1000},  // a second
      {0, 60 * pc::kPitHz, 60000},    // a minute
      {0, 61 * pc::kPitHz, 60000},    // more is cut to a minute
      {0, UINT64_MAX, 60000},         // however far
  };
  for (const Case& c : cases)
    EXPECT_EQ(faces::PollTimeout(c.now, c.wake), c.timeout) << c.now << " " << c.wake;
  EXPECT_EQ(faces::Earlier(0, 0), 0u);
  EXPECT_EQ(faces::Earlier(0, 7), 7u);
  EXPECT_EQ(faces::Earlier(7, 0), 7u);
  EXPECT_EQ(faces::Earlier(7, 9), 7u);
  EXPECT_EQ(faces::Earlier(9, 7), 7u);
}

TEST(TerminalKeys, KeysGoOnAndTheKeyboardModeFollowsTheAnswers) {
  tivrolan_test::AnswerRecorder face;
  TerminalKeys keys(pc::ClocksFromMs(5000), face);
  std::vector<KeyEvent> type;
  TerminalKeys::Outcome o = keys.Feed("a\x1b[?2026;2$y", 1000, type);
  EXPECT_FALSE(o.endRun);
  EXPECT_TRUE(face.keyboardModes.empty());
  EXPECT_EQ(Words(type), std::vector<uint16_t>{0x1E61});
  EXPECT_EQ(face.sync, true);
  // A lone ESC waits the delay given.
  type.clear();
  keys.Feed("\x1b", 2000, type);
  EXPECT_EQ(keys.Deadline(), 2000 + pc::ClocksFromMs(5000));
  keys.Expire(2000 + pc::ClocksFromMs(5000), type);
  EXPECT_EQ(Words(type), std::vector<uint16_t>{key::kEsc});
  EXPECT_EQ(keys.Deadline(), 0u);

  // kitty answers: its mode is chosen once, and the decoder waits for no lone ESC as a key.
  type.clear();
  keys.Feed("\x1b[?0u", 3000, type);
  using Modes = tivrolan_test::AnswerRecorder::Modes;
  EXPECT_EQ(face.keyboardModes, (std::vector<Modes>{{"\x1b[>1u", "\x1b[<u"}}));
  keys.Feed("\x1b[?0u", 3000, type);
  EXPECT_EQ(face.keyboardModes.size(), 1u);
  keys.Feed(
      "\x1b"
      "1",
      4000, type);  // ESC and 1 together: two keys, not Alt+1
  EXPECT_EQ(Words(type), (std::vector<uint16_t>{key::kEsc, 0x0231}));
  type.clear();
  keys.Feed("\x1b", 5000, type);
  EXPECT_EQ(keys.Deadline(), 5000 + pc::ClocksFromMs(5000));
}

TEST(TerminalKeys, BlindKeysWaitAndCtrlCEnds) {
  tivrolan_test::AnswerRecorder face;
  TerminalKeys keys(faces::InputDecoder::kDefaultEscDelay, face);
  std::vector<KeyEvent> type;
  keys.ShowScreen(false, type);
  EXPECT_TRUE(keys.WantsInput(faces::TypedKeys::kLimit));
  EXPECT_FALSE(keys.Feed("12", 1000, type).endRun);
  keys.Feed("\x1b", 1000, type);
  EXPECT_FALSE(keys.Expire(1000 + faces::InputDecoder::kDefaultEscDelay, type).endRun);
  EXPECT_TRUE(type.empty());
  keys.ShowScreen(true, type);
  EXPECT_EQ(Words(type), (std::vector<uint16_t>{0x0231, 0x0332, key::kEsc}));
  EXPECT_FALSE(keys.WantsInput(faces::TypedKeys::kLimit));
  type.clear();
  keys.ShowScreen(false, type);
  EXPECT_TRUE(keys.Feed("3\x03", 2000, type).endRun);
  // A Ctrl+C that comes as kitty's sequence, or after a lone ESC's delay, ends it too.
  TerminalKeys kitty(0, face);
  kitty.ShowScreen(false, type);
  EXPECT_TRUE(kitty.Feed("\x1b[99;5u", 1, type).endRun);
  TerminalKeys late(pc::ClocksFromMs(10), face);
  late.ShowScreen(false, type);
  late.Feed("\x1b[27;5;99", 1, type);
  EXPECT_FALSE(late.Expire(2, type).endRun);
  EXPECT_TRUE(late.Feed("~", 3, type).endRun);
  EXPECT_TRUE(type.empty());
}

TEST(TerminalKeys, TheSuspendKeyAsASequenceSuspends) {
  tivrolan_test::AnswerRecorder face;
  struct Case {
    const char* bytes;
    int suspendChar;
    bool suspend;
    std::vector<uint16_t> typed;
  };
  const Case cases[] = {
      {"\x1b[122;5ua", 0x1A, true, {0x1E61}},  // kitty's Ctrl+Z
      {"\x1b[27;5;122~", 0x1A, true, {}},      // xterm's, modifyOtherKeys level 2
      {"\x1b[120;5u", 0x18, true, {}},         // stty susp ^X
      {"\x1b[122;5u", 0x18, false, {0x2C1A}},  // then Ctrl+Z is a key
      {"\x1b[122;5u", -1, false, {0x2C1A}},    // no job control: a key
      {"\x1b[200~\x1a\x1b[201~", 0x1A, false, {}},
  };
  for (const Case& c : cases) {
    TerminalKeys keys(0, face);
    keys.SetSuspendChar(c.suspendChar);
    std::vector<KeyEvent> type;
    const TerminalKeys::Outcome o = keys.Feed(c.bytes, 1, type);
    EXPECT_EQ(o.suspend, c.suspend) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(Words(type), c.typed) << testing::PrintToString(std::string(c.bytes));
  }
  // While the screen cannot be seen too, and however the sequence was split.
  TerminalKeys keys(pc::ClocksFromMs(10), face);
  keys.SetSuspendChar(0x1A);
  std::vector<KeyEvent> type;
  keys.ShowScreen(false, type);
  EXPECT_FALSE(keys.Feed("\x1b[122;", 1, type).suspend);
  EXPECT_TRUE(keys.Feed("5u", 2, type).suspend);
  EXPECT_FALSE(keys.Feed("z", 3, type).suspend);
}

// The runs of keys typed, as letters: '-' for a key in none, 'A' for the first run seen, 'B' for
// the next, and so on.
std::string Runs(const std::vector<KeyEvent>& keys) {
  std::vector<uint32_t> seen;
  std::string out;
  for (const KeyEvent& k : keys) {
    if (k.run == 0) {
      out += '-';
      continue;
    }
    auto it = std::find(seen.begin(), seen.end(), k.run);
    if (it == seen.end()) it = seen.insert(seen.end(), k.run);
    out += static_cast<char>('A' + (it - seen.begin()));
  }
  return out;
}

// Keys that come together are one run: a bracketed paste, whole, however many reads it takes
// (typed only once its end marker has come), and the keys of one read otherwise.
TEST(TerminalKeys, KeysThatComeTogetherAreOneRun) {
  tivrolan_test::AnswerRecorder face;
  TerminalKeys keys(faces::InputDecoder::kDefaultEscDelay, face);
  std::vector<KeyEvent> type;
  keys.Feed("1", 1000, type);
  keys.Feed("23", 1100, type);
  keys.Feed("4\x1b[200~ab", 1200, type);
  EXPECT_EQ(Words(type), (std::vector<uint16_t>{0x0231, 0x0332, 0x0433, 0x0534})) << "the paste waits";
  EXPECT_EQ(keys.Deadline(), 1200 + TerminalKeys::kPasteSilence);
  keys.Feed("c", 1300, type);
  EXPECT_EQ(keys.Deadline(), 1300 + TerminalKeys::kPasteSilence);
  keys.Feed("d\x1b[201~5", 1400, type);
  EXPECT_EQ(type.size(), 9u);
  EXPECT_EQ(Runs(type), "-AA-BBBB-");
  EXPECT_EQ(keys.Deadline(), 0u);
  // A paste whose end marker never comes goes on as far as it came once it has been quiet a while.
  type.clear();
  keys.Feed("\x1b[200~xyz", 2000, type);
  keys.Expire(2000 + TerminalKeys::kPasteSilence - 1, type);
  EXPECT_TRUE(type.empty());
  keys.Expire(2000 + TerminalKeys::kPasteSilence, type);
  EXPECT_EQ(Words(type), (std::vector<uint16_t>{0x2D78, 0x1579, 0x2C7A}));
  EXPECT_EQ(Runs(type), "AAA");
}

}  // namespace
