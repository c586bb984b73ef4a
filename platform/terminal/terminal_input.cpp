#include "platform/terminal/terminal_input.h"

#include <algorithm>

namespace platform {

int PollTimeout(uint64_t now, uint64_t wake) {
  if (wake == 0) return -1;
  const uint64_t clocks = wake > now ? wake - now : 0;
  // Capped before the conversion, so that it cannot overflow.
  constexpr uint64_t kMinute = 60000;
  // Rounding up matters for short waits: one clock left gives 1 ms, where 0 would make poll()
  // return at once, too early.
  const uint64_t ms = (std::min(clocks, kMinute * kPitHz) * 1000 + kPitHz - 1) / kPitHz;
  return static_cast<int>(std::min(ms, kMinute));
}

uint64_t Earlier(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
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
    // Pasted text never suspends, and the -1 of "no suspend key" matches nothing.
    const bool suspend = suspendChar_ > 0 && k.event.kind == KeyEvent::Kind::Key && !k.pasted &&
                         (k.event.word & 0xFF) == suspendChar_;
    o.suspend |= suspend;
    return suspend;
  });
  o.endRun = typed_.Take(decoded_, type);
  return o;
}

}  // namespace platform
