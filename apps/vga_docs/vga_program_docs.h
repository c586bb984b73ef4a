// tivrolan-vga's command line and manual (see program_docs.h).
#pragma once

#include "apps/docs/program_docs.h"
#include "faces/window_options/window_options.h"

namespace apps {

// The window program; its options are read into `options`, which must outlive the result.
cli::Program VgaProgram(faces::WindowOptions& options);

// The largest first scale --scale takes.
inline constexpr int kMaxScale = 99;

}  // namespace apps
