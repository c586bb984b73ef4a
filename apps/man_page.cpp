// man_page writes a program's manual page from the description its --help comes from:
//   man_page tivrolan|tivrolan-vga DATE OUTPUT
#include <cstdio>
#include <string>
#include <string_view>

#include "apps/docs/program_docs.h"
#include "apps/vga_docs/vga_program_docs.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: man_page tivrolan|tivrolan-vga DATE OUTPUT\n");
    return 2;
  }
  const std::string_view name = argv[1];
  // VgaProgram's option callbacks keep a reference to this, so it is declared before `program` and
  // outlives it. ManPage runs no callback, so nothing is written to it.
  faces::WindowOptions unused;
  cli::Program program;
  if (name == "tivrolan")
    program = apps::TerminalProgram();
  else if (name == "tivrolan-vga")
    program = apps::VgaProgram(unused);
  else {
    std::fprintf(stderr, "man_page: no program called %s\n", argv[1]);
    return 2;
  }
  const std::string page = cli::ManPage(program, argv[2]);
  std::FILE* out = std::fopen(argv[3], "w");
  // fclose writes out what is still buffered, so a full disk may show up there first; its result
  // counts as much as that of fputs.
  if (!out || std::fputs(page.c_str(), out) < 0 || std::fclose(out) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
