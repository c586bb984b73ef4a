#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "faces/terminal/queries.h"
#include "faces/terminal/terminal_input.h"
#include "pc/keys.h"
#include "tests/faces/terminal/answer_recorder.h"

namespace {

using faces::TerminalKeys;
using faces::TerminalQueries;
using pc::KeyEvent;
using tivrolan_test::AnswerRecorder;
using Modes = AnswerRecorder::Modes;
namespace key = pc::key;

struct Case {
  const char* name;
  bool askGlyphs;
  std::vector<std::string> reads;
  // What the face was asked to set up, and the keys that went on.
  std::vector<Modes> keyboardModes;
  std::optional<bool> sync;
  int utf8Calls;
  std::vector<uint16_t> typed;
  bool glyphsPending = false;
  std::vector<int> cursorStyles = {};
};

const uint16_t kShiftF3 = key::KeyWord(key::PcKey::F3, key::Level::Shift);

const Case kCases[] = {
    {"no answer", false, {""}, {}, {}, 0, {}},
    {"synchronized output", false, {"\x1b[?2026;1$y"}, {}, true, 0, {}},
    {"synchronized output, reset but there", false, {"\x1b[?2026;2$y"}, {}, true, 0, {}},
    {"no synchronized output", false, {"\x1b[?2026;0$y"}, {}, false, 0, {}},
    {"synchronized output unknown", false, {"\x1b[?2026;4$y"}, {}, false, 0, {}},
    {"another mode, or no $", false, {"\x1b[?2027;1$y\x1b[?2026;1y"}, {}, {}, 0, {}},
    {"kitty", false, {"\x1b[?0u"}, {{"\x1b[>1u", "\x1b[<u"}}, {}, 0, {}},
    {"kitty, then the device attributes",
     false,
     {"\x1b[?5u\x1b[?1;2c"},
     {{"\x1b[>1u", "\x1b[<u"}},
     {},
     0,
     {}},
    {"xterm", false, {"\x1b[>4;0m"}, {{"\x1b[>4;2m", "\x1b[>4;0m"}}, {}, 0, {}},
    {"xterm at level 2 already", false, {"\x1b[>4;2m"}, {{"", ""}}, {}, 0, {}},
    {"not the answers asked for", false, {"\x1b[>1;2m\x1b[?4;1m\x1b[4;1m\x1b[>4;1$m"}, {}, {}, 0, {}},
    {"all at once, split",
     false,
     {"\x1b[?1u\x1b[>4", ";1m\x1b[?2026;", "2$y"},
     {{"\x1b[>1u", "\x1b[<u"}},
     true,
     0,
     {}},
    {"keys around the answers", false, {"a\x1b[?2026;1$yb"}, {}, true, 0, {0x1E61, 0x3062}},
    // The glyph's question: row 5, column 2 where the terminal decodes UTF-8.
    {"utf8", true, {"\x1b[5;2R\x1b[?62;22c"}, {}, {}, 1, {}},
    {"eight bits", true, {"\x1b[5;3R\x1b[?1;2c"}, {}, {}, 0, {}},
    {"keys around, split answers",
     true,
     {"ab\x1b[", "5;2", "R\x1b[A\x1b[?6",
      "c"
      "x"},
     {},
     {},
     1,
     {0x1E61, 0x3062, key::kUp, 0x2D78}},
    // Shift+F3 in the old form looks like a report for row 1: a key.
    {"a key that looks like a report", true, {"\x1b[1;2R\x1b[?6c"}, {}, {}, 0, {kShiftF3}},
    {"no answer yet", true, {"q"}, {}, {}, 0, {0x1071}, true},
    {"a report not asked for", false, {"\x1b[5;2R\x1b[?62c"}, {}, {}, 0, {}},
    // The cursor's style (DECRQSS): the first answer counts, in either string end, split or not;
    // "not known" and a broken style are no style, and never keys.
    {"cursor style", false, {"\x1bP1$r2 q\x1b\\"}, {}, {}, 0, {}, false, {2}},
    {"cursor style, split, then another",
     false,
     {"x\x1bP1$", "r4 q\x1b", "\\\x1bP1$r1 q\x1b\\"},
     {},
     {},
     0,
     {0x2D78},
     false,
     {4}},
    // A terminal known by its name (XTVERSION) to take the shapes, where it did not say its style.
    {"kitty by its name", false, {"\x1bP0$r\x1b\\\x1bP>|kitty(0.26.5)\x1b\\"}, {}, {}, 0, {}, false, {-1}},
    {"foot by its name", false, {"\x1bP>|foot(1.13.1)\x1b\\"}, {}, {}, 0, {}, false, {-1}},
    {"a style, then the name",
     false,
     {"\x1bP1$r2 q\x1b\\\x1bP>|kitty(0.26.5)\x1b\\"},
     {},
     {},
     0,
     {},
     false,
     {2}},
    {"a name not known to take shapes",
     false,
     {"\x1bP>|tmux 3.3a\x1b\\\x1bP>|kittyish(1)\x1b\\"},
     {},
     {},
     0,
     {},
     false,
     {}},
    {"cursor style ended by BEL", false, {"\x1bP1$r0 q\a"}, {}, {}, 0, {}, false, {0}},
    {"cursor style not known", false, {"\x1bP0$r\x1b\\"}, {}, {}, 0, {}, false, {}},
    {"not a style", false, {"\x1bP1$r2;3 q\x1b\\\x1bP1$r q\x1b\\\x1bP1$r2m\x1b\\"}, {}, {}, 0, {}, false, {}},
};

TEST(TerminalQueries, WhatTheAnswersSetUp) {
  for (const Case& c : kCases) {
    AnswerRecorder face;
    TerminalKeys keys(faces::InputDecoder::kDefaultEscDelay, face);
    if (c.askGlyphs) {
      EXPECT_EQ(keys.Queries().AskGlyphs(0), TerminalQueries::kGlyphQuestion);
    }
    std::vector<KeyEvent> type;
    for (const std::string& r : c.reads) keys.Feed(r, 1, type);
    std::vector<uint16_t> words;
    for (const KeyEvent& k : type) words.push_back(k.word);
    EXPECT_EQ(face.keyboardModes, c.keyboardModes) << c.name;
    EXPECT_EQ(face.sync, c.sync) << c.name;
    EXPECT_EQ(face.syncCalls, c.sync ? 1 : 0) << c.name;
    EXPECT_EQ(face.utf8Calls, c.utf8Calls) << c.name;
    EXPECT_EQ(words, c.typed) << c.name;
    EXPECT_EQ(keys.Queries().GlyphsPending(), c.glyphsPending) << c.name;
    EXPECT_EQ(face.cursorStyles, c.cursorStyles) << c.name;
    EXPECT_EQ(keys.Deadline(), 0u) << c.name;
  }
}

TEST(TerminalQueries, TheGlyphsAnswerEitherWay) {
  // Column 2: one character, UTF-8 decoded; any other column: not (é shown as two, or dropped).
  const std::pair<const char*, bool> answers[] = {
      {"\x1b[5;2R\x1b[?62c", true}, {"\x1b[5;3R\x1b[?62c", false}, {"\x1b[5;1R\x1b[?62c", false}};
  for (const auto& [answer, utf8] : answers) {
    AnswerRecorder face;
    TerminalKeys keys(faces::InputDecoder::kDefaultEscDelay, face);
    keys.Queries().AskGlyphs(0);
    std::vector<KeyEvent> type;
    keys.Feed(answer, 1, type);
    EXPECT_EQ(face.utf8Calls, utf8 ? 1 : 0) << answer;
    EXPECT_EQ(face.noUtf8Calls, utf8 ? 0 : 1) << answer;
    EXPECT_FALSE(keys.Queries().GlyphsPending());
    EXPECT_TRUE(type.empty());
  }
}

TEST(TerminalQueries, TheKeyboardModeTellsTheDecoder) {
  AnswerRecorder face;
  TerminalKeys keys(pc::ClocksFromMs(5000), face);
  std::vector<KeyEvent> type;
  keys.Feed("\x1b[>4;1m", 1, type);
  // modifyOtherKeys: Alt with a key is a sequence, so ESC and a character are two keys; a lone ESC
  // still waits the ESC delay.
  keys.Feed(
      "\x1b"
      "a",
      2, type);
  keys.Feed("\x1b", 3, type);
  EXPECT_EQ(keys.Deadline(), 3 + pc::ClocksFromMs(5000));
  ASSERT_EQ(type.size(), 2u);
  EXPECT_EQ(type[0].word, key::kEsc);
  EXPECT_EQ(type[1].word, 0x1E61);
}

TEST(TerminalQueries, AReportAfterTheWaitIsNoAnswer) {
  AnswerRecorder face;
  TerminalKeys keys(faces::InputDecoder::kDefaultEscDelay, face);
  keys.Queries().AskGlyphs(0);
  std::vector<KeyEvent> type;
  keys.Feed("\x1b[5;", 1, type);
  EXPECT_TRUE(keys.Queries().GlyphsPending());
  keys.Queries().StopWaitingForGlyphs();
  keys.Feed("2R", 2, type);
  EXPECT_FALSE(keys.Queries().GlyphsPending());
  EXPECT_EQ(face.utf8Calls, 0);
  EXPECT_TRUE(type.empty());
  // The questions the rest are answers to, in the order the terminal answers them.
  EXPECT_EQ(keys.Queries().AskModes(0), "\x1b[?2026$p\x1bP$q q\x1b\\\x1b[>0q\x1b[?u\x1b[?4m\x1b[c");
}

}  // namespace
