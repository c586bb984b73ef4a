// The programs' command lines: what each argument does to the options, which are refused and why,
// and that the help, the version and the manual page come from the same description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "apps/docs/program_docs.h"
#include "apps/vga_docs/vga_program_docs.h"

namespace {

// argv as main gets it, from a list of arguments after the program's name.
struct Argv {
  explicit Argv(std::vector<std::string> args) : strings(std::move(args)) {
    strings.insert(strings.begin(), "tivrolan-vga");
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

struct VgaCase {
  std::vector<std::string> args;
  cli::Action action;
  int scale;  // what options.scale is after a run's parse
  bool aspect43;
  std::string error;  // the message, for Action::Error
};

void PrintTo(const VgaCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << ' ';
}

class VgaCommandLine : public testing::TestWithParam<VgaCase> {};

TEST_P(VgaCommandLine, ParsesAsTheManualSays) {
  const VgaCase& c = GetParam();
  faces::WindowOptions options;
  Argv a(c.args);
  const cli::Parsed parsed = cli::Parse(apps::VgaProgram(options), a.argc(), a.argv());
  EXPECT_EQ(parsed.action, c.action);
  EXPECT_EQ(parsed.error, c.error);
  if (c.action == cli::Action::Run) {
    EXPECT_EQ(options.scale, c.scale);
    EXPECT_EQ(options.aspect43.value_or(false), c.aspect43);
    EXPECT_EQ(options.fill.value_or(false),
              std::find(c.args.begin(), c.args.end(), "--fill") != c.args.end());
  }
}

// What the command line does not say is left to the settings the user last left; what it says, on
// or off, wins over them, the last of a pair counting.
TEST(VgaCommandLine, SaysOnOrOffOrNothing) {
  struct Case {
    std::vector<std::string> args;
    std::optional<bool> aspect43, fill, mute;
  };
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt, std::nullopt},
      {{"--aspect=square"}, false, std::nullopt, std::nullopt},
      {{"--aspect=4:3", "--aspect=square"}, false, std::nullopt, std::nullopt},
      {{"--no-fill"}, std::nullopt, false, std::nullopt},
      {{"--fill", "--no-fill"}, std::nullopt, false, std::nullopt},
      {{"--no-fill", "--fill"}, std::nullopt, true, std::nullopt},
      {{"--mute"}, std::nullopt, std::nullopt, true},
      {{"--mute", "--no-m"}, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    faces::WindowOptions options;
    Argv a(c.args);
    const cli::Parsed parsed = cli::Parse(apps::VgaProgram(options), a.argc(), a.argv());
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.args));
    EXPECT_EQ(parsed.action, cli::Action::Run) << parsed.error;
    EXPECT_EQ(options.aspect43, c.aspect43);
    EXPECT_EQ(options.fill, c.fill);
    EXPECT_EQ(options.mute, c.mute);
  }
  faces::WindowOptions options;
  Argv ambiguous({"--no"});
  EXPECT_EQ(cli::Parse(apps::VgaProgram(options), ambiguous.argc(), ambiguous.argv()).error,
            "ambiguous option '--no' (--no-fill, --no-mute)");
}

