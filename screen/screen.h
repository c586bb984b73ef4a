// All of the text screen primitives.
//
// Errors. A call the primitives cannot carry out (a rectangle larger than the buffer given, a save
// area that runs past its buffer, packed streams that do not fit) is a run-time error, raised with
// pc::RaiseError for the caller's call site and reported by the run: nothing has moved by
// then. Values the routines are documented to take (sizes below 1, an unknown frame style, shadow
// or effect) are no error and are drawn as documented. Inside the layer a helper may answer false
// to the one routine that calls it, which raises the error; nothing else is reported another way.
#pragma once

#include "screen/color_fill.h"
#include "screen/dos_date.h"
#include "screen/region.h"
#include "screen/speaker_peek.h"
#include "screen/text_output.h"
#include "screen/window_drawing.h"
