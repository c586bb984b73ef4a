// tivrolan: the calendar on the emulated PC, shown in the terminal it is started from.
#include <cstdio>
#include <exception>

#include "calendar/program.h"
#include "console/error_report.h"
#include "platform/terminal/terminal.h"

int main() {
  int exitCode = 0;
  try {
    auto machine = platform::MakeTerminalMachine();
    platform::MachineScope scope(*machine);
    exitCode = console::RunProgram(calendar::MainProgram);
  } catch (const std::exception& e) {
    // Only a fault of the program itself gets here. The machine is gone by now, so the terminal
    // is back in its own state and the message lands below the last screen.
    std::fprintf(stderr, "tivrolan: internal error: %s\n", e.what());
    return 70;
  }
  return exitCode;
}
