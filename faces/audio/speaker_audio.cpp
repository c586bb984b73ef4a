// The speaker on the audio device: ALSA's default device (which reaches PipeWire or PulseAudio on a
// desktop), fed from a thread of its own with what the synthesizer renders.
//
// Machine events arrive stamped in machine clocks as the program makes them; the output plays them
// a fixed lead behind, so that a burst of events keeps its own timing exactly. The lead is fixed
// afresh at the start of each burst, which also absorbs any drift between the machine's clock and
// the sound card's. After a while of silence the device is let go and the thread sleeps until the
// next sound, so a program that waits for a key costs nothing here either. The device is opened by
// that thread at the first sound, so a program that has not made one yet has not touched ALSA.
#include "faces/audio/speaker_audio.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "faces/audio/audio_synth.h"
#include "faces/audio/audio_timing.h"

namespace faces {

namespace {

// ALSA reports trouble (no card, no configuration) on stderr unless told otherwise; the program
// is quiet where there is no sound.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The ALSA library, loaded by the output thread when the first sound comes: mapping and relocating
// it at start would cost the first frame a sixth of its time. Without it there is no sound.
struct AlsaLibrary {
  decltype(&::snd_lib_error_set_handler) snd_lib_error_set_handler = nullptr;
  decltype(&::snd_pcm_open) snd_pcm_open = nullptr;
  decltype(&::snd_pcm_set_params) snd_pcm_set_params = nullptr;
  decltype(&::snd_pcm_get_params) snd_pcm_get_params = nullptr;
  decltype(&::snd_pcm_close) snd_pcm_close = nullptr;
  decltype(&::snd_pcm_drop) snd_pcm_drop = nullptr;
  decltype(&::snd_pcm_prepare) snd_pcm_prepare = nullptr;
  decltype(&::snd_pcm_wait) snd_pcm_wait = nullptr;
  decltype(&::snd_pcm_recover) snd_pcm_recover = nullptr;
  decltype(&::snd_pcm_avail_update) snd_pcm_avail_update = nullptr;
  decltype(&::snd_pcm_writei) snd_pcm_writei = nullptr;
  decltype(&::snd_config_update_free_global) snd_config_update_free_global = nullptr;

  // Loads the library and finds every call; false when it is not there. It stays loaded while
  // there is a device: ALSA keeps state of its own (configuration, plugins) behind it.
  bool Load(const char* name) {
    library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    auto find = [lib = library](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(lib, name));
      return call != nullptr;
    };
    return find(snd_lib_error_set_handler, "snd_lib_error_set_handler") &&
           find(snd_pcm_open, "snd_pcm_open") && find(snd_pcm_set_params, "snd_pcm_set_params") &&
           find(snd_pcm_get_params, "snd_pcm_get_params") && find(snd_pcm_close, "snd_pcm_close") &&
           find(snd_pcm_drop, "snd_pcm_drop") && find(snd_pcm_prepare, "snd_pcm_prepare") &&
           find(snd_pcm_wait, "snd_pcm_wait") && find(snd_pcm_recover, "snd_pcm_recover") &&
           find(snd_pcm_avail_update, "snd_pcm_avail_update") && find(snd_pcm_writei, "snd_pcm_writei") &&
           find(snd_config_update_free_global, "snd_config_update_free_global");
  }
  // Where no device opened: its configuration freed and the library let go, so that a machine
  // without sound does not keep half a megabyte of it for the rest of the run.
  void Unload() {
    if (!library) return;
    if (snd_config_update_free_global) snd_config_update_free_global();
    dlclose(library);
    *this = AlsaLibrary{};
  }

  void* library = nullptr;
};

constexpr unsigned kLatencyUs = 25000;                            // the device buffer
constexpr uint64_t kIdleSamples = SpeakerSynth::kSampleRate / 5;  // 200 ms of silence: let go

// Starts a thread with every signal blocked: signals are the main thread's business (its poll()
// must see them), never the audio output's.
template <typename F>
std::thread StartQuietThread(F f) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread thread(std::move(f));
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

class AlsaSpeaker : public SpeakerSink {
 public:
  AlsaSpeaker(std::string device, std::string library)
      : device_(std::move(device)), library_(std::move(library)) {}

  ~AlsaSpeaker() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;  // never a sound: ALSA was never touched
    thread_.join();
    if (pcm_) {
      alsa_.snd_pcm_drop(pcm_);
      alsa_.snd_pcm_close(pcm_);
    }
    if (alsa_.snd_config_update_free_global) alsa_.snd_config_update_free_global();
  }

