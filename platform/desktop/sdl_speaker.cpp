#include "platform/desktop/sdl_speaker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>

namespace platform::desktop {

namespace {
constexpr int kBufferSamples = 1024;  // about 21 ms at 48 kHz, the size SDL is asked for

// SDL's ALSA backend lets ALSA report trouble (no card, no configuration) on stderr; the program is
// quiet where there is no sound. SDL loads the same libasound, so this reaches it.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

std::unique_ptr<SdlSpeaker> SdlSpeaker::Open(uint32_t idleEvent) {
  snd_lib_error_set_handler(QuietAlsa);
  std::unique_ptr<SdlSpeaker> speaker(new SdlSpeaker(idleEvent));
  // Opened once now, so that a desktop without sound is found out at the start.
  if (!speaker->OpenDevice()) return nullptr;
  return speaker;
}

SdlSpeaker::~SdlSpeaker() {
  CloseDevice();
}

// The audio subsystem comes and goes with the device: some of SDL's backends keep a thread of
// their own polling for new devices while it is up (ALSA's, ten times a second).
bool SdlSpeaker::OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(SpeakerSynth::kSampleRate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SdlSpeaker::Fill;
  want.userdata = this;
  // The format is ours to keep: SDL converts for the device where it must.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  const uint64_t clocks = static_cast<uint64_t>(have.samples) * kPitHz / SpeakerSynth::kSampleRate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!timing_ || clocks != bufferClocks_) timing_ = std::make_unique<BurstTiming>(clocks);
    bufferClocks_ = clocks;
    quiet_ = 0;
    idlePosted_ = false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlSpeaker::CloseDevice() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

void SdlSpeaker::OnEvent(const Event& event) {
  if (!IsSpeakerEvent(event.kind) || failed_) return;
  const bool stopped = device_ == 0;
  // A sound after a silence brings the device back, which then renders its whole buffer at once.
  // What only sets up the timer or switches the speaker off waits in the synthesizer until then.
  const bool sounds = event.kind == Event::Kind::SpeakerPort && (event.value & 2);
  if (stopped && sounds && !OpenDevice()) {
    failed_ = true;  // the device went away: the program carries on without sound
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Event placed = event;
  placed.clock = timing_->Place(event.clock, synth_.RenderClock(), synth_.Silent(), stopped);
  synth_.Consume(placed);
  quiet_ = 0;
  idlePosted_ = false;
}

void SdlSpeaker::LetGoIfIdle() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!synth_.Silent() || quiet_ < kIdleSamples) return;
  }
  CloseDevice();
}

void SdlSpeaker::Fill(void* self, Uint8* stream, int bytes) {
  auto* s = static_cast<SdlSpeaker*>(self);
  const auto count = static_cast<size_t>(bytes) / sizeof(int16_t);
  float samples[4096];
  auto* out = reinterpret_cast<int16_t*>(stream);
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(s->mutex_);
    for (size_t done = 0; done < count;) {
      const size_t n = std::min(count - done, sizeof samples / sizeof samples[0]);
      s->synth_.Render(samples, n);
      float peak = 0;
      for (size_t i = 0; i < n; ++i) {
        const float v = std::clamp(samples[i], -1.0f, 1.0f);
        peak = std::max(peak, std::abs(v));
        out[done + i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
      }
      s->quiet_ = s->synth_.Silent() && peak < 1.0f / 32768 ? s->quiet_ + n : 0;
      done += n;
    }
    if (s->quiet_ >= kIdleSamples && !s->idlePosted_) post = s->idlePosted_ = true;
  }
  if (post) {
    SDL_Event e{};
    e.type = s->idleEvent_;
    SDL_PushEvent(&e);
  }
}

}  // namespace platform::desktop
