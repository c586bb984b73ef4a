// The window manager's sound effects as a window opens and closes, chosen by `SoundEffect`.
#pragma once

namespace windows {

// After the covered screen was saved, before the window is drawn: 1 click, 2 beep, 3 rising sweep.
void OpenSound();
// After the screen under a removed window was restored: 1 click, 2 beep, 3 falling sweep.
void CloseSound();

}  // namespace windows
