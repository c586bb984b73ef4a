// Run-time errors: the report, the break report, the end of the run after them, and the start-up
// checks. `RunProgram` is the one top level: `main` and the whole-program tests call it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/run_error.h"

namespace console {

// Writes the report for `error` and ends the run (throws platform::ProgramEnd).
[[noreturn]] void ErrorReport(const platform::RunError& error);
// "*Break*" at the cursor, then the end of the run.
[[noreturn]] void BreakReport();

// Runs the start-up checks, then `program`; turns a run-time error into its report and returns
// the exit code of the run.
int RunProgram(const std::function<void()>& program);

}  // namespace console
