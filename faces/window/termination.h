// SIGTERM, which a desktop session sends its programs when the user logs out (and `kill` sends by
// default), asks the window to close: the run ends as from its close button, with exit code 0.
#pragma once

namespace faces::window {

// Catches SIGTERM from now on. The handler only notes it (nothing else is safe in a handler), and
// the event loop looks at `TerminationAsked` each time it wakes. SDL takes a wait up again after
// a signal, so that is at the next event, timer interrupt or blink: a fraction of a second while
// the cursor or a text blinks, as it does wherever the program waits for a key.
void CatchTermination();

// Whether SIGTERM has come since the last `CatchTermination`.
bool TerminationAsked();

}  // namespace faces::window
