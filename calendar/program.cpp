#include "calendar/program.h"

#include "calendar/startup.h"
#include "console/console.h"

namespace calendar {

void MainProgram() {
  StartupScreen();
  console::EndProgram();
}

}  // namespace calendar
