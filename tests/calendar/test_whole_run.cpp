#include <gtest/gtest.h>

#include <string>

#include "calendar/cascade.h"
#include "calendar/program.h"
#include "calendar/query_loop.h"
#include "calendar/startup.h"
#include "console/console.h"
#include "console/error_report.h"
#include "pc/headless.h"
#include "pc/keys.h"
#include "windows/credits.h"
#include "windows/window_table.h"

namespace {

using pc::kTickClocks;
namespace key = pc::key;

constexpr uint64_t kSecond = pc::kPitHz;
// Well after the start-up pause, when answers typed ahead simply wait in the keyboard buffer.
constexpr uint64_t kFirstAnswers = 2 * kSecond;

struct Frame {
  uint64_t clock = 0;
  std::string text, attrs;
  int windows = 0;
  uint32_t ticks = 0;
};

uint32_t TickCount(const pc::HeadlessMachine& m) {
  return m.Pc().PeekWord(pc::kBiosData + pc::bda::kTickCount) |
         static_cast<uint32_t>(m.Pc().PeekWord(pc::kBiosData + pc::bda::kTickCount + 2)) << 16;
}

// Keeps the last frame presented before each of the given moments, and the first one showing a
// window at all.
struct Recorder {
  explicit Recorder(pc::HeadlessMachine& m, std::vector<uint64_t> moments)
      : moments(std::move(moments)), before(this->moments.size()) {
    m.OnPresent([this, &m] {
      Frame f{m.Pc().Clock(), m.ScreenText(), m.AttrText(), windows::Shared().WindowCount, TickCount(m)};
      if (!firstWindow.windows && f.windows) firstWindow = f;
      if (firstCredits.text.empty() && f.text.find(windows::kCopyrightNotice) != std::string::npos)
        firstCredits = f;
      for (size_t i = 0; i < this->moments.size(); ++i)
        if (f.clock < this->moments[i]) before[i] = f;
      last = f;
    });
  }
  std::vector<uint64_t> moments;
  std::vector<Frame> before;
  Frame firstWindow, firstCredits, last;
};

std::string Row(const Frame& f, int row) {
  size_t at = 0;
  for (int r = 1; r < row; ++r) at = f.text.find('\n', at) + 1;
  return f.text.substr(at, f.text.find('\n', at) - at);
}

// The glyphs of columns first..last (1-based) of a row text.
std::string Cols(const std::string& rowText, int first, int last) {
  std::string out;
  // Rows are UTF-8: walk them glyph by glyph.
  int col = 0;
  for (size_t i = 0; i < rowText.size();) {
    size_t len = 1;
    const auto c = static_cast<unsigned char>(rowText[i]);
    if (c >= 0xF0)
      len = 4;
    else if (c >= 0xE0)
      len = 3;
    else if (c >= 0xC0)
      len = 2;
    ++col;
    if (col >= first && col <= last) out += rowText.substr(i, len);
    i += len;
  }
  return out;
}

int Attr(const Frame& f, int row, int col) {
  const size_t at = static_cast<size_t>((row - 1) * 161 + (col - 1) * 2);
  return std::stoi(f.attrs.substr(at, 2), nullptr, 16);
}

// Inside the large month window (its shadow has a blink bit of its own).
bool AnyBlinks(const Frame& f) {
  for (int r = 13; r <= 23; ++r)
    for (int c = 40; c <= 77; ++c)
      if (Attr(f, r, c) & 0x80) return true;
  return false;
}

TEST(WholeRun, TwoQueriesThenTheCreditBoxAndExitCodeZero) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  const uint64_t enter = 40 * kSecond, esc = 80 * kSecond;
  m.TypeText("1\r14\r1990\r", kFirstAnswers);
  m.TypeKey(key::kUp, enter - kSecond);  // any other key is taken and ignored
  m.TypeKey(key::kEnter, enter);
  m.TypeText("2\r29\r0\r", enter + kSecond);
  m.TypeKey(key::kEsc, esc);
  Recorder rec(m, {enter, esc});

  EXPECT_EQ(console::RunProgram(calendar::MainProgram), 0);

  // The one-second pause on the bare background: nothing else is shown before its 18th tick.
  EXPECT_EQ(rec.firstWindow.clock, 18 * kTickClocks);

