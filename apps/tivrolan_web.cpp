// tivrolan in a web page: the calendar on the emulated PC, shown on the page's canvas.
#include <cstdio>
#include <exception>

#include "calendar/program.h"
#include "console/error_report.h"
#include "faces/page/page_machine.h"

int main() {
  int exitCode = 0;
  try {
    auto face = faces::page::MakePageFace();
    pc::MachineScope scope(face->Pc());
    exitCode = console::RunProgram(calendar::MainProgram);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tivrolan: internal error: %s\n", e.what());
    exitCode = 70;
  }
  faces::page::ProgramEnded(exitCode);
  return exitCode;
}
