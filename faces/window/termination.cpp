#include "faces/window/termination.h"

#include <signal.h>

namespace faces::window {

namespace {

volatile sig_atomic_t gAsked = 0;

void Note(int) {
  gAsked = 1;
}

}  // namespace

void CatchTermination() {
  gAsked = 0;
  struct sigaction action {};
  action.sa_handler = Note;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the libraries' reads and writes go on undisturbed
  sigaction(SIGTERM, &action, nullptr);
}

bool TerminationAsked() {
  return gAsked != 0;
}

}  // namespace faces::window
