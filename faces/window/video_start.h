// SDL's video started on a display that shows windows, with what the window needs set before it
// starts: the signals left alone, no GL, the screensaver allowed, no session bus started for it,
// Xlib's compose table cached, only the window systems the environment names tried, and the one
// X error SDL itself causes at the end let pass.
#pragma once

namespace faces::window {

// Starts SDL's video, or throws `DisplayError` with the one line to say why no window can be had.
void StartVideo();

}  // namespace faces::window
