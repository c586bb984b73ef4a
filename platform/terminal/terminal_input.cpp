#include "platform/terminal/terminal_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

int PollTimeout(uint64_t now, uint64_t wake) {
  if (wake == 0) return -1;
  const uint64_t clocks = wake > now ? wake - now : 0;
  // Capped before the conversion, so that it cannot overflow.
  constexpr uint64_t kMinute = 60000;
  const uint64_t ms = (std::min(clocks, kMinute * kPitHz) * 1000 + kPitHz - 1) / kPitHz;
  return static_cast<int>(std::min(ms, kMinute));
}

uint64_t Earlier(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

bool ReadEnded(ssize_t n, int error) {
  return n == 0 || (n < 0 && error != EINTR && error != EAGAIN);
}

void StdinReader::Read(int fd) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0)
    bytes_.insert(bytes_.end(), buf, buf + n);
  else if (ReadEnded(n, errno))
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

TerminalKeys::Outcome TerminalKeys::Feed(std::string_view bytes, uint64_t now, std::vector<KeyEvent>& type) {
  decoded_.clear();
  decoder_.Feed(bytes, now, decoded_);
  return Keep(type);
}

TerminalKeys::Outcome TerminalKeys::Expire(uint64_t now, std::vector<KeyEvent>& type) {
  decoded_.clear();
  decoder_.Expire(now, decoded_);
  return Keep(type);
}

TerminalKeys::Outcome TerminalKeys::Keep(std::vector<KeyEvent>& type) {
  Outcome o;
  // Such a key can only have come as a sequence: the byte itself never reaches us.
  std::erase_if(decoded_, [&](const DecodedKey& k) {
    const bool suspend = suspendChar_ > 0 && k.event.kind == KeyEvent::Kind::Key && !k.pasted &&
                         (k.event.word & 0xFF) == suspendChar_;
    o.suspend |= suspend;
    return suspend;
  });
  o.endRun = typed_.Take(decoded_, type);
  return o;
}

}  // namespace platform
