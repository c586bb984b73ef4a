/*
 * Puts each output character in the log before the host or the screen gets it.
 */
#include "pc/dos.h"

namespace pc {

void Dos::DirectOutput(uint8_t ch) {
  log_.Record(Event::Kind::ConsoleOutput, ch);
  host_.ConsoleOutput(ch);
  if (stdoutRedirected_) {
    log_.Record(Event::Kind::StdoutByte, ch);
    host_.WriteStdout(ch);
  } else {
    video_.Teletype(ch);
  }
}

}  // namespace pc