using cli::Action;
INSTANTIATE_TEST_SUITE_P(
    Cases, VgaCommandLine,
    testing::Values(
        VgaCase{{}, Action::Run, 0, false, ""}, VgaCase{{"--scale=3"}, Action::Run, 3, false, ""},
        VgaCase{{"--scale", "3"}, Action::Run, 3, false, ""},
        VgaCase{{"--scale=1"}, Action::Run, 1, false, ""},
        VgaCase{{"--scale=99"}, Action::Run, 99, false, ""},
        VgaCase{{"--scale=007"}, Action::Run, 7, false, ""},
        VgaCase{{"--sc=2", "--asp=4:3"}, Action::Run, 2, true, ""},  // unique abbreviations
        VgaCase{{"--aspect=4:3"}, Action::Run, 0, true, ""},
        VgaCase{{"--fill", "--aspect=4:3"}, Action::Run, 0, true, ""},
        VgaCase{{"--scale=2", "--scale=5"}, Action::Run, 5, false, ""},  // the last one counts
        VgaCase{{"--"}, Action::Run, 0, false, ""}, VgaCase{{"--help"}, Action::Help, 0, false, ""},
        VgaCase{{"-h"}, Action::Help, 0, false, ""}, VgaCase{{"--he"}, Action::Help, 0, false, ""},
        VgaCase{{"--version"}, Action::Version, 0, false, ""}, VgaCase{{"-V"}, Action::Version, 0, false, ""},
        VgaCase{{"--version", "--help"}, Action::Help, 0, false, ""},
        VgaCase{{"-hV"}, Action::Help, 0, false, ""},
        VgaCase{{"--scale=abc"},
                Action::Error,
                0,
                false,
                "bad value 'abc' for --scale: not a whole number (give one from 1 to 99)"},
        VgaCase{{"--scale="},
                Action::Error,
                0,
                false,
                "bad value '' for --scale: not a whole number (give one from 1 to 99)"},
        VgaCase{{"--scale=3x"},
                Action::Error,
                0,
                false,
                "bad value '3x' for --scale: not a whole number (give one from 1 to 99)"},
        VgaCase{{"--scale=-2"},
                Action::Error,
                0,
                false,
                "bad value '-2' for --scale: not a whole number (give one from 1 to 99)"},
        VgaCase{{"--scale=+2"},
                Action::Error,
                0,
                false,
                "bad value '+2' for --scale: not a whole number (give one from 1 to 99)"},
        VgaCase{{"--scale=0"}, Action::Error, 0, false, "bad value '0' for --scale: out of range (1 to 99)"},
        VgaCase{
            {"--scale=100"}, Action::Error, 0, false, "bad value '100' for --scale: out of range (1 to 99)"},
        VgaCase{{"--scale=99999999999999999999"},
                Action::Error,
                0,
                false,
                "bad value '99999999999999999999' for --scale: out of range (1 to 99)"},
        VgaCase{{"--scale"}, Action::Error, 0, false, "option --scale needs a value (N)"},
        VgaCase{{"--aspect=16:9"},
                Action::Error,
                0,
                false,
                "bad value '16:9' for --aspect: the aspects there are are 4:3 and square"},
        VgaCase{{"--aspect"}, Action::Error, 0, false, "option --aspect needs a value (4:3|square)"},
        VgaCase{{"--bogus"}, Action::Error, 0, false, "unknown option '--bogus'"},
        VgaCase{{"--bogus=1"}, Action::Error, 0, false, "unknown option '--bogus=1'"},
        VgaCase{{"-x"}, Action::Error, 0, false, "unknown option '-x'"},
        VgaCase{{"-hx"}, Action::Error, 0, false, "unknown option '-x'"},
        VgaCase{{"--help=yes"}, Action::Error, 0, false, "option --help takes no value"},
        VgaCase{{"--s=1"}, Action::Run, 1, false, ""},
        VgaCase{{"file"}, Action::Error, 0, false, "unexpected argument 'file'"},
        VgaCase{{"--scale=2", "--", "--help"}, Action::Error, 0, false, "unexpected argument '--help'"},
        // An error wins over a help asked for beside it: the command line is wrong either way.
        VgaCase{{"--help", "--bogus"}, Action::Error, 0, false, "unknown option '--bogus'"},
        VgaCase{{"--version", "--scale=abc"},
                Action::Error,
                0,
                false,
                "bad value 'abc' for --scale: not a whole number (give one from 1 to 99)"}));

// Options that share a prefix make it ambiguous, and the message names them.
TEST(CommandLine, AnAmbiguousAbbreviationNamesTheCandidates) {
  cli::Program p;
  p.name = "t";
  for (const char* name : {"fill", "filter"})
    p.options.push_back({name, 0, "", "", [](std::string_view) { return ""; }});
  Argv a({"--fil"});
  EXPECT_EQ(cli::Parse(p, a.argc(), a.argv()).error, "ambiguous option '--fil' (--fill, --filter)");
  Argv exact({"--fill"});
  EXPECT_EQ(cli::Parse(p, exact.argc(), exact.argv()).action, Action::Run);
}

