#include "faces/window/sdl_speaker.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cmath>

namespace faces::window {

namespace {
constexpr int kBufferSamples = 1024;  // about 21 ms at 48 kHz, the size SDL is asked for

// SDL's ALSA backend lets ALSA report trouble (no card, no configuration) on stderr; the program is
// quiet where there is no sound. SDL loads the same libasound, so this reaches it.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// An SDL thread (whose per-thread state SDL frees when it ends) with every signal blocked: signals
// are the program's thread's business (SIGINT ends the run there, SIGTERM closes the window), and SDL's
// device thread, started from it, inherits the mask.
SDL_Thread* StartQuietThread(SDL_ThreadFunction f, void* data) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  SDL_Thread* thread = SDL_CreateThread(f, "speaker open", data);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}
}  // namespace

SdlSpeaker::~SdlSpeaker() {
  Join();
  CloseDevice();
}

// The audio subsystem comes and goes with the device: some of SDL's backends keep a thread of
// their own polling for new devices while it is up (ALSA's, ten times a second).
void SdlSpeaker::Open() {
  snd_lib_error_set_handler(QuietAlsa);
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec have{};
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(SpeakerSynth::kSampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferSamples;
    want.callback = &SdlSpeaker::Fill;
    want.userdata = this;
    // The format is ours to keep: SDL converts for the device where it must.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (device == 0) {
    state_ = State::Failed;  // no sound here: the program carries on without
    early_.clear();
    return;
  }
  const uint64_t clocks = static_cast<uint64_t>(have.samples) * pc::kPitHz / SpeakerSynth::kSampleRate;
  if (!synth_) synth_.emplace();  // its band-limiting kernel is worked out here, off the program's path
  if (!timing_ || clocks != bufferClocks_) timing_ = std::make_unique<BurstTiming>(clocks);
  bufferClocks_ = clocks;
  // The device starts empty, as one that was stopped.
  for (const pc::Event& e : early_) {
    pc::Event placed = e;
    placed.clock = timing_->Place(e.clock, synth_->RenderClock(), synth_->Silent(), true);
    synth_->Consume(placed);
  }
  early_.clear();
  quiet_ = 0;
  idlePosted_ = false;
  device_ = device;
  state_ = State::Open;
  // Not under the lock: SDL holds the device's own while it calls `Fill`, which takes ours.
  lock.unlock();
  SDL_PauseAudioDevice(device, 0);
}

void SdlSpeaker::Join() {
  if (opener_) SDL_WaitThread(opener_, nullptr);
  opener_ = nullptr;
}

void SdlSpeaker::CloseDevice() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
}

void SdlSpeaker::OnEvent(const pc::Event& event) {
  if (!IsSpeakerEvent(event.kind)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  switch (state_) {
    case State::Failed:
      return;
    case State::Open: {
      pc::Event placed = event;
      placed.clock = timing_->Place(event.clock, synth_->RenderClock(), synth_->Silent(), false);
      synth_->Consume(placed);
      quiet_ = 0;
      idlePosted_ = false;
      return;
    }
    case State::Closed:
    case State::Opening:
      early_.push_back(event);
      // What only sets up the timer or switches the speaker off waits for a sound to go with.
      if (state_ == State::Closed && event.kind == pc::Event::Kind::SpeakerPort && (event.value & 2)) {
        Join();  // the last opening, long finished
        state_ = State::Opening;
        opener_ = StartQuietThread(
            [](void* self) {
              static_cast<SdlSpeaker*>(self)->Open();
              return 0;
            },
            this);
        if (!opener_) {
          state_ = State::Failed;  // no thread to open it on: no sound
          early_.clear();
        }
      }
      return;
  }
}

void SdlSpeaker::LetGoIfIdle() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::Open || !synth_->Silent() || quiet_ < kIdleSamples) return;
    state_ = State::Closed;
  }
  CloseDevice();
}

void SdlSpeaker::Fill(void* self, Uint8* stream, int bytes) {
  auto* s = static_cast<SdlSpeaker*>(self);
  const auto count = static_cast<size_t>(bytes) / sizeof(int16_t);
  float samples[4096];
  auto* out = reinterpret_cast<int16_t*>(stream);
  bool post = false;
  const bool muted = s->muted_;
  {
    std::lock_guard<std::mutex> lock(s->mutex_);
    for (size_t done = 0; done < count;) {
      const size_t n = std::min(count - done, sizeof samples / sizeof samples[0]);
      s->synth_->Render(samples, n);
      float peak = 0;
      for (size_t i = 0; i < n; ++i) {
        const float v = std::clamp(samples[i], -1.0f, 1.0f);
        peak = std::max(peak, std::abs(v));
        out[done + i] = muted ? 0 : static_cast<int16_t>(std::lrint(v * 32767.0f));
      }
      s->quiet_ = s->synth_->Silent() && peak < 1.0f / 32768 ? s->quiet_ + n : 0;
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

}  // namespace faces::window
