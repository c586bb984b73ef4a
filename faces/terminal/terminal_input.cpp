#include "faces/terminal/terminal_input.h"

#include <algorithm>

namespace faces {

int PollTimeout(uint64_t now, uint64_t wake) {
  if (wake == 0) return -1;
  const uint64_t clocks = wake > now ? wake - now : 0;
  // Capped before the conversion, so that it cannot overflow.
  constexpr uint64_t kMinute = 60000;
  const uint64_t ms = (std::min(clocks, kMinute * pc::kPitHz) * 1000 + pc::kPitHz - 1) / pc::kPitHz;
  return static_cast<int>(std::min(ms, kMinute));
}

uint64_t Earlier(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

TerminalKeys::Outcome TerminalKeys::Feed(std::string_view bytes, uint64_t now,
                                         std::vector<pc::KeyEvent>& type) {
  decoded_.clear();
  decoder_.Feed(bytes, now, decoded_);
  SortRuns(true, now);
  return Keep(type);
}

TerminalKeys::Outcome TerminalKeys::Expire(uint64_t now, std::vector<pc::KeyEvent>& type) {
  decoded_.clear();
  decoder_.Expire(now, decoded_);
  SortRuns(false, now);
  if (!pasteHeld_.empty() && now >= lastPasteByte_ + kPasteSilence) ReleasePaste();
  return Keep(type);
}

void TerminalKeys::SortRuns(bool fromRead, uint64_t now) {
  ready_.clear();
  size_t typedKeys = 0;
  for (const DecodedKey& k : decoded_) typedKeys += !k.pasted && k.event.kind == pc::KeyEvent::Kind::Key;
  const uint32_t readRun = fromRead && typedKeys >= 2 ? ++lastRun_ : 0;
  for (DecodedKey k : decoded_) {
    if (k.pasted) {
      if (pasteHeld_.empty() && pasteRun_ == 0) pasteRun_ = ++lastRun_;
      k.event.run = pasteRun_;
      pasteHeld_.push_back(k);
      // A paste too long to hold goes on in pieces, all of one run.
      if (pasteHeld_.size() >= TypedKeys::kLimit) {
        ReleasePaste();
        pasteRun_ = k.event.run;
      }
      continue;
    }
    // A key from outside the paste: the paste has ended.
    if (pasteRun_ != 0) ReleasePaste();
    if (k.event.kind == pc::KeyEvent::Kind::Key) k.event.run = readRun;
    ready_.push_back(k);
  }
  if (fromRead && decoder_.InPaste()) lastPasteByte_ = now;
  if (pasteRun_ != 0 && !decoder_.InPaste()) ReleasePaste();
}

void TerminalKeys::ReleasePaste() {
  ready_.insert(ready_.end(), pasteHeld_.begin(), pasteHeld_.end());
  pasteHeld_.clear();
  pasteRun_ = 0;
}

TerminalKeys::Outcome TerminalKeys::Keep(std::vector<pc::KeyEvent>& type) {
  Outcome o;
  // Such a key can only have come as a sequence: the byte itself never reaches us.
  std::erase_if(ready_, [&](const DecodedKey& k) {
    const bool suspend = suspendChar_ > 0 && k.event.kind == pc::KeyEvent::Kind::Key && !k.pasted &&
                         (k.event.word & 0xFF) == suspendChar_;
    o.suspend |= suspend;
    return suspend;
  });
  o.endRun = typed_.Take(ready_, type);
  return o;
}

}  // namespace faces
