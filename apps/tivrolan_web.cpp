// tivrolan in a web page: the calendar on the emulated PC, shown on the page's canvas.
#include <cstdio>
#include <exception>

#include "calendar/program.h"
#include "console/error_report.h"
#include "platform/web/web_machine.h"

int main() {
  int exitCode = 0;
  try {
    auto face = platform::web::MakeWebFace();
    platform::MachineScope scope(face->Pc());
    exitCode = console::RunProgram(calendar::MainProgram);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tivrolan: internal error: %s\n", e.what());
    exitCode = 70;
  }
  platform::web::ProgramEnded(exitCode);
  return exitCode;
}
