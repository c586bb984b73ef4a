// The page face: the PC in real time in a browser page, shown on a canvas.
#pragma once

#include <memory>

#include "faces/host/face.h"

namespace faces::page {

// The face for a run in the page, with the machine it runs (`Pc()`): the screen on the page's canvas, the
// keyboard from the page's key events, the speaker through Web Audio, the date the browser's local date. Only
// one exists at a time: the page's key and audio callbacks reach it.
std::unique_ptr<Face> MakePageFace();

// Tells the page that the program has ended with `exitCode`; its last picture stays on the canvas.
void ProgramEnded(int exitCode);

}  // namespace faces::page
