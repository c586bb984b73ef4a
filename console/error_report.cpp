// Placeholder until the error report lands: ends the run with exit code 0.
#include "console/error_report.h"

#include "console/console.h"
#include "console/tones.h"

namespace console {

void ErrorReport(const platform::RunError&) {
  StopTones();
  RestoreConsole();
  throw platform::ProgramEnd(0);
}

void BreakReport() { ErrorReport(platform::RunError(platform::error::kBreak, std::source_location::current())); }

int RunProgram(const std::function<void()>& program) {
  try {
    try {
      program();
    } catch (const platform::RunError& e) {
      ErrorReport(e);
    }
  } catch (const platform::ProgramEnd& end) {
    return end.ExitCode;
  }
  return 0;
}

}  // namespace console
