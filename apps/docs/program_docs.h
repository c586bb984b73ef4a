// What tivrolan and tivrolan-vga are and what their command lines take: the one description from
// which each program's option parsing, --help, --version and manual page come.
#pragma once

#include <vector>

#include "apps/cli/command_line.h"

namespace apps {

// The terminal program. It has no options of its own beyond --help and --version.
cli::Program TerminalProgram();

// What both programs share: the calendar's keys, the exit codes, the description's beginning
// (which ends in the middle of an example command line, before the program's name).
std::vector<cli::Entry> CalendarKeys();
// `ends` adds to the normal ends under 0 ("closing the window").
cli::Section ExitStatus(const std::string& ends = "");
// The environment's time zone, and the web page's installed folder, for both manuals.
cli::Entry TimeZone();
cli::Entry WebPageFiles();
extern const char* const kCommonDescription;
extern const char* const kCopyright;  // the program's copyright and licence

}  // namespace apps
