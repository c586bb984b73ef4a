// Where a face's speaker sound goes: its audio output, fed the machine's speaker events.
#pragma once

#include "pc/event_log.h"

namespace faces {

class SpeakerSink {
 public:
  virtual ~SpeakerSink() = default;
  // A speaker event (port 61h, channel 2), in order, stamped with its clock. Other kinds are
  // ignored.
  virtual void OnEvent(const pc::Event& event) = 0;
};

}  // namespace faces
