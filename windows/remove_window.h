// Removing the top window: the screen under it and its shadow is given back as it was when it opened.
#pragma once

namespace windows {

// Unpacks the top window's save area onto the screen, lowers the window count and plays the closing
// sound. With no window open it ends the program with "No window to remove.".
void RemoveWindow();

}  // namespace windows
