/*
 * Drives the two number prompts on a headless machine and checks what they return and what they
 * leave on the screen. Keys or redirected input are queued first, because the prompt call blocks
 * until it has an answer. The form that stores into a variable repeats the question until an
 * answer is usable, while the field form returns once with either a number or a reason. The case
 * tables feed parameterised tests, and the single tests below them cover the field width, a
 * wrapping prompt and the end of input.
 */
#include "console/input_number.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "console/console.h"
#include "pc/headless.h"
#include "pc/keys.h"
#include "pc/run_error.h"

namespace {

struct NumberCase {
  const char* typed;
  int16_t value;
};

class InputNumberAccepts : public testing::TestWithParam<NumberCase> {};

TEST_P(InputNumberAccepts, StoresTheValue) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  // The first key comes at clock 1000 and the others 1000 apart; the carriage return ends the
  // answer, without which the prompt would go on waiting.
  m.TypeText(std::string(GetParam().typed) + "\r", 1000, 1000);
  // No row of the table expects 99, so a call that returned without storing would be noticed.
  int16_t value = 99;
  console::InputNumber("n", value);
  EXPECT_EQ(value, GetParam().value);
  EXPECT_EQ(console::State().CursorRow, 2);  // one line, then the new line
  EXPECT_EQ(console::State().CursorCol, 1);
}

// A test name for typed text: letters and digits as they are, every other character by name.
std::string TypedName(const char* typed) {
  // Test names may hold only letters, digits and underscores, so the signs the tables use are
  // spelled out: "-32768.5" would become "Minus32768Point5". A new row with another sign needs an
  // entry here.
  static const std::pair<char, const char*> kNames[] = {{' ', "Blank"}, {'-', "Minus"}, {'.', "Point"},
                                                        {',', "Comma"}, {'&', "Amp"},   {'%', "Percent"},
                                                        {'#', "Hash"}};
  std::string name;
  for (const char* p = typed; *p; ++p) {
    std::string part(1, *p);
    for (const auto& [c, word] : kNames)
      if (*p == c) part = word;
    name += part;
  }
  // An empty name is not allowed either, and names must differ within a suite: "" gives "Empty"
  // while three blanks give "BlankBlankBlank".
  return name.empty() ? "Empty" : name;
}

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << '"' << c.typed << "\" -> " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputNumberAccepts,
    testing::Values(NumberCase{"12", 12}, NumberCase{"  -7 ", -7}, NumberCase{"", 0}, NumberCase{"   ", 0},
                    NumberCase{"2.5", 2}, NumberCase{"3.5", 4}, NumberCase{"-2.5", -2},
                    NumberCase{"1e3", 1000}, NumberCase{"1.5D1", 15}, NumberCase{"&H10", 16},
                    NumberCase{"&hffff", -1}, NumberCase{"&17", 15}, NumberCase{"1 2", 12},
                    NumberCase{"- 1 2 . 5", -12}, NumberCase{"32767", 32767}, NumberCase{"-32768", -32768},
                    NumberCase{"32767.4", 32767}, NumberCase{"12%", 12}, NumberCase{"12# ", 12},
                    NumberCase{"-", 0}),
    [](const testing::TestParamInfo<NumberCase>& info) { return TypedName(info.param.typed); });

struct RedoCase {
  const char* typed;
  const char* message;  // the error named before "Redo from start", or empty
};

class InputNumberRedoes : public testing::TestWithParam<RedoCase> {};

// Prompt on row 7: the typed row, one row left alone, the message rows, then the prompt again from
// column 1.
TEST_P(InputNumberRedoes, ReportsTwoRowsBelowAndAsksAgainFromColumnOne) {
  const RedoCase& c = GetParam();
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::SetColor(14, 1);
  const std::string marks(80, 'x');
  // Row 8 is filled with 'x' (0x78) straight in video memory, two bytes a cell, so that a write or
  // a clear on the row that must be left alone shows up.
  for (int col = 1; col <= 80; ++col) m.Pc().PokeWord(0xB8000 + (7 * 80 + col - 1) * 2, 0x4F78);
  console::Locate(7, 50);
  // The refused answer is followed by a good one, so that the call can return.
  m.TypeText(std::string(c.typed) + "\r5\r", 1000, 1000);
  int16_t value = 99;
  console::InputNumber(" Enter a month number ", value);
  EXPECT_EQ(value, 5);
  // Column 50 is index 49, and the prompt with its "? " is 24 characters. The longest typed text
  // here has seven, which ends exactly in column 80.
  EXPECT_EQ(m.RowText(7).substr(49, 24 + std::string(c.typed).size()),
            std::string(" Enter a month number ? ") + c.typed);
  EXPECT_EQ(m.RowText(8), marks);
  int row = 9;
  // A named error takes a row of its own and pushes the rest down: with "Overflow" the redo text
  // is on row 10 and the second prompt on row 11, otherwise on rows 9 and 10.
  if (*c.message) {
    EXPECT_EQ(m.RowText(row++).substr(0, std::string(c.message).size() + 1), std::string(c.message) + " ");
  }
  EXPECT_EQ(m.RowText(row).substr(0, 16), "Redo from start ");
  // Background 1 times 16 plus foreground 14 is 0x1E, so the message keeps the colour set before
  // the prompt.
  EXPECT_EQ(m.AttrAt(row, 1), 0x1E);
  EXPECT_EQ(m.RowText(row + 1).substr(0, 25), " Enter a month number ? 5");
  EXPECT_EQ(console::State().CursorRow, row + 2);
}

void PrintTo(const RedoCase& c, std::ostream* os) {
  *os << '"' << c.typed << "\" -> \"" << c.message << '"';
}

