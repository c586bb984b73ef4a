// The main program (module ZURAZ2): start-up screen, month cascade, date query loop and exit.
#pragma once

namespace calendar {

// The whole application flow. It ends only through EndProgram or a fatal error, never by return.
void MainProgram();

}  // namespace calendar
