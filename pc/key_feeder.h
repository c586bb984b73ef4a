// The key feeder: input on its way to INT 09h.
//
// Two queues. The pending keys are handed over and wait only for their clock: each goes through
// INT 09h when it falls due, whatever the buffer holds then (the headless machine's script uses
// this directly, so a full buffer drops a scripted key as the BIOS does). The typed keys are what a
// face typed: the BIOS drops a key that finds its buffer full, so each is held and handed over, in
// the order typed, as soon as the buffer has room. However much is typed ahead or pasted, none is
// lost. A modifier pressed alone needs no room, but waits behind the keys typed before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/keyboard.h"

namespace pc {

class KeyFeeder {
 public:
  struct Pending {
    uint64_t clock;
    KeyEvent event;
  };

  explicit KeyFeeder(const KeyboardBuffer& buffer) : buffer_(buffer) {}

  // Hands `event` over for delivery at `clock` (after any handed over for the same clock).
  void Queue(const KeyEvent& event, uint64_t clock);
  // Holds a typed key until the buffer has room.
  void Type(const KeyEvent& event) { typed_.push_back(event); }
  // Keys typed and not handed over yet.
  size_t Held() const { return typed_.size(); }
  // Whether keys of `run` (not 0) are still to come: held, or handed over and not yet delivered.
  bool RunHeld(uint32_t run) const;
  // Hands over, at `now`, the held keys the buffer has room for; true when any went.
  bool Feed(uint64_t now);
  // How many more key words the buffer can take, less the keys handed over and not yet delivered.
  int Room() const;

  // The clock of the next key due (UINT64_MAX when none is), and that key, taken out.
  uint64_t NextDue() const { return pending_.empty() ? UINT64_MAX : pending_.front().clock; }
  Pending TakeNext();

 private:
  const KeyboardBuffer& buffer_;
  std::vector<Pending> pending_;  // sorted by clock
  std::deque<KeyEvent> typed_;
};

}  // namespace pc
