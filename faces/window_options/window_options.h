// What the command line asks of the window face's window: a header of its own, so that what reads
// the command line (and writes the manual from it) needs none of the window's libraries. What the
// command line leaves unsaid is as the user last left it (the window's settings file), else the
// default.
#pragma once

#include <optional>

namespace faces {

struct WindowOptions {
  int scale = 0;                 // the window's first scale; 0 = not given
  std::optional<bool> aspect43;  // rows stretched to a 4:3 picture, as a VGA monitor showed mode 3
  std::optional<bool> fill;      // the picture as large as the window allows, in proportion
  std::optional<bool> mute;      // the speaker silent
  bool remember = true;          // the settings file read at the start and written as they change
};

}  // namespace faces
