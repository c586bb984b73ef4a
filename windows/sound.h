// The window manager's sound effects as a window opens and closes, chosen by `SoundEffect`.
#pragma once

#include <cstdint>

namespace windows {

// The codes of `SoundEffect` by name; any other code is silent too.
enum class Sound : int16_t { Silent = 0, Click = 1, Beep = 2, Sweep = 3 };

// Sets `SoundEffect` for the window operations that follow.
void UseSound(Sound sound);

// After the covered screen was saved, before the window is drawn: 1 click, 2 beep, 3 rising sweep.
void OpenSound();
// After the screen under a removed window was restored: 1 click, 2 beep, 3 falling sweep.
void CloseSound();

}  // namespace windows
