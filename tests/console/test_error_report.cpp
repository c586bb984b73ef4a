#include "console/error_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "console/bounded_array.h"
#include "console/console.h"
#include "console/input_number.h"
#include "pc/headless.h"
#include "pc/keys.h"

namespace {

using pc::HeadlessMachine;
using pc::HeadlessOptions;
using pc::MachineScope;

// On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
// empty string. The blank-row checks below depend on this.
std::string Trimmed(const std::string& row) {
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// What DOS direct console output was given during the run.
std::string ConsoleOutput(const HeadlessMachine& m) {
  std::string out;
  for (const auto& e : m.Events(pc::Event::Kind::ConsoleOutput)) out += static_cast<char>(e.value);
  return out;
}

// Four uppercase hex digits, ":", four more.
bool IsAddress(const std::string& text) {
  // The length is tested first so that text[4] and the loop stay inside the string. "1E05:1854"
  // passes, while the same form with lowercase digits does not.
  if (text.size() != 9 || text[4] != ':') return false;
  for (size_t i = 0; i < 9; ++i) {
    if (i != 4 && !((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F'))) return false;
  }
  return true;
}

// The report line of an "Illegal function call" in the main program.
bool IsReportLine(const std::string& line) {
  // The module name is padded to eight characters, so "ZURAZ2" is followed by two padding blanks
  // and then the blank before "at".
  const std::string head = "Illegal function call in module ZURAZ2   at address ";
  // The nine extra characters are the address. Only its form is checked, since its value depends
  // on the line of the failing call and would change with edits to this file.
  return line.size() == head.size() + 9 && line.compare(0, head.size(), head) == 0 &&
         IsAddress(line.substr(head.size()));
}

TEST(ErrorReport, ReportLineThenHitAnyKeyThenExitCodeOne) {
  HeadlessMachine m;
  MachineScope scope(m.Pc());
  console::ResetConsole();
  m.TypeKey('x', 0);                       // typed before the report: thrown away
  m.TypeKey(pc::key::kEnter, pc::kPitHz);  // ends the wait
  const int exitCode = console::RunProgram([] {
    console::PrintText("A date?");
    console::Locate(0, 1);
  });
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(Trimmed(m.RowText(1)), "A date?");
  EXPECT_TRUE(IsReportLine(Trimmed(m.RowText(2)))) << m.RowText(2);
  EXPECT_EQ(Trimmed(m.RowText(3)), "");
  EXPECT_EQ(Trimmed(m.RowText(4)), "Hit any key to return to system");
  EXPECT_GE(m.Pc().Clock(), pc::kPitHz);
  // The console goes on below the report.
  EXPECT_EQ(console::State().CursorRow, 5);
  EXPECT_EQ(console::State().CursorCol, 1);
}

TEST(ErrorReport, NoKeyWaitWhenStandardInputOrOutputIsRedirected) {
  for (bool stdinRedirected : {false, true}) {
    HeadlessOptions options;
    options.stdinRedirected = stdinRedirected;
    options.stdoutRedirected = !stdinRedirected;
    HeadlessMachine m(options);
    MachineScope scope(m.Pc());
    console::ResetConsole();
    // No key is scripted: a wait would stall the machine.
    EXPECT_EQ(console::RunProgram([] { console::Locate(0, 1); }), 1);
    const std::string out = ConsoleOutput(m);
    EXPECT_EQ(out.find("Hit any key"), std::string::npos) << out;
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out.substr(0, 2), "\r\n");
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    EXPECT_TRUE(IsReportLine(out.substr(2, out.size() - 4))) << out;
    if (!stdinRedirected) {
      EXPECT_EQ(m.Stdout(), out);  // redirected output gets the report, the screen does not
    }
  }
}

TEST(ErrorReport, BreakRightAfterTheTypedText) {
  HeadlessMachine m;
  MachineScope scope(m.Pc());
  console::ResetConsole();
  m.TypeKey(pc::key::kEsc, pc::kPitHz);
  const int exitCode = console::RunProgram([] {
    console::PrintText(" Enter a month number ? 12");
    console::BreakReport();
  });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Trimmed(m.RowText(1)), " Enter a month number ? 12*Break*");
  EXPECT_EQ(Trimmed(m.RowText(2)), "Hit any key to return to system");
}

TEST(ErrorReport, ReportsAfterAnAnswerStartWhereTheConsoleCursorIs) {
  // The answer's new line leaves the console cursor at column 1 of the next row; DOS output must
  // start there too, not where the line editor last showed its cursor.
  for (const bool asBreak : {true, false}) {
    SCOPED_TRACE(asBreak ? "break" : "error");
    HeadlessMachine m;
    MachineScope scope(m.Pc());
    console::ResetConsole();
    m.TypeText("1990\r", 1000, 1000);
    m.TypeKey(pc::key::kEnter, pc::kPitHz);
    console::RunProgram([asBreak] {
      console::ClearScreen();
      console::Locate(9, 50);
      int16_t year = 0;
      console::InputNumber(" Enter Year (4 digit) ", year);
      if (asBreak) console::BreakReport();
      console::Locate(0, 1);
    });
    EXPECT_EQ(Trimmed(m.RowText(9)).substr(49), " Enter Year (4 digit) ? 1990");
    if (asBreak) {
      EXPECT_EQ(Trimmed(m.RowText(10)), "*Break*");
      EXPECT_EQ(Trimmed(m.RowText(11)), "Hit any key to return to system");
    } else {
      EXPECT_EQ(Trimmed(m.RowText(10)), "");
      EXPECT_TRUE(IsReportLine(Trimmed(m.RowText(11)))) << m.RowText(11);
      EXPECT_EQ(Trimmed(m.RowText(13)), "Hit any key to return to system");
    }
  }
}

TEST(ErrorReport, BreakRaisedAsAnErrorGetsTheBreakReport) {
  HeadlessOptions options;
  options.stdoutRedirected = true;
  HeadlessMachine m(options);
  MachineScope scope(m.Pc());
  console::ResetConsole();
  EXPECT_EQ(console::RunProgram([] { pc::RaiseError(pc::error::kBreak); }), 0);
  EXPECT_EQ(m.Stdout(), "*Break*");
}

TEST(ErrorReport, NumberWithoutTextIsUnprintable) {
  HeadlessOptions options;
  options.stdoutRedirected = true;
  HeadlessMachine m(options);
  MachineScope scope(m.Pc());
  console::ResetConsole();
  console::RunProgram([] { pc::RaiseError(0x1234); });
  EXPECT_EQ(m.Stdout().find("\r\nUnprintable error in module ZURAZ2   at address "), 0u) << m.Stdout();
  EXPECT_EQ(console::ErrorText(0x1009), "Subscript out of range");
  EXPECT_EQ(console::ErrorText(0x4242), "Unprintable error");
}

TEST(ErrorReport, StartUpChecksOfTheDosVersion) {
  struct Case {
    uint16_t version;
    bool runs;
    const char* output;
    int exitCode;  // DOS 1 takes no exit code at all
  };
  const Case cases[] = {
      {0x0114, false, "", 0},
      {0x0200, false, "\r\nRequires DOS 2.10 or later\r\n", 1},
      {0x0209, false, "\r\nRequires DOS 2.10 or later\r\n", 1},
      {0x020A, true, "", 0},
      {0x0616, true, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    HeadlessOptions options;
    options.dosVersion = c.version;
    HeadlessMachine m(options);  // interactive: the start-up failures never wait for a key
    MachineScope scope(m.Pc());
    console::ResetConsole();
    bool ran = false;
    EXPECT_EQ(console::RunProgram([&] { ran = true; }), c.exitCode);
    EXPECT_EQ(ran, c.runs);
    EXPECT_EQ(ConsoleOutput(m), c.output);
  }
}

TEST(ErrorReport, LowestLayerReportEndsWith255) {
  HeadlessOptions options;
  options.stdoutRedirected = true;
  HeadlessMachine m(options);
  MachineScope scope(m.Pc());
  console::ResetConsole();
  EXPECT_EQ(console::RunProgram([] { console::LowestLayerReport(0x9A02); }), 255);
  EXPECT_EQ(m.Stdout(), "\r\nrun-time error R6002\r\n- floating point not loaded\r\n");
}

// The names compared are eight characters long, padded with blanks where needed. Under calendar
// the file name decides too: the month_ files give one module and query_loop.cpp another. Slashes
// and backslashes both separate folders.
TEST(ErrorReport, ModuleNamesFromTheCallingFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"/src/tivrolan/calendar/month_layout.cpp", "CALANDER"},
      {"/src/tivrolan/calendar/month_window.cpp", "CALANDER"},
      {"/src/tivrolan/calendar/query_loop.cpp", "ZURAZ2  "},
      {"/src/tivrolan/windows/open_window.cpp", "DAZAVAB3"},
      {"C:\\src\\windows\\labels.cpp", "DAZAVAB3"},
      {"calendar/month_layout.cpp", "CALANDER"},
      {"/src/tivrolan/console/text.cpp", "ZURAZ2  "},
      // Only the source tree's own folders count, not the folders it was checked out below.
      {"/home/me/windows/tivrolan/calendar/query_loop.cpp", "ZURAZ2  "},
      {"/home/me/calendar/month_old/tivrolan/console/text.cpp", "ZURAZ2  "},
      {"/home/me/windows/tivrolan/calendar/month_layout.cpp", "CALANDER"},
  };
  for (auto [file, name] : cases) EXPECT_EQ(console::ModuleName(file), name) << file;
}

TEST(ErrorReport, AddressesAreStableAndNameTheCallSite) {
  const std::string a = console::CodeAddress("/one/checkout/windows/open_window.cpp", 120);
  EXPECT_TRUE(IsAddress(a)) << a;
  // The same call site in another checkout has the same address; another line has another.
  EXPECT_EQ(console::CodeAddress("/other/place/windows/open_window.cpp", 120), a);
  EXPECT_NE(console::CodeAddress("/one/checkout/windows/open_window.cpp", 121), a);
  // Each module has its own segment.
  EXPECT_NE(console::CodeAddress("/x/calendar/month_layout.cpp", 120).substr(0, 4), a.substr(0, 4));
  // And the addresses stay what they are, reports compared across versions and compilers.
  EXPECT_EQ(a, "1E05:2349");
  EXPECT_EQ(console::CodeAddress("calendar/query_loop.cpp", 300), "0F2E:B92B");
}

TEST(ErrorReport, TheAddressOfACallIsTheSameWhateverColumnItStandsIn) {
  // gcc and clang count a call's column differently; the address must not follow either.
  // clang-format off
  const pc::SourceLocation first = pc::SourceLocation::current(), second = pc::SourceLocation::current();
  // clang-format on
  ASSERT_EQ(first.line(), second.line());
  ASSERT_NE(first.column(), second.column());
  EXPECT_EQ(console::CodeAddress(first), console::CodeAddress(second));
}

TEST(BoundedArray, EveryLookupOutsideTheBoundsIsSubscriptOutOfRange) {
  auto raises = [](auto&& f) {
    try {
      f();
    } catch (const pc::RunError& e) {
      return e.Number == pc::error::kSubscriptOutOfRange;
    }
    return false;
  };
  console::BoundedArray<int16_t> array(1, 3);
  array.At(1) = 5;
  array.At(3) = 7;
  EXPECT_EQ(array.At(1) + array.At(3), 12);
  EXPECT_TRUE(raises([&] { array.At(0); }));
  EXPECT_TRUE(raises([&] { array.At(4); }));
  EXPECT_TRUE(raises([&] { array.At(std::numeric_limits<int>::max()); }));
  console::BoundedArray<int16_t> lowBound(-2147483647, -2147483646);
  EXPECT_TRUE(raises([&] { lowBound.At(std::numeric_limits<int>::max()); }));
  array.Erase();
  EXPECT_TRUE(raises([&] { array.At(1); }));
  EXPECT_TRUE(raises([&] { array.Upper(); }));
  console::BoundedArray<int16_t> never;
  EXPECT_TRUE(raises([&] { never.At(0); }));
  EXPECT_TRUE(raises([&] { never.Create(5, 4); }));
}

}  // namespace