// What Handle writes where, and what the program's main does with its answer.
struct Streams {
  Streams() : out(std::tmpfile()), err(std::tmpfile()) {}
  ~Streams() {
    std::fclose(out);
    std::fclose(err);
  }
  static std::string Read(std::FILE* f) {
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    return s;
  }
  std::FILE* out;
  std::FILE* err;
};

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndEndWithZero) {
  for (const char* arg : {"--help", "--version"}) {
    Streams s;
    faces::WindowOptions options;
    Argv a({arg});
    EXPECT_EQ(cli::Handle(apps::VgaProgram(options), a.argc(), a.argv(), s.out, s.err), 0) << arg;
    EXPECT_EQ(Streams::Read(s.err), "") << arg;
    const std::string out = Streams::Read(s.out);
    if (std::string(arg) == "--help") {
      EXPECT_EQ(out.rfind("usage: tivrolan-vga [--scale=N] [--aspect=4:3|square] [--fill] [--no-fill]\n"
                          "                    [--mute] [--no-mute] [--help] [--version]\n",
                          0),
                0u);
      EXPECT_NE(out.find("\n\nOptions:\n      --scale=N     Open the window"), std::string::npos) << out;
      EXPECT_NE(out.find("\n\nKeys:\n"), std::string::npos) << out;
      EXPECT_NE(out.find("\n  Alt+Enter         Full screen"), std::string::npos) << out;
      EXPECT_NE(out.find("man tivrolan-vga"), std::string::npos) << "where to read more";
    } else {
      EXPECT_EQ(out.rfind("tivrolan-vga " TIVROLAN_VERSION "\n", 0), 0u);
      EXPECT_NE(out.find("VileR"), std::string::npos) << "the font's credit";
      EXPECT_NE(out.find("CC BY-SA 4.0"), std::string::npos);
    }
  }
}

TEST(CommandLine, AnErrorGoesToStandardErrorWithTheUsageAndEndsWithTwo) {
  Streams s;
  faces::WindowOptions options;
  Argv a({"--scale=abc"});
  EXPECT_EQ(cli::Handle(apps::VgaProgram(options), a.argc(), a.argv(), s.out, s.err), 2);
  EXPECT_EQ(Streams::Read(s.out), "");
  EXPECT_EQ(Streams::Read(s.err),
            "tivrolan-vga: bad value 'abc' for --scale: not a whole number (give one from 1 to 99)\n"
            "usage: tivrolan-vga [--scale=N] [--aspect=4:3|square] [--fill] [--no-fill]\n"
            "                    [--mute] [--no-mute] [--help] [--version]\n"
            "Try 'tivrolan-vga --help' for more.\n");
}

TEST(CommandLine, ARunIsLeftToTheProgram) {
  Streams s;
  faces::WindowOptions options;
  Argv a({"--scale=2"});
  EXPECT_EQ(cli::Handle(apps::VgaProgram(options), a.argc(), a.argv(), s.out, s.err), std::nullopt);
  EXPECT_EQ(Streams::Read(s.out) + Streams::Read(s.err), "");
}

// Help and version that cannot be written are a failure, said on standard error as GNU programs say
// it: a full disk, or an output that cannot be written at all.
TEST(CommandLine, AHelpThatCannotBeWrittenIsAFailureNamedOnStandardError) {
  struct Case {
    const char* arg;
    const char* file;
    const char* mode;
    const char* said;
  };
  for (const Case& c : {Case{"--help", "/dev/full", "w", "No space left on device"},
                        Case{"--version", "/dev/full", "w", "No space left on device"},
                        Case{"--help", "/dev/null", "r", "Bad file descriptor"}}) {
    std::FILE* broken = std::fopen(c.file, c.mode);
    ASSERT_NE(broken, nullptr) << c.file;
    Streams s;
    Argv a({c.arg});
    EXPECT_EQ(cli::Handle(apps::TerminalProgram(), a.argc(), a.argv(), broken, s.err), 1) << c.arg << c.file;
    EXPECT_EQ(Streams::Read(s.err), std::string("tivrolan: write error: ") + c.said + "\n")
        << c.arg << c.file;
    std::fclose(broken);
  }
}

// The writer: a text short enough to wait in the stream's buffer must still be found unwritten.
TEST(CommandLine, WriteOutFlushesAndGivesTheErrorNumber) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(cli::WriteOut("x\n", full), ENOSPC);
  std::fclose(full);
  Streams s;
  const std::string text(100000, 'y');  // past any buffer
  EXPECT_EQ(cli::WriteOut(text, s.out), 0);
  EXPECT_EQ(Streams::Read(s.out), text);
}

