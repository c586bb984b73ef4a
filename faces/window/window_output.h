// Where the window's pixels go when it is not SDL's window surface: straight onto an X11 window or
// a Wayland surface, without the round trips and the renderer SDL's own ways would cost.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <vector>

namespace faces::window {

class WindowOutput {
 public:
  virtual ~WindowOutput() = default;
  // Puts `rects` of `canvas` (RGB888, the window's size) on the window.
  virtual void Put(SDL_Surface* canvas, const std::vector<SDL_Rect>& rects) = 0;
};

// The window's pixels put on an X11 window straight with XPutImage. SDL's own way (its window
// surface) waits for the X server to answer after every update, which would wake the program a
// second time for each change on screen; an image request needs no answer.
//
// Nothing (and SDL's surface is to be used) where `window` is not an X11 one with a 24-bit RGB
// visual in the host's byte order.
std::unique_ptr<WindowOutput> MakeX11Output(SDL_Window* window);
// Whether an X11 visual of these masks and depth, on a server whose images are `lsbFirst`, takes
// the canvas's pixels as they are.
bool X11TakesCanvas(unsigned long redMask, unsigned long greenMask, unsigned long blueMask, int depth,
                    bool lsbFirst);

// The window's pixels on a Wayland surface in shared-memory buffers, as a Wayland program without
// OpenGL draws (SDL's Wayland driver has no such surface of its own: it would go through its
// renderer and OpenGL). The canvas is the window's size in device pixels (SDL's size in pixels:
// the window asks SDL for the output's scale), and the buffers carry that scale, so an output at
// scale 2 shows them pixel for pixel. They go on a surface of our own over the window's (a
// subsurface), whose commits leave SDL's frame callback on the window's surface alone. Only the
// changed rectangles are copied and reported; a buffer the compositor still reads is never
// written, so each buffer catches up on what changed while it was away. The buffers' events come
// on a queue of our own, so SDL's dispatching never sees them.
//
// Nothing where `window` is not a Wayland one or the compositor offers no shared memory.
std::unique_ptr<WindowOutput> MakeWaylandOutput(SDL_Window* window);

}  // namespace faces::window
