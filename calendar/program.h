// The main program (module ZURAZ2): start-up screen, month cascade, date query loop and exit.
//
// Errors. An answer the calendar cannot take is no error: it is refused on the prompt window (the
// bell, the reason on its frame) and asked again. Anything else ends the run the way the layers
// below end it: a run-time error for a value a routine cannot work with (a year below 1), the
// window manager's fatal messages, and the normal end through EndProgram.
#pragma once

namespace calendar {

// The whole application flow. It ends only through EndProgram or a fatal error, never by return.
void MainProgram();

}  // namespace calendar