// The terminal program takes no option of its own: everything but --help and --version is wrong.
TEST(CommandLine, TheTerminalProgramTakesOnlyHelpAndVersion) {
  const cli::Program p = apps::TerminalProgram();
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{{{}, Action::Run, ""},
                                         {{"--help"}, Action::Help, ""},
                                         {{"-V"}, Action::Version, ""},
                                         {{"--scale=2"}, Action::Error, "unknown option '--scale=2'"},
                                         {{"-"}, Action::Error, "unexpected argument '-'"},
                                         {{"1990"}, Action::Error, "unexpected argument '1990'"}}) {
    Argv a(c.args);
    const cli::Parsed parsed = cli::Parse(p, a.argc(), a.argv());
    EXPECT_EQ(parsed.action, c.action) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// A small program of its own, to see the help, the version and the manual laid out in full.
cli::Program SmallProgram() {
  cli::Program p;
  p.name = "az";  // all in capitals in the manual
  p.version = "2.5";
  p.summary = "the `small` test";
  p.description = "First `para`.\n\nSecond ~one~.";
  auto take = [](std::string_view) { return std::string(); };
  p.options.push_back(
      {"width", 'w', "N",
       "The ~width~ of it, a number from 1 to 9, which goes on long enough to need a second line "
       "here.",
       take});
  p.options.push_back({"quiet", 0, "", "Say nothing.", take});
  p.sections.push_back({"keys",
                        "Keys are\nread here.",
                        {{"A very long key name here", "Does it."},
                         {"B", "Other."},
                         {"Ctrl+Alt+Shift+F1", "Just fits."},
                         {"Ctrl+Alt+Shift+F12", "Does not."}},
                        true});
  p.sections.push_back({"bugs", "None.", {}, false});
  p.seeAlso = {"x(1)", "y(5)"};
  p.credits = "Copyright 2026 Someone.\n\nMIT licence.";
  return p;
}

// Help: the usage, the summary as a sentence, each option's text in a column from the 21st
// (a term too long for that on a line of its own), wrapped at 79 columns, marks dropped; only
// the sections meant for it.
TEST(CommandLine, TheHelpIsLaidOutInColumns) {
  EXPECT_EQ(cli::HelpText(SmallProgram()),
            "usage: az [--width=N] [--quiet] [--help] [--version]\n"
            "The small test.\n"
            "\n"
            "Options:\n"
            "  -w, --width=N     The width of it, a number from 1 to 9, which goes on long\n"
            "                    enough to need a second line here.\n"
            "      --quiet       Say nothing.\n"
            "  -h, --help        Show this help and exit.\n"
            "  -V, --version     Show the version and the licences and exit.\n"
            "\n"
            "Long options may be shortened to any unique beginning (--w for --width); a\n"
            "value follows = or comes as the next argument (--width=N or --width N).\n"
            "\n"
            "Keys:\n"
            "  Keys are read here.\n"
            "  A very long key name here\n"
            "                    Does it.\n"
            "  B                 Other.\n"
            "  Ctrl+Alt+Shift+F1 Just fits.\n"
            "  Ctrl+Alt+Shift+F12\n"
            "                    Does not.\n"
            "\n"
            "The manual tells more: man az\n");
  EXPECT_EQ(cli::VersionText(SmallProgram()), "az 2.5\nCopyright 2026 Someone.\nMIT licence.\n");
  // Lines of 79 columns at most: a word that ends on the 79th stays, one that would end on the
  // 80th goes to the next line.
  cli::Program words = SmallProgram();
  std::string seventy = "aaaaaaaaaa";
  for (int i = 0; i < 6; ++i) seventy += " bbbbbbbbb";
  words.credits = seventy + " cccccccc d\n\n" + seventy + " ccccccccc";
  EXPECT_EQ(cli::VersionText(words), "az 2.5\n" + seventy + " cccccccc\nd\n" + seventy + "\nccccccccc\n");
  // A usage too long for one line goes on under the first option.
  cli::Program wide = SmallProgram();
  wide.name = "prog";
  wide.options = {{"alpha-option", 0, "VALUE", "", nullptr},
                  {"beta-option", 0, "VALUE", "", nullptr},
                  {"gamma-option", 0, "", "", nullptr}};
  EXPECT_EQ(cli::Usage(wide),
            "usage: prog [--alpha-option=VALUE] [--beta-option=VALUE] [--gamma-option]\n"
            "            [--help] [--version]\n");
}

// What help and manual say of the parser holds for each program: the abbreviation they name is
// taken, and so is a value in either form; the abbreviation is the shortest that no other shares.
TEST(CommandLine, TheNoteOnAbbreviationsIsWhatTheParserTakes) {
  EXPECT_EQ(cli::CommandLineNote(apps::TerminalProgram()),
            "Long options may be shortened to any unique beginning (`--h` for `--help`).");
  Argv help({"--h"});
  EXPECT_EQ(cli::Parse(apps::TerminalProgram(), help.argc(), help.argv()).action, Action::Help);

  faces::WindowOptions options;
  EXPECT_EQ(
      cli::CommandLineNote(apps::VgaProgram(options)),
      "Long options may be shortened to any unique beginning (`--s` for `--scale`); a value follows `=` "
      "or comes as the next argument (`--scale=`~N~ or `--scale` ~N~).");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--s", "3"}, {"--s=3"}, {"--scale", "3"}}) {
    faces::WindowOptions read;
    Argv a(args);
    EXPECT_EQ(cli::Parse(apps::VgaProgram(read), a.argc(), a.argv()).action, Action::Run) << args[0];
    EXPECT_EQ(read.scale, 3) << args[0];
  }

  cli::Program near = SmallProgram();
  near.options = {
      {"scale", 0, "", "", nullptr}, {"screen", 0, "", "", nullptr}, {"scroll", 0, "", "", nullptr}};
  EXPECT_EQ(cli::CommandLineNote(near),
            "Long options may be shortened to any unique beginning (`--sca` for `--scale`).");
}

