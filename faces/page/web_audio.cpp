#include "faces/page/web_audio.h"

#include <algorithm>
#include <cmath>

namespace faces::page {

WebSpeaker::WebSpeaker(void (*wake)())
    : wake_(wake), timing_(kQueueSamples * pc::kPitHz / SpeakerSynth::kSampleRate) {}

void WebSpeaker::OnEvent(const pc::Event& event) {
  if (!IsSpeakerEvent(event.kind)) return;
  // The last event of each kind is the speaker's state: a new mode also starts a new count.
  if (event.kind == pc::Event::Kind::Channel2Mode)
    std::erase_if(state_, [](const pc::Event& e) { return e.kind == pc::Event::Kind::Channel2Load; });
  std::erase_if(state_, [&](const pc::Event& e) { return e.kind == event.kind; });
  state_.push_back(event);
  if (!synth_) return;
  pc::Event placed = event;
  placed.clock = timing_.Place(event.clock, synth_->RenderClock(), synth_->Silent(), paused_);
  synth_->Consume(placed);
  if (paused_ && !synth_->Silent()) {
    paused_ = false;
    quiet_ = 0;
    if (wake_) wake_();
  }
}

void WebSpeaker::Start() {
  if (synth_) return;
  synth_ = std::make_unique<SpeakerSynth>(0);
  // The speaker as the program has set it up so far, in effect from the first sample on.
  for (pc::Event e : state_) {
    e.clock = 0;
    synth_->Consume(e);
  }
  if (!synth_->Silent()) {
    paused_ = false;
    if (wake_) wake_();
  }
}

const float* WebSpeaker::Render(size_t count, bool& idle) {
  samples_.assign(count, 0.0f);
  idle = true;
  if (!synth_ || paused_) return samples_.data();
  synth_->Render(samples_.data(), count);
  float peak = 0;
  for (float& v : samples_) {
    v = std::clamp(v, -1.0f, 1.0f);
    peak = std::max(peak, std::abs(v));
  }
  quiet_ = synth_->Silent() && peak < 1.0f / 32768 ? quiet_ + count : 0;
  // Once the queue holds nothing but silence, the worklet can stop asking until the next sound.
  paused_ = quiet_ >= kIdleSamples;
  idle = paused_;
  return samples_.data();
}

}  // namespace faces::page
