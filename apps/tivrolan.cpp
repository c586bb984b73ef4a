// tivrolan: the calendar on the emulated PC, shown in the terminal it is started from.
#include <cstdio>
#include <exception>

#include "apps/docs/program_docs.h"
#include "calendar/program.h"
#include "console/error_report.h"
#include "faces/terminal/terminal.h"
#include "faces/terminal/tty.h"

int main(int argc, char** argv) {
  // The command line first: --help, --version and a wrong option start nothing.
  if (const auto exit = cli::Handle(apps::TerminalProgram(), argc, argv)) return *exit;
  // Before anything is opened: a closed standard descriptor must not become the terminal's or a
  // pipe's number.
  if (!faces::OpenClosedStandardDescriptors()) {
    std::fprintf(stderr, "tivrolan: cannot open /dev/null for a closed standard input or output\n");
    return 1;
  }
  int exitCode = 0;
  try {
    auto face = faces::MakeTerminalFace();
    pc::MachineScope scope(face->Pc());
    exitCode = console::RunProgram(calendar::MainProgram);
  } catch (const faces::DisplayError& e) {
    std::fprintf(stderr, "tivrolan: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    // Only a fault of the program itself gets here. The machine is gone by now, so the terminal
    // is back in its own state and the message lands below the last screen.
    std::fprintf(stderr, "tivrolan: internal error: %s\n", e.what());
    return 70;
  }
  return exitCode;
}
