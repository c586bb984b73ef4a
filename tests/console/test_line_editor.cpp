/*
 * Plays timed key scripts or redirected input into the line editor and checks the returned line,
 * the bells, the screen cells and the cursor. A script is queued on the headless machine before
 * the editor is called, since the call returns at ENTER and takes the keys as the simulated clock
 * reaches them. Timing therefore matters: keys spaced apart are handled singly, while keys waiting
 * together form a group that is accepted or refused as a whole. Later tests cover field limits,
 * pasted runs, breaks, and the line-end state that the editor shares with key polling.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/error_report.h"
#include "pc/headless.h"
#include "pc/keys.h"

namespace {

namespace key = pc::key;

// Keys one after the other, far enough apart that each is acted on alone.
constexpr uint64_t kSpacing = 2000;

// One step of a key script: a run of typed characters or one key word.
struct Step {
  Step(const char* chars) : text(chars) {}  // NOLINT: a table reads better without wrapping
  Step(uint16_t word) : word(word) {}       // NOLINT
  // Empty text marks a step as a key word, so a step built from "" would send key word 0.
  std::string text;
  uint16_t word = 0;
};

// Queues the steps from clock `at` and returns the clock at which the next key would be due, so
// scripts can be chained. "ab" and ENTER from 2000 are sent at 2000, 4000 and 6000, and 8000 is
// returned.
uint64_t Script(pc::HeadlessMachine& m, const std::vector<Step>& steps, uint64_t at = kSpacing) {
  for (const Step& s : steps) {
    if (!s.text.empty()) {
      m.TypeText(s.text, at, kSpacing);
      at += kSpacing * s.text.size();
    } else {
      m.TypeKey(s.word, at);
      at += kSpacing;
    }
  }
  return at;
}

// `line` is the text expected once ENTER is pressed and `bells` counts the refused keys; the ENTER
// itself is added by the test and must not be in `keys`.
struct EditCase {
  const char* name;
  std::vector<Step> keys;
  const char* line;
  int bells;
};

class LineEditorKeys : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditorKeys, GiveTheLine) {
  const EditCase& c = GetParam();
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  // The parameter is const and shared, so ENTER is added to a copy. Without it the editor would
  // have no reason to return.
  std::vector<Step> keys = c.keys;
  keys.push_back(key::kEnter);
  Script(m, keys);
  EXPECT_EQ(console::LineEditor(), c.line);
  EXPECT_EQ(m.Bells(), c.bells);
}

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

// Many rows type an X at the end to show where the cursor stood. Typing overwrites until INS is
// pressed, and a second INS goes back. Word moves skip punctuation: in "ab, cd.." the first
// Ctrl+Left lands on c and the second on a. TAB fills with blanks to the next multiple of eight,
// so "a" grows to 8 characters and "b" after it to 16. Some unused keys are ignored silently,
// others ring once each.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorKeys,
    testing::Values(
        EditCase{"Typed", {"12 ab"}, "12 ab", 0},
        EditCase{"Overtype", {"abc", key::kLeft, key::kLeft, "X"}, "aXc", 0},
        EditCase{"Insert", {"abc", key::kLeft, key::kLeft, key::kIns, "XY"}, "aXYbc", 0},
        EditCase{"InsertCtrlR", {"abc", key::kHome, 0x1312, "X"}, "Xabc", 0},
        EditCase{"InsertToggledBack", {"abc", key::kHome, key::kIns, key::kIns, "X"}, "Xbc", 0},
        EditCase{"Backspace", {"abc", key::kBackspace}, "ab", 0},
        EditCase{"BackspaceInside", {"abc", key::kLeft, key::kBackspace, "X"}, "aX", 0},
        EditCase{"BackspaceInsideDeletesOne", {"abcd", key::kLeft, key::kLeft, key::kBackspace}, "acd", 0},
        EditCase{"BackspaceAtStartDeletesUnder", {"abc", key::kHome, key::kBackspace}, "bc", 0},
        EditCase{"BackspaceOnEmpty", {key::kBackspace, "1"}, "1", 0},
        EditCase{"Del", {"abc", key::kLeft, key::kLeft, key::kDel}, "ac", 0},
        EditCase{"DelAtEnd", {"abc", key::kDel}, "abc", 0},
        EditCase{"CtrlBracketIsLeft", {"abc", "\x1d", "X"}, "abX", 0},
        EditCase{"RightAtEndTypesBlank", {"ab", key::kRight, "c"}, "ab c", 0},
        EditCase{"RightInside", {"abc", key::kHome, key::kRight, "X"}, "aXc", 0},
        EditCase{"CtrlBackslashIsRight", {"abc", key::kHome, "\x1c", "X"}, "aXc", 0},
        EditCase{"WordLeft", {"one two", key::kCtrlLeft, "X"}, "one Xwo", 0},
        EditCase{"WordLeftOverPunctuation", {"ab, cd..", key::kCtrlLeft, key::kCtrlLeft, "X"}, "Xb, cd..", 0},
        EditCase{"CtrlBIsWordLeft", {"one two", "\x02", "X"}, "one Xwo", 0},
        EditCase{"WordRight", {"one two", key::kHome, key::kCtrlRight, "X"}, "one Xwo", 0},
        EditCase{"CtrlFIsWordRight", {"a-b", key::kHome, "\x06", "X"}, "a-X", 0},
        EditCase{"WordRightWithoutNextWordStays", {"one  ", key::kHome, key::kCtrlRight, "X"}, "Xne  ", 0},
        EditCase{"HomeAndEnd", {"abc", key::kHome, key::kEnd, "X"}, "abcX", 0},
        EditCase{"CtrlKAndCtrlN", {"abc", "\x0b", "X", "\x0e", "Y"}, "XbcY", 0},
        EditCase{"CtrlEnd", {"abcdef", key::kHome, key::kRight, key::kRight, key::kCtrlEnd}, "ab", 0},
        EditCase{"CtrlE", {"abcdef", key::kLeft, "\x05"}, "abcde", 0},
        EditCase{"EscClears", {"abc", key::kEsc, "d"}, "d", 0},
        EditCase{"CtrlUClears", {"abc", "\x15", "d"}, "d", 0},
        EditCase{
            "TabToNextEighth", {"a", key::kTab, "b", key::kTab, key::kTab}, "a       b               ", 0},
        EditCase{"LineFeedIgnored", {"a", key::kCtrlEnter, "b"}, "ab", 0},
        EditCase{"FunctionKeysIgnored", {"a", key::kF1, key::F(10), key::kF11, key::kF12, "b"}, "ab", 0},
        EditCase{"OtherKeysRing", {"a", key::kUp, key::kPgDn, key::kShiftTab, "\x01", "b"}, "ab", 4},
        EditCase{"GreyCursorKeys", {"abc", 0x4BE0, 0x4BE0, "X"}, "aXc", 0}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(LineEditor, EchoesFromTheCursorOverTheRowEndAndBlanksWhatIsDeleted) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::SetColor(14, 1);
  console::Locate(7, 74);
  // Seven of the ten characters fit in columns 74 to 80 and three go to row 8; the two backspaces
  // then take 0 and 9 away again.
  Script(m, {"1234567890", key::kBackspace, key::kBackspace, key::kEnter});
  EXPECT_EQ(console::LineEditor(), "12345678");
  EXPECT_EQ(m.RowText(7).substr(73), "1234567");
  EXPECT_EQ(m.RowText(8).substr(0, 3), "8  ");
  EXPECT_EQ(m.AttrAt(7, 74), 0x1E);
  EXPECT_EQ(m.AttrAt(8, 2), 0x1E);  // a deleted character leaves a blank in the echo colour
  EXPECT_EQ(m.AttrAt(8, 4), 0x07);  // never written
  // ENTER ends the line without moving to a new one: the cursor stays just behind the 8 in column
  // 1.
  EXPECT_EQ(console::State().CursorRow, 8);
  EXPECT_EQ(console::State().CursorCol, 2);
}

TEST(LineEditor, ALineEndingInColumnEightyLeavesTheCursorPastIt) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::Locate(5, 78);
  Script(m, {"abc", key::kEnter});
  console::LineEditor();
  EXPECT_EQ(console::State().CursorRow, 5);
  // Column 81 stands for a full row whose wrap has not happened yet; the cursor goes to the next
  // row only when something more is printed.
  EXPECT_EQ(console::State().CursorCol, 81);
}

TEST(LineEditor, ALineRunningPastRowTwentyFourScrollsTheScreen) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::ClearScreen();
  // Each row's letter in its first cell, so that what moved shows.
  for (int r = 1; r <= 25; ++r)
    m.Pc().PokeWord(pc::kColorVideo + static_cast<uint32_t>((r - 1) * 160),
                    static_cast<uint16_t>(('A' + r - 1) | 0x0700));
  // "> " takes columns 78 and 79 and the a takes column 80, so the b is the first character that
  // needs a row below 24 and causes the scroll.
  console::Locate(24, 78);
  console::PrintText("> ");
  Script(m, {"abcde", key::kEnter});
  EXPECT_EQ(console::LineEditor(), "abcde");
  // The start of the line has moved up with the rest of the screen, and typing goes on at the left
  // of the emptied row 24.
  EXPECT_EQ(m.RowText(23).substr(77), "> a");
  EXPECT_EQ(m.RowText(24).substr(0, 5), "bcde ");
  // Rows 1 to 24 moved up one (row 1 is gone); row 25 never scrolls.
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(m.CharAt(r, 1), 'A' + r) << "row " << r;
  // Y is the 25th letter, the one row 25 was given at the start.
  EXPECT_EQ(m.CharAt(25, 1), 'Y');
  EXPECT_EQ(console::State().CursorRow, 24);
  EXPECT_EQ(console::State().CursorCol, 5);
}

// The cursor shape at every presented frame, and whether the line editor showed one.
struct ShapeLog {
  std::vector<std::pair<int, int>> shapes;
  // The callback refers to this log and to the machine, so frames may be presented only while both
  // exist.
  void Attach(pc::HeadlessMachine& m) {
    m.OnPresent([this, &m] {
      // The BIOS keeps the cursor's start line in the high byte and its end line in the low byte.
      const uint16_t shape = m.Pc().PeekWord(pc::kBiosData + pc::bda::kCursorShape);
      const std::pair<int, int> s{shape >> 8, shape & 0xFF};
      // Only changes are kept, since one wait may present many frames with the same shape.
      if (shapes.empty() || shapes.back() != s) shapes.push_back(s);
    });
  }
};

TEST(LineEditor, ShowsTheCursorOnlyWhileWaitingUnderlineOrInsertShape) {
  for (const bool mono : {false, true}) {
    pc::HeadlessOptions o;
    o.monochrome = mono;
    pc::HeadlessMachine m(o);
    pc::MachineScope scope(m.Pc());
    if (mono) m.Pc().Poke(pc::kBiosData + pc::bda::kVideoMode, 7);
    console::ClearScreen();
    ShapeLog log;
    log.Attach(m);
    Script(m, {"1", key::kIns, "2", key::kIns, key::kEnter});
    console::LineEditor();
    const int end = mono ? 12 : 7;
    const std::vector<std::pair<int, int>> expected{{end, end}, {4, end}, {end, end}};
    EXPECT_EQ(log.shapes, expected) << (mono ? "mode 7" : "colour");
    // Bit 0x20 in the start line hides the cursor, so 0x27 is the hidden state that the editor
    // leaves behind in both modes.
    EXPECT_EQ(m.Pc().PeekWord(pc::kBiosData + pc::bda::kCursorShape) >> 8, 0x27);
  }
}

TEST(LineEditor, KeepsAtMost255CharactersAndRefusesAWholeGroupPastThem) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::ClearScreen();
  // The step copies the characters, so the temporary string may go away once the script is queued.
  uint64_t at = Script(m, {std::string(250, '7').c_str()});
  // Ten characters typed at once: one group, which would pass the limit.
  m.TypeText("0123456789", at);
  // The group of ten would have made 260 and was refused with one bell. These five then bring the
  // line to exactly 255, and the "6" rings the second bell.
  at = Script(m, {"12345", "6", key::kEnter}, at + kSpacing);
  const console::Text line = console::LineEditor();
  EXPECT_EQ(line, std::string(250, '7') + "12345");
  EXPECT_EQ(m.Bells(), 2);
}

struct FieldCase {
  const char* name;
  std::vector<Step> keys;
  const char* line;
  int bells;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class LineEditorField : public testing::TestWithParam<FieldCase> {};

// A field of five cells, columns 74 to 78, with a frame cell after it that must stay.
TEST_P(LineEditorField, NoCharacterGoesPastIt) {
  const FieldCase& c = GetParam();
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::ClearScreen();
  // Cells are two bytes and count from 0, so row 7, column 79 is (6 * 80 + 78) * 2. The low byte
  // 0xBA is the character checked below.
  m.Pc().PokeWord(0xB8000 + (6 * 80 + 78) * 2, 0x1BBA);  // the frame, row 7 column 79
  console::Locate(7, 74);
  std::vector<Step> keys = c.keys;
  keys.push_back(key::kEnter);
  Script(m, keys);
  EXPECT_EQ(console::LineEditor(5), c.line);
  EXPECT_EQ(m.Bells(), c.bells);
  EXPECT_EQ(m.CharAt(7, 79), 0xBA);
  // An empty row 8 shows that text too long for the field does not wrap either.
  EXPECT_EQ(m.RowText(8), std::string(80, ' '));
}

// Whatever would lengthen a full field is refused: a typed character, an insert, or the blank that
// Right types at the end. Overtyping inside it is fine. A TAB after "1" needs seven blanks and is
// refused whole, not cut to the four that fit. In the last row the 6 rings, the backspace frees
// one cell for the a, and the b rings again.
INSTANTIATE_TEST_SUITE_P(
    Table, LineEditorField,
    testing::Values(FieldCase{"TypedOneByOne", {"1234567"}, "12345", 2},
                    FieldCase{"OvertypeInAFullField", {"12345", key::kHome, "9"}, "92345", 0},
                    FieldCase{"InsertInAFullField", {"12345", key::kHome, key::kIns, "9"}, "12345", 1},
                    FieldCase{"RightAtTheEndOfAFullField", {"12345", key::kRight}, "12345", 1},
                    FieldCase{"TabPastTheField", {"1", key::kTab}, "1", 1},
                    FieldCase{"RoomAgainAfterBackspace", {"123456", key::kBackspace, "ab"}, "1234a", 2}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(LineEditor, AGroupTypedTogetherThatOverrunsTheFieldIsRefusedWhole) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::ClearScreen();
  console::Locate(7, 74);
  m.TypeText("12", kSpacing);
  // With "12" in place three cells are left. None of the four digits is taken, which is why the
  // line later continues with the 3 of the next group.
  m.TypeText("3456", 2 * kSpacing);  // a paste: one group, one more than the room left
  m.TypeText("345", 3 * kSpacing);   // exactly the room left
  m.TypeKey(key::kEnter, 4 * kSpacing);
  EXPECT_EQ(console::LineEditor(5), "12345");
  EXPECT_EQ(m.Bells(), 1);
}

// Runs of keys a face typed as one (pastes), each held until the buffer has room, however long.
struct RunCase {
  const char* name;
  std::vector<std::pair<std::string, uint32_t>> typed;  // characters and their run (0: none)
  std::string line;                                     // after ENTER
  int bells;
};

class LineEditorRuns : public testing::TestWithParam<RunCase> {};

TEST_P(LineEditorRuns, ARunIsOneGroupHoweverLong) {
  const RunCase& c = GetParam();
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::ClearScreen();
  console::Locate(7, 74);
  // The keys are put in directly with their run number and no clock time, so here the run alone
  // can mark what belongs together, not the spacing.
  for (const auto& [text, run] : c.typed)
    for (const char ch : text)
      m.Pc().Type(pc::KeyEvent{pc::KeyEvent::Kind::Key, pc::KeyWordForChar(static_cast<uint8_t>(ch)), run});
  m.Pc().Type(pc::KeyEvent{pc::KeyEvent::Kind::Key, key::kEnter});
  EXPECT_EQ(console::LineEditor(5), c.line);
  EXPECT_EQ(m.Bells(), c.bells);
}

// Neighbouring characters with the same run number stand or fall together, with one bell for the
// whole run. After "12" the date does not fit and "12" remains. In the last row no run is given:
// the first fifteen digits are refused as one group with one bell, and the final 2 begins another
// group, which fits.
INSTANTIATE_TEST_SUITE_P(Table, LineEditorRuns,
                         testing::Values(
                             // Longer than the keyboard buffer: refused whole, not its last piece taken.
                             RunCase{"SixteenDigits", {{"1000000000000002", 1}}, "", 1},
                             RunCase{"TwentyLetters", {{"abcdefghijklmnopqrst", 1}}, "", 1},
                             RunCase{"ADateAfterTwoDigits", {{"12", 0}, {"February 14, 1990", 2}}, "12", 1},
                             // Each run on its own: one that fits after one refused.
                             RunCase{"TwoRuns", {{"123456", 1}, {"987", 2}}, "987", 1},
                             RunCase{"ARunThatFits", {{"12", 1}, {"345", 2}}, "12345", 0},
                             // Keys typed in none stay groups of at most sixteen, as they were.
                             RunCase{"TypedAheadWithoutARun", {{"1000000000000002", 0}}, "2", 1}),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(LineEditor, RedirectedInputPastTheFieldIsDroppedWithTheBell) {
  pc::HeadlessOptions o;
  o.stdinRedirected = true;
  pc::HeadlessMachine m(o);
  pc::MachineScope scope(m.Pc());
  console::Locate(7, 74);
  m.FeedStdin("99999999\n1\n");
  EXPECT_EQ(console::LineEditor(5), "99999");
  // Redirected characters are judged one at a time, unlike a pasted group: five nines are kept and
  // the other three ring once each.
  EXPECT_EQ(m.Bells(), 3);
  EXPECT_EQ(m.Chars(7, 74, 7), "99999  ");
  EXPECT_EQ(console::LineEditor(5), "1");  // the rest of the line went with it
}

TEST(LineEditor, TakesCharactersWaitingTogetherAsOneEcho) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::ClearScreen();
  int frames = 0;
  m.OnPresent([&] { ++frames; });
  // With no spacing given the eight digits arrive at the same clock, so they are already waiting
  // together when the editor wakes.
  m.TypeText("12345678", kSpacing);
  m.TypeKey(key::kEnter, 2 * kSpacing);
  EXPECT_EQ(console::LineEditor(), "12345678");
  // Waiting for the first keys, then for ENTER: the eight characters needed no wait of their own.
  EXPECT_LE(frames, 3);
}

TEST(LineEditor, CtrlTTogglesTheKeyLabelLine) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::ClearScreen();
  Script(m, {"\x14", key::kEnter});
  console::LineEditor();
  EXPECT_TRUE(console::State().KeyLineOn);
  EXPECT_EQ(m.RowText(25),
            "1       2       3       4       5       6       7       8       9       10      ");
  // The first call has moved the clock past the default start, so the second script is timed from
  // the present clock. The label line is console state that lasts between calls, which lets the
  // same key switch it off.
  Script(m, {"\x14", key::kEnter}, m.Pc().Clock() + kSpacing);
  console::LineEditor();
  EXPECT_FALSE(console::State().KeyLineOn);
  EXPECT_EQ(m.RowText(25), std::string(80, ' '));
}

TEST(LineEditor, CtrlCAndAPendingCtrlBreakEndTheRunWithTheBreakReport) {
  for (const bool ctrlC : {true, false}) {
    pc::HeadlessOptions o;
    // Redirecting the output lets the test read the break report as plain text.
    o.stdoutRedirected = true;
    pc::HeadlessMachine m(o);
    pc::MachineScope scope(m.Pc());
    // There is no ENTER in this script, so the break, which comes well after both digits, is the
    // one thing that can end the call.
    Script(m, {"12"});
    if (ctrlC) {
      m.TypeKey(0x2E03, 10 * kSpacing);
    } else {
      m.PressCtrlBreak(10 * kSpacing);
    }
    bool returned = false;
    const int code = console::RunProgram([&] {
      console::LineEditor();
      // Reached only if the editor returns normally; a break must leave it without coming back
      // here, and the program still ends with code 0.
      returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(m.Stdout(), "*Break*");
  }
}

TEST(LineEditor, ReadsRedirectedInputLinesEndingInCrLfOrCrLf) {
  pc::HeadlessOptions o;
  o.stdinRedirected = true;
  pc::HeadlessMachine m(o);
  pc::MachineScope scope(m.Pc());
  // CR LF counts as one line end, but LF CR counts as two: the LF ends "-3" and the CR ends an
  // empty line.
  m.FeedStdin("12\r\n-3\n\r");
  m.FeedStdin("7", 5 * pc::kTickClocks);  // arrives later: the read waits for it
  EXPECT_EQ(console::LineEditor(), "12");
  EXPECT_EQ(console::LineEditor(), "-3");
  EXPECT_EQ(console::LineEditor(), "");
  EXPECT_EQ(console::LineEditor(), "7");  // a last line without its line end
  // The clock shows that the editor waited for the late "7" and did not take the pause for the end
  // of the input.
  EXPECT_GE(m.Pc().Clock(), 5 * pc::kTickClocks);
  try {
    console::LineEditor();
    FAIL() << "read past the end";
  } catch (const pc::RunError& e) {
    EXPECT_EQ(e.Number, pc::error::kInputPastEndOfFile);
  }
}

TEST(LineEditor, AnLfThatStartsTheInputIsALineOfItsOwn) {
  pc::HeadlessOptions o;
  o.stdinRedirected = true;
  pc::HeadlessMachine m(o);
  pc::MachineScope scope(m.Pc());
  m.FeedStdin("\n5\r\n");
  EXPECT_EQ(console::LineEditor(), "");  // no CR came before it
  EXPECT_EQ(console::LineEditor(), "5");
}

TEST(LineEditor, WordsAreLettersAndDigits) {
  // "ab " and one more character, then Ctrl+Left and Q: a word character is a word of its own
  // and Q lands on it; any other character is passed over to "ab".
  for (char c : std::string("AZaz09@[`{/:")) {
    SCOPED_TRACE(c);
    pc::HeadlessMachine m;
    pc::MachineScope scope(m.Pc());
    // The cast is needed because isalnum is undefined for negative values other than EOF.
    const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
    Script(m, {"ab ", std::string(1, c).c_str(), key::kCtrlLeft, "Q", key::kEnter});
    EXPECT_EQ(console::LineEditor(), word ? std::string("ab Q") : std::string("Qb ") + c);
  }
}

TEST(LineEditor, KeyLoopSeesEveryLineEndOfRedirectedInputOnceAsEnter) {
  pc::HeadlessOptions o;
  o.stdinRedirected = true;
  pc::HeadlessMachine m(o);
  pc::MachineScope scope(m.Pc());
  m.FeedStdin("1\r\n\n\r\nx\x1b");
  EXPECT_EQ(console::LineEditor(), "1");
  std::vector<console::Text> keys;
  // The LF that follows the "1" and its CR belongs to the line already read and must not show up
  // as another ENTER. After it a lone LF and a CR LF give one "\r" each, then come x and ESC, so
  // four polls use up the input.
  for (int i = 0; i < 4; ++i) keys.push_back(console::PollKeyOrLineEnd());
  EXPECT_EQ(keys, (std::vector<console::Text>{"\r", "\r", "x", "\x1b"}));
}

}  // namespace
