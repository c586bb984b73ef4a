// Placeholder until the speaker synthesis lands: no audio device.
#include "platform/speaker_audio.h"

namespace platform {

std::unique_ptr<SpeakerSink> OpenSpeakerAudio() { return nullptr; }

}  // namespace platform
