// Run-time errors: the report, the break report, the end of the run after them, and the start-up
// checks. `RunProgram` is the one top level: `main` and the whole-program tests call it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/run_error.h"
#include "pc/source_location.h"

namespace console {

// Writes the report for `error` and ends the run (throws pc::ProgramEnd). The break
// (800Dh) raised as an error gets the break report instead.
[[noreturn]] void ErrorReport(const pc::RunError& error);
// "*Break*" at the cursor, then the end of the run.
[[noreturn]] void BreakReport();

// Starts a run on the current machine (a new pc::RunState: every layer's state as at the
// start of a process), runs the start-up checks, then `program`; turns a run-time error into its
// report and returns the exit code of the run. The run's state stays readable until the next run.
int RunProgram(const std::function<void()>& program);

// ---- the parts of the report, for the rest of the console layer and for tests ----
// The text of an error number or fixed message; "Unprintable error" for a number without one.
std::string_view ErrorText(uint16_t number);
// The 8-character name of the module whose source file is `fileName`.
std::string_view ModuleName(std::string_view fileName);
// The code address of a call site, "SSSS:OOOO": the module's segment and an offset that stays
// the same from run to run and from build to build, whichever compiler made it. The offset comes
// from the file and the line alone: compilers count a call's column differently (gcc from its
// parenthesis, clang from the start of the expression).
std::string CodeAddress(std::string_view fileName, uint32_t line);
inline std::string CodeAddress(const pc::SourceLocation& where) {
  return CodeAddress(where.file_name(), where.line());
}
// The end of the run after a report or a break: tones stopped, the key wait when the console is
// interactive, the console restored. Start-up failures (9800h on) skip the last two. The exit code
// is 1 after a report and 0 after the break.
[[noreturn]] void EndRun(uint16_t number);
// The report of the lowest start-up layer ("run-time error R6002" ...): exit code 255, nothing
// restored.
[[noreturn]] void LowestLayerReport(uint16_t number);

}  // namespace console
