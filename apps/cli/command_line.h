// The command line of the programs and their manual: one description of each program, from which
// the option parser, the --help text, the --version text and the manual page (at build time) all
// come, so none of them can say something the others do not.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Texts below are plain ASCII with two marks: `text` is set in bold in the manual (commands,
// options, keys, file names) and ~text~ in italics (what the user fills in); --help drops both
// marks. A blank line starts a new paragraph.

// One option. `apply` takes the value (empty for an option without one) and returns an empty
// string when it is taken, or why it is not ("not a whole number from 1 to 99").
struct Option {
  std::string name;       // the long name, without the dashes
  char shortName = 0;     // 0: none
  std::string valueName;  // empty: the option takes no value
  std::string help;       // for --help and the manual
  std::function<std::string(std::string_view value)> apply;
};

struct Entry {
  std::string term, text;  // a key, an exit code, a variable, a file, with what it is or does
};

struct Section {
  std::string title;  // "KEYS", "EXIT STATUS", ... in the manual
  std::string text;   // paragraphs before the entries
  std::vector<Entry> entries;
  bool inHelp = false;  // --help shows it too (the keys do; the bugs do not)
};

struct Program {
  std::string name;             // "tivrolan-vga"
  std::string version;          // "1.0"
  std::string summary;          // one line: "the calendar in a window, as a VGA showed it"
  std::string description;      // the manual's DESCRIPTION
  std::vector<Option> options;  // --help and --version come on top of these
  std::vector<Section> sections;
  std::vector<std::string> seeAlso;  // "tivrolan(1)"
  std::string credits;               // --version's lines after the name: copyright, licences
};

// What the command line asks for.
enum class Action { Run, Help, Version, Error };
struct Parsed {
  Action action = Action::Run;
  std::string error;  // for Action::Error: which argument and why
};

// Reads the arguments. Each option's `apply` runs as it is met; an error stops the reading.
Parsed Parse(const Program& program, int argc, char* const* argv);

// "usage: tivrolan-vga [--scale=N] [--aspect=4:3|square] [--fill] [--no-fill] ..."
std::string Usage(const Program& program);
std::string HelpText(const Program& program);
// The parser's own rules (abbreviations, the two ways to give a value), for --help and the manual.
std::string CommandLineNote(const Program& program);
std::string VersionText(const Program& program);
// The manual page in man(7) form.
std::string ManPage(const Program& program, std::string_view date);

// The exit code a command-line error ends with.
inline constexpr int kUsageExitCode = 2;

// Writes `text` to `out` and flushes it. Returns 0 once all of it is written, else the errno of the
// failure (ENOSPC on a full disk).
int WriteOut(std::string_view text, std::FILE* out);

// Parses, and answers --help, --version and errors itself (the help and version on `out`, an error
// with the usage on `err`). Returns the exit code when the program is not to run; nothing else has
// been started then. Help or version that cannot be written is reported on `err` ("write error:
// No space left on device") and ends with 1.
std::optional<int> Handle(const Program& program, int argc, char* const* argv, std::FILE* out = stdout,
                          std::FILE* err = stderr);

}  // namespace cli