// Without a suffix a value out of range is an overflow, and 32767.5 is one because it rounds to
// 32768. With "%" the same kind of value is a type mismatch, as is a fraction. Text left over
// after the number, such as the second "%" of "12%%", is refused with no error named.
INSTANTIATE_TEST_SUITE_P(Table, InputNumberRedoes,
                         testing::Values(RedoCase{"40000", "Overflow"}, RedoCase{"32767.5", "Overflow"},
                                         RedoCase{"-32769", "Overflow"}, RedoCase{"1e400", "Overflow"},
                                         RedoCase{"40000%", "Type mismatch"},
                                         RedoCase{"1.5%", "Type mismatch"}, RedoCase{"12a", ""},
                                         RedoCase{"1,2", ""}, RedoCase{"abc", ""}, RedoCase{"&HG", ""},
                                         RedoCase{"12%%", ""}, RedoCase{"1 2 3x", ""}),
                         [](const testing::TestParamInfo<RedoCase>& info) {
                           return TypedName(info.param.typed);
                         });

struct FieldAnswerCase {
  const char* name;
  const char* typed;
  int16_t value;
  // Zero means the number was accepted; otherwise a run error number, or 0x8000 when the text as a
  // whole is not one number. The value is 0 in the refused rows.
  uint16_t refusal;
};

void PrintTo(const FieldAnswerCase& c, std::ostream* os) {
  *os << '"' << c.typed << '"';
}

class InputNumberInFieldAnswers : public testing::TestWithParam<FieldAnswerCase> {};

// The caller gets the number or the reason, and nothing is printed beyond the typed line.
TEST_P(InputNumberInFieldAnswers, GivesTheNumberOrTheReasonAndPrintsNothingElse) {
  const FieldAnswerCase& c = GetParam();
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::ClearScreen();
  console::Locate(7, 50);
  m.TypeText(std::string(c.typed) + "\r", 1000, 1000);
  // 78 is the last column of the field. The prompt fills columns 50 to 73, which leaves the five
  // cells 74 to 78 for typing.
  const console::NumberAnswer answer = console::InputNumberInField(" Enter a month number ", 78);
  EXPECT_EQ(answer.refusal, c.refusal);
  EXPECT_EQ(answer.value, c.value);
  const std::string typed = c.typed;
  // Columns 74 to 80 are seven cells, so typed texts in this table must not be longer than seven
  // or the subtraction would wrap around.
  EXPECT_EQ(m.RowText(7).substr(49), " Enter a month number ? " + typed + std::string(7 - typed.size(), ' '));
  for (int row = 8; row <= 25; ++row) EXPECT_EQ(m.RowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(console::State().CursorRow, 8);  // the answer's new line
  EXPECT_EQ(console::State().CursorCol, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, InputNumberInFieldAnswers,
                         testing::Values(FieldAnswerCase{"Number", "12", 12, 0},
                                         FieldAnswerCase{"Empty", "", 0, 0},
                                         FieldAnswerCase{"Rounded", "2.5", 2, 0},
                                         FieldAnswerCase{"Overflow", "99999", 0, pc::error::kOverflow},
                                         FieldAnswerCase{"TypeMismatch", "1.5%", 0, pc::error::kTypeMismatch},
                                         FieldAnswerCase{"Letters", "abc", 0, 0x8000},
                                         FieldAnswerCase{"TwoNumbers", "1,2", 0, 0x8000}),
                         [](const testing::TestParamInfo<FieldAnswerCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(InputNumber, TheFieldRunsFromAfterThePromptToTheLastColumn) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::Locate(9, 50);
  m.TypeText("1234567\r", 1000, 1000);
  const console::NumberAnswer answer = console::InputNumberInField(" Enter Year (4 digit) ", 78);
  // Five of the seven digits fit in columns 74 to 78; the 6 and the 7 are refused with one bell
  // each.
  EXPECT_EQ(answer.value, 12345);
  EXPECT_EQ(m.Bells(), 2);
  EXPECT_EQ(m.RowText(9).substr(73), "12345  ");
}

TEST(InputNumber, ALongPromptIsPrintedWhereTheCursorStands) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  console::Locate(3, 70);
  m.TypeText("4\r", 1000);
  int16_t value = 0;
  console::InputNumber("0123456789ABCDE", value);
  // Eleven characters fit from column 70 to 80 and the rest runs on in row 4: the prompt is
  // neither cut nor moved to a fresh row.
  EXPECT_EQ(m.RowText(3).substr(69), "0123456789A");
  EXPECT_EQ(m.RowText(4).substr(0, 8), "BCDE? 4 ");
  EXPECT_EQ(value, 4);
}

TEST(InputNumber, RedirectedInputThatHasEndedIsAnError) {
  pc::HeadlessOptions o;
  o.stdinRedirected = true;
  pc::HeadlessMachine m(o);
  pc::MachineScope scope(m.Pc());
  // "x" is refused and "8" answers the repeated question, which uses up the input before the
  // second call.
  m.FeedStdin("x\n8\n");
  int16_t value = 0;
  console::InputNumber("?", value);
  EXPECT_EQ(value, 8);
  try {
    console::InputNumber("?", value);
    FAIL() << "read past the end";
  } catch (const pc::RunError& e) {
    EXPECT_EQ(e.Number, pc::error::kInputPastEndOfFile);
    // The error carries the place that called the prompt, here this test, not a place inside the
    // console code.
    EXPECT_NE(std::string(e.Where.file_name()).find("test_input_number"), std::string::npos);
  }
}

}  // namespace