  const Frame& jan = rec.before[0];
  EXPECT_EQ(jan.windows, 15);
  EXPECT_EQ(Cols(Row(jan, 7), 50, 74), " Enter a month number ? 1");
  EXPECT_EQ(Cols(Row(jan, 8), 50, 75), " Enter a day number   ? 14");
  EXPECT_EQ(Cols(Row(jan, 9), 50, 77), " Enter Year (4 digit) ? 1990");
  EXPECT_EQ(Cols(Row(jan, 13), 51, 66), "[ January 1990 ]");
  EXPECT_EQ(Cols(Row(jan, 19), 42, 44), " 14");
  for (int c = 42; c <= 44; ++c) EXPECT_EQ(Attr(jan, 19, c), 0x9E);
  EXPECT_EQ(Attr(jan, 19, 45), 0x1E);
  EXPECT_EQ(Cols(Row(jan, 23), 40, 77), std::string(calendar::kKeyPrompt));
  for (int c = 40; c <= 77; ++c) EXPECT_EQ(Attr(jan, 23, c), 0x1E);

  // The second pass starts on a fresh prompt window; a year of 0 is 1990 and February has no 29th.
  const Frame& feb = rec.before[1];
  EXPECT_EQ(feb.windows, 15);
  EXPECT_EQ(Cols(Row(feb, 7), 50, 79), " Enter a month number ? 2    ║");
  EXPECT_NE(Row(feb, 13).find("[ February 1990 ]"), std::string::npos);
  EXPECT_FALSE(AnyBlinks(feb));
  EXPECT_TRUE(AnyBlinks(jan));

  // The end: the credit box alone on blue, for 55 ticks.
  const Frame& end = rec.last;
  EXPECT_EQ(end.windows, 1);
  EXPECT_NE(Row(end, 9).find("This program was created in part with"), std::string::npos);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (r >= 8 && r <= 16 && c >= 18 && c <= 61) continue;  // the box and its shadow
      ASSERT_EQ(Cols(Row(end, r), c, c), " ") << r << "," << c;
      ASSERT_EQ(Attr(end, r, c), 0x1E) << r << "," << c;
    }
  }
  // The pause begins as soon as the box is filled in.
  EXPECT_EQ(TickCount(m) - rec.firstCredits.ticks, 55u);
  EXPECT_FALSE(console::State().BreakPending);
}

// The screen of the opening cascade, by itself.
struct Screen {
  std::string text, attrs;
  bool operator==(const Screen&) const = default;
};
Screen Capture(const pc::HeadlessMachine& m) {
  return {m.ScreenText(), m.AttrText()};
}

TEST(QueryPass, EnterGivesBackExactlyTheScreenOfTheCascade) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  calendar::OpeningScreen(calendar::StartupScreen());
  const Screen cascade = Capture(m);
  m.TypeText("3\r0\r01990\r", m.Pc().Clock() + kSecond);
  m.TypeKey(key::kEnter, m.Pc().Clock() + 30 * kSecond);
  EXPECT_TRUE(calendar::QueryPass());
  EXPECT_EQ(windows::Shared().WindowCount, 13);
  EXPECT_EQ(Capture(m), cascade);
}

TEST(QueryPass, EscLeavesBothWindowsOpen) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  calendar::OpeningScreen(calendar::StartupScreen());
  m.TypeText("12\r31\r32767\r\x1b", m.Pc().Clock() + kSecond);
  EXPECT_FALSE(calendar::QueryPass());
  EXPECT_EQ(windows::Shared().WindowCount, 15);
  EXPECT_NE(m.RowText(13).find("[ December 32767 ]"), std::string::npos);
}

struct RefusedCase {
  const char* name;
  const char* answers;  // a refused answer first, then accepted ones
  int refusedRow;
  const char* hint;
  const char* title;
};

class QueryPassRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(QueryPassRefuses, RingsNamesTheRangeAndAsksAgainInPlace) {
  const RefusedCase& c = GetParam();
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  calendar::OpeningScreen(calendar::StartupScreen());
  const uint64_t start = m.Pc().Clock() + kSecond, rest = start + 20 * kSecond;
  const std::string answers = c.answers;
  const size_t split = answers.find('|');
  m.TypeText(answers.substr(0, split), start);
  Recorder rec(m, {rest});
  m.TypeText(answers.substr(split + 1), rest);
  m.TypeKey(key::kEsc, rest + 20 * kSecond);
  const int bellsBefore = m.Bells();

  EXPECT_FALSE(calendar::QueryPass());

