// tivrolan-vga: the calendar on the emulated PC, shown in a window as its VGA showed it.
#include <cstdio>
#include <exception>

#include "apps/vga_docs/vga_program_docs.h"
#include "calendar/program.h"
#include "console/error_report.h"
#include "faces/window/window_face.h"

int main(int argc, char** argv) {
  // The command line first: --help, --version and a wrong option open no window.
  faces::WindowOptions options;
  if (const auto exit = cli::Handle(apps::VgaProgram(options), argc, argv)) return *exit;
  int exitCode = 0;
  try {
    auto face = faces::MakeWindowFace(options);
    pc::MachineScope scope(face->Pc());
    exitCode = console::RunProgram(calendar::MainProgram);
  } catch (const faces::DisplayError& e) {
    std::fprintf(stderr, "tivrolan-vga: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tivrolan-vga: internal error: %s\n", e.what());
    return 70;
  }
  return exitCode;
}
