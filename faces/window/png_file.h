// Pictures saved as PNG files (libpng).
#pragma once

#include <cstdint>
#include <string>

namespace faces::window {

// Writes `width` x `height` pixels (row-major, 0x00RRGGBB) to `path` as an 8-bit RGB PNG. On
// failure returns false with the reason in `error`, and leaves no file behind.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, std::string& error);

}  // namespace faces::window