// Short options: a value attached or as the next argument, a missing one named by the long name;
// what an option's own check refuses is reported with the value and the reason.
TEST(CommandLine, ShortOptionsAndTheirValues) {
  struct Case {
    std::vector<std::string> args;
    std::string width;  // the value --width was given, for a run
    std::string error;
  };
  for (const Case& c : std::vector<Case>{{{"-w", "3"}, "3", ""},
                                         {{"-w3"}, "3", ""},
                                         {{"-wq"}, "q", ""},
                                         {{"--wid", "4"}, "4", ""},
                                         {{"-w"}, "", "option --width needs a value (N)"},
                                         {{"--wid"}, "", "option --width needs a value (N)"},
                                         {{"-h", "-w"}, "", "option --width needs a value (N)"},
                                         {{"-q"}, "", "unknown option '-q'"},
                                         {{"--quiet=1"}, "", "option --quiet takes no value"},
                                         {{"-w", "0"}, "", "bad value '0' for --width: not from 1 to 9"},
                                         {{"-w5", "x"}, "5", "unexpected argument 'x'"},
                                         {{"--nope", "x"}, "", "unknown option '--nope'"}}) {
    cli::Program p = SmallProgram();
    std::string width;
    p.options[0].apply = [&width](std::string_view v) {
      width = v;
      return v == "0" ? std::string("not from 1 to 9") : std::string();
    };
    Argv a(c.args);
    const cli::Parsed parsed = cli::Parse(p, a.argc(), a.argv());
    EXPECT_EQ(parsed.error, c.error) << c.args[0];
    EXPECT_EQ(parsed.action, c.error.empty() ? Action::Run : Action::Error) << c.args[0];
    if (c.error.empty() || c.error.starts_with("unexpected")) {
      EXPECT_EQ(width, c.width) << c.args[0];
    }
  }
}

