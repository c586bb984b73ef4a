/*
 * Runs start-up first, as it creates the window arrays and supplies the year.
 */
#include "calendar/program.h"

#include "calendar/cascade.h"
#include "calendar/query_loop.h"
#include "calendar/startup.h"

namespace calendar {

void MainProgram() {
  const int16_t year = StartupScreen();
  OpeningScreen(year);
  QueryLoop();
}

}  // namespace calendar