  // Waiting for the answer again: the bell rang, the old one is gone and the hint is on the frame.
  const Frame& waiting = rec.before[0];
  EXPECT_EQ(m.Bells() - bellsBefore, 1);
  const std::string prompt = Cols(Row(waiting, c.refusedRow), 50, 79);
  EXPECT_EQ(Cols(prompt, 1, 24), c.refusedRow == 7 ? " Enter a month number ? " : " Enter Year (4 digit) ? ");
  EXPECT_EQ(Cols(prompt, 25, 30), "     ║");
  EXPECT_NE(Row(waiting, 10).find(c.hint), std::string::npos);
  EXPECT_EQ(waiting.windows, 14);
  // Then the month window of the accepted answers.
  EXPECT_NE(m.RowText(13).find(c.title), std::string::npos);
  EXPECT_EQ(windows::Shared().WindowCount, 15);
}

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, QueryPassRefuses,
    testing::Values(RefusedCase{"EmptyMonth", "\r|4\r1\r2000\r", 7, " Month 1 to 12 ", "[ April 2000 ]"},
                    RefusedCase{"Month13", "13\r|12\r1\r2000\r", 7, " Month 1 to 12 ", "[ December 2000 ]"},
                    RefusedCase{"NegativeMonth", "-1\r|1\r1\r1\r", 7, " Month 1 to 12 ", "[ January 1 ]"},
                    RefusedCase{"NegativeYear", "6\r9\r-5\r|\r", 9, " Year 1 to 32767 ", "[ June 1990 ]"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// The prompt window: rows 6 to 10, columns 49 to 79; its answer fields are columns 74 to 78.
bool InPromptWindow(int row, int col) {
  return row >= 6 && row <= 10 && col >= 49 && col <= 79;
}

// The glyphs of row 10, columns 49 to 79, with `hint` (centred, give or take a cell) replaced by
// the frame line it covers.
std::string FrameWithout(const Frame& f, const std::string& hint) {
  std::string frame = Cols(Row(f, 10), 49, 79);
  const size_t at = frame.find(hint);
  if (at == std::string::npos) return frame;
  std::string line;
  for (size_t i = 0; i < hint.size(); ++i) line += "═";
  return frame.replace(at, hint.size(), line);
}

struct WrongAnswer {
  const char* typed;
  const char* hint;
};

TEST(QueryPass, WrongAnswersAreRefusedInsideThePromptWindowAndTheFrameIsCleanAfterwards) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  calendar::OpeningScreen(calendar::StartupScreen());
  const WrongAnswer wrong[] = {
      {"abc", " Redo from start "}, {"40000", " Overflow "},   {"1.5%", " Type mismatch "},
      {"0", " Month 1 to 12 "},     {"13", " Month 1 to 12 "}, {"12a", " Redo from start "},
      {"1,2", " Redo from start "}, {"99999", " Overflow "},   {"4e4%", " Type mismatch "},
      {"", " Month 1 to 12 "},
  };
  // One answer every 10 seconds; the frame before each shows what the one before it left.
  const uint64_t first = m.Pc().Clock() + kSecond, gap = 10 * kSecond;
  std::vector<uint64_t> moments;
  for (size_t i = 0; i <= std::size(wrong); ++i) moments.push_back(first + i * gap);
  moments.push_back(first + (std::size(wrong) + 5) * gap);
  for (size_t i = 0; i < std::size(wrong); ++i)
    m.TypeText(std::string(wrong[i].typed) + "\r", moments[i], 500);
  m.TypeText("3\r", moments[std::size(wrong)], 500);
  m.TypeText("0\r1990\r", moments[std::size(wrong)] + kSecond, 500);
  m.TypeKey(key::kEsc, moments.back());
  Recorder rec(m, moments);
  const int bellsBefore = m.Bells();

  EXPECT_FALSE(calendar::QueryPass());

  const Frame& asked = rec.before[0];
  ASSERT_EQ(asked.windows, 14);
  EXPECT_EQ(Cols(Row(asked, 7), 50, 79), " Enter a month number ?      ║");
  for (size_t i = 0; i < std::size(wrong); ++i) {
    SCOPED_TRACE(wrong[i].typed);
    const Frame& refused = rec.before[i + 1];
    // Not a cell outside the prompt window changed: the console never wrote or scrolled there.
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        if (InPromptWindow(r, c)) continue;
        ASSERT_EQ(Cols(Row(refused, r), c, c), Cols(Row(asked, r), c, c)) << r << "," << c;
        ASSERT_EQ(Attr(refused, r, c), Attr(asked, r, c)) << r << "," << c;
      }
    }
    // Asked again in place, the answer wiped, the reason alone on the frame.
    EXPECT_EQ(Cols(Row(refused, 7), 50, 79), " Enter a month number ?      ║");
    EXPECT_NE(Row(refused, 10).find(wrong[i].hint), std::string::npos);
    EXPECT_EQ(FrameWithout(refused, wrong[i].hint), Cols(Row(asked, 10), 49, 79));
    EXPECT_EQ(Row(refused, 8), Row(asked, 8));
    EXPECT_EQ(Row(refused, 9), Row(asked, 9));
  }
  EXPECT_EQ(m.Bells() - bellsBefore, static_cast<int>(std::size(wrong)));

  // March 1990 with a clean frame, and the answers as the month window took them.
  const Frame& shown = rec.before.back();
  EXPECT_NE(Row(shown, 13).find("[ March 1990 ]"), std::string::npos);
  EXPECT_EQ(Cols(Row(shown, 7), 50, 79), " Enter a month number ? 3    ║");
  EXPECT_EQ(Cols(Row(shown, 8), 50, 79), " Enter a day number   ? 0    ║");
  EXPECT_EQ(Cols(Row(shown, 9), 50, 79), " Enter Year (4 digit) ? 1990 ║");
  for (int c = 49; c <= 79; ++c) {
    EXPECT_EQ(Cols(Row(shown, 10), c, c), Cols(Row(asked, 10), c, c)) << c;
    EXPECT_EQ(Attr(shown, 10, c), Attr(asked, 10, c)) << c;
  }
  EXPECT_EQ(Attr(shown, 7, 74), 0x1E);  // the answer in the prompts' colour
  EXPECT_EQ(Attr(shown, 7, 75), 0x1B);  // the rest of the field as the window left it
}

