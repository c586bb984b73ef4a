/*
 * Queues blocks of input and hands them out bytewise, reporting the end only once the queue is
 * empty.
 */
#include "faces/host/stdin_reader.h"

#include <unistd.h>

#include <cerrno>

namespace faces {

bool ReadEnded(ssize_t n, int error) {
  // EINTR and EAGAIN mean only that nothing came this time, so neither ends the input.
  return n == 0 || (n < 0 && error != EINTR && error != EAGAIN);
}

void StdinReader::Read(int fd) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  Keep(buf, n, errno);
}

void StdinReader::Keep(const char* buf, ssize_t n, int error) {
  if (n > 0)
    bytes_.insert(bytes_.end(), buf, buf + n);
  else if (ReadEnded(n, error))
    eof_ = true;
}

bool StdinReader::Take(uint8_t& byte, bool& eof) {
  eof = false;
  if (!bytes_.empty()) {
    byte = bytes_.front();
    bytes_.pop_front();
    return true;
  }
  eof = eof_;
  return false;
}

}  // namespace faces
