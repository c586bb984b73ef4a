// The peer for the terminal output figures: the same frames drawn by ncurses for TERM=xterm-256color,
// its usual way of painting a screen (a window of cells with colour pairs, the cursor moved and
// shown or hidden, one refresh per frame), with the bytes it writes counted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "faces/terminal/render.h"

namespace bench {

struct RecordedFrame {
  std::array<uint16_t, 2000> cells;
  pc::Cursor cursor;
  bool afterEsc = false;  // presented after the ESC that ends the run was typed
};

struct PeerBytes {
  size_t total = 0, afterEsc = 0;
};

PeerBytes ReplayWithNcurses(const std::vector<RecordedFrame>& frames);

}  // namespace bench