TEST(ManPage, IsLaidOutForMan) {
  EXPECT_EQ(
      cli::ManPage(SmallProgram(), "2026-01-02"),
      ".TH AZ 1 \"2026-01-02\" \"tivrolan 2.5\" \"User Commands\"\n"
      ".nh\n"
      ".SH NAME\n"
      "az \\- the \\fBsmall\\fR test\n"
      ".SH SYNOPSIS\n"
      ".B az\n"
      "[\\fB\\-\\-width\\fR=\\fIN\\fR]\n"
      "[\\fB\\-\\-quiet\\fR]\n"
      "[\\fB\\-\\-help\\fR]\n"
      "[\\fB\\-\\-version\\fR]\n"
      ".SH DESCRIPTION\n"
      "First \\fBpara\\fR.\n"
      ".PP\n"
      "Second \\fIone\\fR.\n"
      ".SH OPTIONS\n"
      "Long options may be shortened to any unique beginning (\\fB\\-\\-w\\fR for \\fB\\-\\-width\\fR); a "
      "value "
      "follows \\fB=\\fR or comes as the next argument (\\fB\\-\\-width=\\fR\\fIN\\fR or \\fB\\-\\-width\\fR "
      "\\fIN\\fR).\n"
      ".TP\n"
      "\\fB\\-w\\fR, \\fB\\-\\-width\\fR=\\fIN\\fR\n"
      "The \\fIwidth\\fR of it, a number from 1 to 9, which goes on long enough to need a second line here.\n"
      ".TP\n"
      "\\fB\\-\\-quiet\\fR\n"
      "Say nothing.\n"
      ".TP\n"
      "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n"
      "Show this help and exit.\n"
      ".TP\n"
      "\\fB\\-V\\fR, \\fB\\-\\-version\\fR\n"
      "Show the version and the licences and exit.\n"
      ".SH KEYS\n"
      "Keys are read here.\n"
      ".TP\n"
      "A very long key name here\n"
      "Does it.\n"
      ".TP\n"
      "B\n"
      "Other.\n"
      ".TP\n"
      "Ctrl+Alt+Shift+F1\n"
      "Just fits.\n"
      ".TP\n"
      "Ctrl+Alt+Shift+F12\n"
      "Does not.\n"
      ".SH BUGS\n"
      "None.\n"
      ".SH COPYRIGHT\n"
      "Copyright 2026 Someone.\n"
      ".PP\n"
      "MIT licence.\n"
      ".SH SEE ALSO\n"
      ".BR x (1),\n"
      ".BR y (5)\n");
}

// The manual page has every section a user looks for, every option of the parser, and the marks
// of the description turned into roff (nothing of them left over as text).
TEST(ManPage, HasTheSectionsAndEveryOption) {
  faces::WindowOptions options;
  for (const cli::Program& p : {apps::TerminalProgram(), apps::VgaProgram(options)}) {
    const std::string page = cli::ManPage(p, "2026-12-25");
    for (const char* section :
         {".SH NAME\n", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n", ".SH KEYS\n",
          ".SH EXIT STATUS\n", ".SH ENVIRONMENT\n", ".SH BUGS\n", ".SH COPYRIGHT\n", ".SH SEE ALSO\n"})
      EXPECT_NE(page.find(section), std::string::npos) << p.name << " " << section;
    for (const cli::Option& o : p.options) {
      std::string roff;  // the name as the page sets it, its dashes escaped
      for (const char c : o.name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(page.find("\\fB\\-\\-" + roff + "\\fR"), std::string::npos) << o.name;
      EXPECT_NE(cli::HelpText(p).find("--" + o.name), std::string::npos) << o.name;
    }
    EXPECT_EQ(page.find('`'), std::string::npos) << p.name;
    EXPECT_EQ(page.find('~'), std::string::npos) << p.name;
    EXPECT_EQ(cli::HelpText(p).find('`'), std::string::npos) << p.name;
    for (char c : page)
      EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << p.name << " has a byte " << int(c);
  }
  const std::string vga = cli::ManPage(apps::VgaProgram(options), "d");
  EXPECT_NE(vga.find(".SH FILES\n"), std::string::npos);
  EXPECT_NE(vga.find("Px_IBM_VGA9 from the Ultimate Oldschool PC Font Pack by VileR"), std::string::npos)
      << "the font's credit where the font is shipped";
}

// Roff's own characters in a text stay text: a dash is a minus sign, a backslash is printed, a
// dot that begins a line is no request.
TEST(ManPage, EscapesRoff) {
  cli::Program p;
  p.name = "t";
  p.summary = "s";
  p.description = ".starts with a dot\n\na \\ backslash and -dashes";
  const std::string page = cli::ManPage(p, "d");
  EXPECT_NE(page.find("\n\\&.starts with a dot\n"), std::string::npos) << page;
  EXPECT_NE(page.find("a \\e backslash and \\-dashes"), std::string::npos) << page;
  // Paragraphs are parted, and a section's first needs no break of its own.
  EXPECT_NE(page.find("\n.SH DESCRIPTION\n\\&.starts with a dot\n.PP\na "), std::string::npos) << page;
  // The marks: `bold` and ~italic~, each back to roman after it.
  p.description = "`ab` and ~cd~, `ef`";
  EXPECT_NE(cli::ManPage(p, "d").find("\n\\fBab\\fR and \\fIcd\\fR, \\fBef\\fR\n"), std::string::npos)
      << cli::ManPage(p, "d");
}

}  // namespace