struct ShownAnswerCase {
  const char* name;
  const char* answers;
  const char *month, *day, *year;  // the three fields as shown, columns 74 to 78
  const char* title;
};

void PrintTo(const ShownAnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class QueryPassShowsTheAnswersTaken : public testing::TestWithParam<ShownAnswerCase> {};

TEST_P(QueryPassShowsTheAnswersTaken, AsTheMonthWindowUsesThem) {
  const ShownAnswerCase& c = GetParam();
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  calendar::OpeningScreen(calendar::StartupScreen());
  m.TypeText(c.answers, m.Pc().Clock() + kSecond, 500);
  m.TypeKey(key::kEsc, m.Pc().Clock() + 60 * kSecond);
  EXPECT_FALSE(calendar::QueryPass());
  EXPECT_NE(m.RowText(13).find(c.title), std::string::npos) << m.RowText(13);
  EXPECT_EQ(m.Chars(7, 74, 5), c.month);
  EXPECT_EQ(m.Chars(8, 74, 5), c.day);
  EXPECT_EQ(m.Chars(9, 74, 5), c.year);
  EXPECT_EQ(m.RowText(10).find(" Year"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QueryPassShowsTheAnswersTaken,
    testing::Values(ShownAnswerCase{"EmptyYearIs1990", "1\r14\r\r", "1    ", "14   ", "1990 ",
                                    "[ January 1990 ]"},
                    ShownAnswerCase{"RefusedYearThenZero", "1\r14\r-5\r0\r", "1    ", "14   ", "1990 ",
                                    "[ January 1990 ]"},
                    ShownAnswerCase{"RoundedAndSpelledOtherwise", "2.5\r 3 \r&H7C6\r", "2    ", "3    ",
                                    "1990 ", "[ February 1990 ]"},
                    ShownAnswerCase{"ADayTooLongForTheFieldStaysAsTyped", "1\r-3E4\r1990\r", "1    ", "-3E4 ",
                                    "1990 ", "[ January 1990 ]"},
                    ShownAnswerCase{"ADayThatExactlyFillsTheFieldIsShownAsTaken", "1\r-3E3\r1990\r", "1    ",
                                    "-3000", "1990 ", "[ January 1990 ]"}),
    [](const testing::TestParamInfo<ShownAnswerCase>& info) { return std::string(info.param.name); });

TEST(QueryPass, AnAnswerLongerThanItsFieldIsRefusedKeyByKeyOrWholeWhenPasted) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  calendar::OpeningScreen(calendar::StartupScreen());
  const uint64_t start = m.Pc().Clock() + kSecond;
  // Twelve digits pasted at once, then twelve typed one by one, then the day and the year.
  m.TypeText("999999999999", start);
  m.TypeText("123456789012", start + kSecond, 2000);
  m.TypeKey(key::kEnter, start + 3 * kSecond);
  m.TypeText("1\r1\r1990\r", start + 20 * kSecond, 500);
  m.TypeKey(key::kEsc, start + 60 * kSecond);
  Recorder rec(m, {start + kSecond, start + 3 * kSecond, start + 20 * kSecond});
  const int bellsBefore = m.Bells();

  EXPECT_FALSE(calendar::QueryPass());

  const Frame& pasted = rec.before[0];
  EXPECT_EQ(Cols(Row(pasted, 7), 50, 80), " Enter a month number ?      ║▒");
  EXPECT_EQ(m.Bells() - bellsBefore, 1 + 7 + 1);  // the paste, the seven digits past the field, 12345
  const Frame& typed = rec.before[1];
  EXPECT_EQ(Cols(Row(typed, 7), 50, 80), " Enter a month number ? 12345║▒");
  for (int r = 1; r <= 25; ++r) {
    if (r == 7) continue;
    EXPECT_EQ(Row(typed, r), Row(pasted, r)) << r;
  }
  // 12345 is no month: refused in place.
  const Frame& refused = rec.before[2];
  EXPECT_EQ(Cols(Row(refused, 7), 50, 80), " Enter a month number ?      ║▒");
  EXPECT_NE(Row(refused, 10).find(" Month 1 to 12 "), std::string::npos);
  EXPECT_NE(m.RowText(13).find("[ January 1990 ]"), std::string::npos);
}

TEST(WholeRun, RedirectedInputDrivesARunToItsEnd) {
  pc::HeadlessOptions o;
  o.stdinRedirected = true;
  pc::HeadlessMachine m(o);
  pc::MachineScope scope(m.Pc());
  m.FeedStdin("1\n14\n1990\n\x1b");
  EXPECT_EQ(console::RunProgram(calendar::MainProgram), 0);
  EXPECT_EQ(windows::Shared().WindowCount, 1);  // the credit box
  EXPECT_NE(m.RowText(9).find("This program was created in part with"), std::string::npos);
}

TEST(WholeRun, RedirectedInputEndingAtAPromptReportsItAndEndsWithOne) {
  // Nothing at all (as from /dev/null), and input that runs out at the year.
  for (const char* input : {"", "1\r\n14\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(input));
    pc::HeadlessOptions o;
    o.stdinRedirected = true;
    pc::HeadlessMachine m(o);
    pc::MachineScope scope(m.Pc());
    m.FeedStdin(input);
    EXPECT_EQ(console::RunProgram(calendar::MainProgram), 1);
    std::string shown;
    for (const pc::Event& e : m.Events(pc::Event::Kind::ConsoleOutput)) shown += char(e.value);
    EXPECT_NE(shown.find("\r\nInput past end of file in module ZURAZ2   at address "), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Hit any key"), std::string::npos);
  }
}

TEST(WholeRun, ABreakAtAPromptEndsWithZeroAfterAKey) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  m.TypeText("12", kFirstAnswers);
  m.TypeKey(0x2E03, kFirstAnswers + kSecond);  // Ctrl+C
  m.TypeKey(key::kEnter, kFirstAnswers + 5 * kSecond);
  Recorder rec(m, {kFirstAnswers + 5 * kSecond});

  EXPECT_EQ(console::RunProgram(calendar::MainProgram), 0);
  // The report goes on right after the typed text, as DOS writes it; the run is over.
  EXPECT_EQ(m.Chars(7, 50, 31), " Enter a month number ? 12*Brea");
  std::string shown;
  for (const pc::Event& e : m.Events(pc::Event::Kind::ConsoleOutput)) shown += char(e.value);
  EXPECT_EQ(shown, "*Break*\r\nHit any key to return to system\r\n");
  EXPECT_EQ(Cols(Row(rec.before[0], 9), 1, 31), "Hit any key to return to system");
  EXPECT_GE(m.Pc().Clock(), kFirstAnswers + 5 * kSecond);  // it waited for the key
}

TEST(WholeRun, AFatalMessageOfTheWindowManagerEndsWithOne) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  m.TypeText("1\r14\r1990\r", kFirstAnswers);
  m.TypeKey(key::kEnter, 40 * kSecond);
  // Some other program switched the adapter to a 40-column mode while the month window was up.
  m.OnPresent([&m] {
    if (windows::Shared().WindowCount == 15) m.Pc().Poke(pc::kBiosData + pc::bda::kVideoMode, 1);
  });

  EXPECT_EQ(console::RunProgram(calendar::MainProgram), 1);
  EXPECT_NE(m.ScreenText().find("Not a supported video mode."), std::string::npos) << m.ScreenText();
  EXPECT_EQ(windows::Shared().WindowCount, 15);  // ENTER's removal was refused
}

}  // namespace
