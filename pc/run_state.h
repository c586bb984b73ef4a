// The state of one run of the program, beside the machine's own: what each layer keeps from one call
// to the next (the console's cursor and colours, the tone player's queue, the window manager's table).
#pragma once

#include <memory>
#include <vector>

namespace pc {

// One part per layer that keeps anything, each a plain struct of its own (the layer's names for its
// data as fields), made in its starting state the first time the layer asks for it. This layer knows
// none of them: a layer never sees the parts of the layers above it. `console::RunProgram` starts
// every run with a new RunState, as a process starts with fresh data; code that runs outside a run
// (a test of one routine) works on the machine's first one.
class RunState {
 public:
  template <class Part>
  Part& Get() {
    for (const Slot& slot : parts_) {
      if (slot.id == IdOf<Part>()) return *static_cast<Part*>(slot.part.get());
    }
    return Make<Part>();
  }

  // The part as at the start of a run.
  template <class Part>
  Part& Reset() {
    for (auto it = parts_.begin(); it != parts_.end(); ++it) {
      if (it->id == IdOf<Part>()) {
        parts_.erase(it);
        break;
      }
    }
    return Make<Part>();
  }

 private:
  struct Slot {
    const void* id;
    std::shared_ptr<void> part;  // deletes the part as its own type
  };

  template <class Part>
  static const void* IdOf() {
    static const char id = 0;
    return &id;
  }

  template <class Part>
  Part& Make() {
    auto part = std::make_shared<Part>();
    Part& made = *part;
    parts_.push_back({IdOf<Part>(), std::move(part)});
    return made;
  }

  std::vector<Slot> parts_;
};

}  // namespace pc
