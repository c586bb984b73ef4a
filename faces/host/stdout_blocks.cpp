/*
 * Drains the held bytes to descriptor 1.
 */
#include "faces/host/stdout_blocks.h"

#include <unistd.h>

#include <cerrno>

namespace faces {

void StdoutBlocks::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    // write() may take only part: after 1000 of 4096 bytes, the next pass offers the remaining
    // 3096.
    const ssize_t w = write(1, buffer_.data() + done, buffer_.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  buffer_.clear();
}

}  // namespace faces
