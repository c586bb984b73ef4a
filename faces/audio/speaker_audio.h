// The PC speaker made audible: the timeline of port 61h and timer channel 2 turned into sound on
// the audio device.
#pragma once

#include <memory>

#include "faces/host/speaker_sink.h"

namespace faces {

// The speaker on the default audio device. Making the sink costs nothing: its own thread opens the
// device at the first sound, and where there is none the sink stays silent (and quiet).
std::unique_ptr<SpeakerSink> OpenSpeakerAudio();
// The same on a named ALSA device ("null" plays nowhere), with the ALSA library loaded by the
// name given (a test's stand-in that passes the calls on to ALSA).
std::unique_ptr<SpeakerSink> OpenSpeakerAudio(const char* device, const char* library = "libasound.so.2");

}  // namespace faces
