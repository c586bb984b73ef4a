// Where a picture of the window is saved, found on this system: the user's pictures folder as
// `xdg-user-dir PICTURES` names it, else the current folder, and there a file name not yet taken
// (the choice itself is `PicturesFolder` and `PicturePath`, in window_plan.h).
#pragma once

#include <cstdint>
#include <string>

namespace faces::window {

// The path for a new picture taken at `time` (seconds since the epoch).
std::string NewPicturePath(int64_t time);

}  // namespace faces::window
