#include "faces/terminal/escape_delay.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "faces/terminal/terminal_input.h"
#include "pc/keys.h"
#include "tests/faces/terminal/answer_recorder.h"

namespace {

using faces::EscapeDelay;
using faces::TerminalKeys;
using pc::ClocksFromMs;
using pc::KeyEvent;
namespace key = pc::key;

// Clocks as whole milliseconds, rounded: a delay reckoned in clocks lands within one of the figure.
uint64_t Ms(uint64_t clocks) {
  return (clocks * 1000 + pc::kPitHz / 2) / pc::kPitHz;
}

// What each measure does to the delay, in milliseconds, step by step.
TEST(EscapeDelay, FollowsTheRoundTripAndTheWidestRecentSplit) {
  struct Step {
    const char* what;
    int roundTripMs;  // -1: none noted
    int splitMs;      // -1: none noted
    int repeat;
    int delayMs;  // after
  };
  const Step steps[] = {
      {"a local round trip", 2, -1, 1, 100},
      {"a slow one", 400, -1, 1, 200},
      {"a sequence split by 150 ms", -1, 150, 1, 245},
      {"narrow splits after it, not yet eight", -1, 10, 7, 245},
      {"the eighth pushes the wide one out", -1, 10, 1, 200},
      {"a local round trip again", 2, -1, 1, 100},
      {"a split wider than any link", -1, 5000, 1, 1000},
  };
  EscapeDelay d;
  EXPECT_EQ(d.Current(), EscapeDelay::kFloor);
  for (const Step& s : steps) {
    for (int i = 0; i < s.repeat; ++i) {
      if (s.roundTripMs >= 0) d.NoteRoundTrip(ClocksFromMs(static_cast<uint64_t>(s.roundTripMs)));
      if (s.splitMs >= 0) d.NoteSplit(ClocksFromMs(static_cast<uint64_t>(s.splitMs)));
    }
    EXPECT_EQ(Ms(d.Current()), static_cast<uint64_t>(s.delayMs)) << s.what;
  }
  // Set outright, nothing moves it.
  EscapeDelay fixed = EscapeDelay::Fixed(ClocksFromMs(30));
  EXPECT_FALSE(fixed.NoteSplit(ClocksFromMs(150)));
  EXPECT_FALSE(fixed.NoteRoundTrip(ClocksFromMs(900)));
  EXPECT_EQ(fixed.Current(), ClocksFromMs(30));
}

// A terminal on the other end of a link that delays what follows each ESC by `gap`: the bytes
// of `answer` as they arrive, from `at` on.
struct Arrival {
  std::string bytes;
  uint64_t at;
};
std::vector<Arrival> OverSlowLink(const std::string& bytes, uint64_t at, uint64_t gap) {
  std::vector<Arrival> out;
  std::string piece;
  for (const char b : bytes) {
    piece += b;
    if (b == '\x1b') {
      out.push_back({piece, at});
      piece.clear();
      at += gap;
    }
  }
  if (!piece.empty()) out.push_back({piece, at});
  return out;
}

// Through the face's seam, with the clock in the test's hands: the start-up questions answered
// over a link, then a lone ESC, and a Left arrow split as widely as the answers were.
TEST(EscapeDelay, TheTerminalsAnswersFitTheDelayToTheLink) {
  struct Case {
    const char* name;
    std::optional<uint64_t> escDelay;  // ESCDELAY
    uint64_t latency;                  // until the answers' first byte comes
    uint64_t linkGap;
    uint64_t wantDelay;
    std::vector<uint16_t> splitLeft;  // what ESC and "[D" 150 ms apart type
  };
  const uint64_t gap = ClocksFromMs(150);
  const std::vector<uint16_t> escAndText = {key::kEsc, 0x1A5B, 0x2044};
  const Case cases[] = {
      {"local", {}, ClocksFromMs(1), 0, EscapeDelay::kFloor, escAndText},
      // 1.5 x 150 ms + 20 ms: longer than half the round trip (three gaps)
      {"a slow link", {}, ClocksFromMs(1), gap, ClocksFromMs(245), {key::kLeft}},
      {"a slow link with ESCDELAY=100", ClocksFromMs(100), ClocksFromMs(1), gap, ClocksFromMs(100),
       escAndText},
      // Nothing split, but half a second there and back: half of it.
      {"a far link", {}, ClocksFromMs(500), 0, ClocksFromMs(250), {key::kLeft}},
  };
  for (const Case& c : cases) {
    tivrolan_test::AnswerRecorder face;
    TerminalKeys keys(c.escDelay, face);
    std::vector<KeyEvent> type;
    uint64_t now = 1000;
    const std::string asked = keys.Queries().AskModes(now);
    ASSERT_EQ(asked.substr(asked.size() - 3), "\x1b[c") << c.name;
    const std::vector<Arrival> answers = OverSlowLink("\x1b[?2026;2$y\x1b[?1;2c", now + c.latency, c.linkGap);
    for (const Arrival& a : answers) {
      keys.Expire(a.at, type);
      keys.Feed(a.bytes, a.at, type);
      // The answers' ESC waits for the rest as long as any begun sequence would.
      if (a.bytes == "\x1b") {
        EXPECT_EQ(keys.Deadline(), a.at + faces::InputDecoder::kSequenceTimeout) << c.name;
      }
    }
    EXPECT_TRUE(type.empty()) << c.name << ": no answer is taken for keys";
    EXPECT_EQ(face.sync, true) << c.name;

    now += pc::kPitHz;
    keys.Feed("\x1b", now, type);
    EXPECT_EQ(Ms(keys.Deadline() - now), Ms(c.wantDelay)) << c.name;
    keys.Expire(now + gap, type);
    keys.Feed("[D", now + gap, type);
    std::vector<uint16_t> words;
    for (const KeyEvent& k : type) words.push_back(k.word);
    EXPECT_EQ(words, c.splitLeft) << c.name;
  }
}

// An ESC that timed out as the key before the rest of its sequence came: the next ESC waits
// longer. Bytes that make no key with it teach nothing.
TEST(EscapeDelay, TheRestOfASequenceComingTooLateStretchesTheDelay) {
  struct Case {
    const char* rest;
    uint64_t after;
    uint64_t wantDelay;
  };
  const Case cases[] = {
      {"[D", ClocksFromMs(130), ClocksFromMs(215)},      {"OA", ClocksFromMs(130), ClocksFromMs(215)},
      {"[5;2R", ClocksFromMs(130), EscapeDelay::kFloor},  // a report, no key
      {"[x", ClocksFromMs(130), EscapeDelay::kFloor},    {"1", ClocksFromMs(130), EscapeDelay::kFloor},
      {"[D", ClocksFromMs(700), EscapeDelay::kFloor},  // typed by hand
  };
  for (const Case& c : cases) {
    tivrolan_test::AnswerRecorder face;
    TerminalKeys keys(std::nullopt, face);
    std::vector<KeyEvent> type;
    keys.Feed("\x1b", 1000, type);
    keys.Expire(1000 + EscapeDelay::kFloor, type);
    ASSERT_EQ(type.size(), 1u);
    keys.Feed(c.rest, 1000 + c.after, type);
    keys.Feed("\x1b", 1000000, type);
    EXPECT_EQ(Ms(keys.Deadline() - 1000000), Ms(c.wantDelay)) << c.rest << " after " << Ms(c.after) << " ms";
  }
}

}  // namespace
