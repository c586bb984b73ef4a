// What the command line asks of the desktop face's window: a header of its own, so that what reads
// the command line (and writes the manual from it) needs none of the window's libraries.
#pragma once

namespace platform {

struct DesktopOptions {
  int scale = 0;          // the window's first scale; 0 = the largest that fits the display
  bool aspect43 = false;  // rows stretched to a 4:3 picture, as a VGA monitor showed mode 3
  bool fill = false;      // the picture as large as the window allows, in proportion, not whole multiples
};

}  // namespace platform
