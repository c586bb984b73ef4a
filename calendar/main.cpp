// tivrolan: the calendar on the emulated PC, shown in the terminal it is started from.
#include "calendar/program.h"
#include "console/error_report.h"
#include "platform/terminal.h"

int main() {
  auto machine = platform::MakeTerminalMachine();
  platform::MachineScope scope(*machine);
  return console::RunProgram(calendar::MainProgram);
}
