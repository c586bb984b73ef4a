// Redirected standard input as a face holds it for the machine: the blocks read, taken a byte at a
// time, and its end. The terminal reads a block when poll() says one is ready; the window reads in a
// thread of its own, blocked in read(), and hands each block over under its lock (`Keep`).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>

namespace faces {

// Whether a read() that returned `n` with errno `error` says the other end is gone: end of file,
// or an error that is not worth another try.
bool ReadEnded(ssize_t n, int error);

class StdinReader {
 public:
  // Whether to wait for it: only while nothing read is waiting and it has not ended (a file at its
  // end is always readable and would never let the machine sleep).
  bool Watch() const { return bytes_.empty() && !eof_; }
  // Reads one block from `fd`, which is ready (or does not block).
  void Read(int fd);
  // What one read() into `buf` returned, `n` and then errno `error`: the bytes kept, or the end
  // noted (see `ReadEnded`).
  void Keep(const char* buf, ssize_t n, int error);
  // Whether the input has ended (what was read before may still wait to be taken).
  bool Ended() const { return eof_; }
  // The next byte read, if there is one; `eof` says whether the input is over and all taken.
  bool Take(uint8_t& byte, bool& eof);

 private:
  std::deque<uint8_t> bytes_;
  bool eof_ = false;
};

}  // namespace faces
