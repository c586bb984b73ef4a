// All of the text screen primitives.
#pragma once

#include "screen/color_fill.h"
#include "screen/dos_date.h"
#include "screen/region.h"
#include "screen/speaker_peek.h"
#include "screen/text_output.h"
#include "screen/window_drawing.h"
