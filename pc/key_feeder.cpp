/*
 * Moves typed keys into the clock-ordered pending queue as far as the keyboard buffer has room.
 * Feed links the two queues, while Queue called directly skips the room check.
 */
#include "pc/key_feeder.h"

#include <algorithm>

namespace pc {

void KeyFeeder::Queue(const KeyEvent& event, uint64_t clock) {
  auto it = std::upper_bound(pending_.begin(), pending_.end(), clock,
                             [](uint64_t c, const Pending& k) { return c < k.clock; });
  pending_.insert(it, Pending{clock, event});
}

int KeyFeeder::Room() const {
  int queued = 0;
  for (const Pending& k : pending_)
    if (k.event.kind != KeyEvent::Kind::Modifier) ++queued;
  // With 12 words in the buffer and 2 pending, 1 is left; keys queued directly can exceed the
  // capacity, hence the floor of 0.
  return std::max(0, KeyboardBuffer::kCapacity - buffer_.Count() - queued);
}

bool KeyFeeder::Feed(uint64_t now) {
  if (typed_.empty()) return false;
  int room = Room();
  bool handed = false;
  while (!typed_.empty()) {
    const bool needsRoom = typed_.front().kind != KeyEvent::Kind::Modifier;
    // Stops even when a modifier follows, so nothing overtakes the blocked key.
    if (needsRoom && room == 0) break;
    Queue(typed_.front(), now);
    typed_.pop_front();
    if (needsRoom) --room;
    handed = true;
  }
  return handed;
}

bool KeyFeeder::RunHeld(uint32_t run) const {
  if (run == 0) return false;
  const auto ofRun = [run](const KeyEvent& k) { return k.run == run; };
  return std::any_of(typed_.begin(), typed_.end(), ofRun) ||
         std::any_of(pending_.begin(), pending_.end(), [&](const Pending& k) { return ofRun(k.event); });
}

KeyFeeder::Pending KeyFeeder::TakeNext() {
  // The queue must not be empty: check NextDue first.
  const Pending key = pending_.front();
  pending_.erase(pending_.begin());
  return key;
}

}  // namespace pc