  void OnEvent(const pc::Event& event) override {
    if (!IsSpeakerEvent(event.kind)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return;
    if (!timing_) {
      // The device opens on the output thread at the first sound; what comes meanwhile waits
      // and is placed as one burst once it is open.
      early_.push_back(event);
      if (!thread_.joinable()) thread_ = StartQuietThread([this] { Run(); });
      return;
    }
    pc::Event placed = event;
    placed.clock = timing_->Place(event.clock, synth_->RenderClock(), synth_->Silent(), paused_);
    synth_->Consume(placed);
    if (paused_) wake_.notify_one();
  }

 private:
  // Opens and sets up the device; false when there is none (nothing is printed).
  bool Open() {
    if (!alsa_.Load(library_.c_str())) return false;
    alsa_.snd_lib_error_set_handler(QuietAlsa);
    snd_pcm_t* pcm = nullptr;
    if (alsa_.snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
      return false;
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (alsa_.snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                 SpeakerSynth::kSampleRate, 1, kLatencyUs) < 0 ||
        alsa_.snd_pcm_get_params(pcm, &buffer, &period) < 0) {
      alsa_.snd_pcm_close(pcm);
      return false;
    }
    pcm_ = pcm;
    period_ = std::max<snd_pcm_uframes_t>(period, 32);
    std::lock_guard<std::mutex> lock(mutex_);
    synth_.emplace();  // its band-limiting kernel is worked out here, on this thread
    timing_.emplace(static_cast<uint64_t>(buffer) * pc::kPitHz / SpeakerSynth::kSampleRate);
    // The new device starts empty, like one that was stopped.
    for (const pc::Event& e : early_) {
      pc::Event placed = e;
      placed.clock = timing_->Place(e.clock, synth_->RenderClock(), synth_->Silent(), true);
      synth_->Consume(placed);
    }
    early_.clear();
    early_.shrink_to_fit();
    return true;
  }

  void Run() {
    if (!Open()) {
      alsa_.Unload();
      return Fail();
    }
    std::vector<float> samples(period_);
    std::vector<int16_t> pcm(period_);
    uint64_t quiet = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (paused_) {
          wake_.wait(lock, [this] { return stop_ || !synth_->Silent(); });
          if (stop_) return;
          paused_ = false;
          quiet = 0;
          lock.unlock();
          if (alsa_.snd_pcm_prepare(pcm_) < 0) return Fail();
        }
        if (stop_) return;
      }
      const int ready = alsa_.snd_pcm_wait(pcm_, 50);
      if (ready < 0) {
        if (alsa_.snd_pcm_recover(pcm_, ready, 1) < 0) return Fail();
        continue;
      }
      snd_pcm_sframes_t avail = alsa_.snd_pcm_avail_update(pcm_);
      if (avail < 0) {
        if (alsa_.snd_pcm_recover(pcm_, static_cast<int>(avail), 1) < 0) return Fail();
        continue;
      }
      while (avail >= static_cast<snd_pcm_sframes_t>(period_)) {
        bool silent = false;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          synth_->Render(samples.data(), period_);
          silent = synth_->Silent();
        }
        float peak = 0;
        for (size_t i = 0; i < period_; ++i) {
          const float v = std::clamp(samples[i], -1.0f, 1.0f);
          peak = std::max(peak, std::abs(v));
          pcm[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
        }
        const snd_pcm_sframes_t written = alsa_.snd_pcm_writei(pcm_, pcm.data(), period_);
        if (written == -EAGAIN) break;
        if (written < 0) {
          if (alsa_.snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) return Fail();
          break;
        }
        avail -= written;
        quiet = silent && peak < 1.0f / 32768 ? quiet + period_ : 0;
      }
      if (quiet >= kIdleSamples) {
        // The buffer holds nothing but silence by now: stop the device until the next sound.
        alsa_.snd_pcm_drop(pcm_);
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = true;
      }
    }
  }

  // No device, or it went away: the program carries on without sound.
  void Fail() {
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
    early_.clear();
  }

  const std::string device_;
  const std::string library_;
  AlsaLibrary alsa_;          // the output thread's
  snd_pcm_t* pcm_ = nullptr;  // the output thread's, once it has opened the device
  size_t period_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<SpeakerSynth> synth_;  // both set once the device is open
  bool stop_ = false, paused_ = false, failed_ = false;
  std::optional<BurstTiming> timing_;
  std::vector<pc::Event> early_;  // sounds that came before that

  std::thread thread_;  // started at the first sound
};

}  // namespace

std::unique_ptr<SpeakerSink> OpenSpeakerAudio() {
  return OpenSpeakerAudio("default");
}

std::unique_ptr<SpeakerSink> OpenSpeakerAudio(const char* device, const char* library) {
  return std::make_unique<AlsaSpeaker>(device, library);
}

}  // namespace faces
