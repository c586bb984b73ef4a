#include "calendar/program.h"

#include "calendar/cascade.h"
#include "calendar/startup.h"
#include "console/console.h"

namespace calendar {

void MainProgram() {
  const int16_t year = StartupScreen();
  OpeningScreen(year);
  console::EndProgram();
}

}  // namespace calendar
