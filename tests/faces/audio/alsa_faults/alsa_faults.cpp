// A stand-in for the ALSA library in front of the real one: every call the speaker output makes is
// passed on and counted, and fails with a given error where a test asked for that.
//
// ALSA's `null` device takes samples as fast as they come; a sound card takes them as fast as it
// plays them. So that the output runs as it does on a card, this stand-in paces the device: from
// the first write after a start it plays the sample rate's worth of frames a second, a period at a
// time, and says no more room is free than that leaves in the buffer.
//
// The output loads its ALSA library by name; a test names this one and drives it with:
//   alsa_faults_reset()                    forget every count and fault;
//   alsa_faults_fail("snd_pcm_writei", 3, -EPIPE)
//                                          the third call from now returns -EPIPE, passing nothing on;
//   alsa_faults_calls("snd_pcm_writei")    how often the call was made;
//   alsa_faults_buffer(), alsa_faults_period()  what the device said it holds, in frames.
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Fault {
  int calls = 0;
  int failAt = 0;  // the call that fails; 0 = none
  int error = 0;
};

struct Device {
  long buffer = 0, period = 0, rate = 48000;
  bool running = false;  // playing since `start`
  std::chrono::steady_clock::time_point start;
  long written = 0;  // frames written since the start
};

std::mutex mutex;
Device device;
std::map<std::string, Fault>& Faults() {
  static std::map<std::string, Fault> faults;
  return faults;
}

// The error the call fails with this time, or 0 to pass it on.
int Count(const char* name) {
  std::lock_guard<std::mutex> lock(mutex);
  Fault& f = Faults()[name];
  ++f.calls;
  return f.failAt && f.calls == f.failAt ? f.error : 0;
}

// Frames free in the buffer of the paced device (under `mutex`).
long Room() {
  if (!device.running) return device.buffer;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - device.start).count();
  // Played a period at a time, as a card's position moves from one interrupt to the next.
  const long frames = static_cast<long>(seconds * static_cast<double>(device.rate));
  const long played =
      std::min(device.written, device.period > 0 ? frames / device.period * device.period : frames);
  return device.buffer - (device.written - played);
}

void* Real(const char* name) {
  static void* const library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  return library ? dlsym(library, name) : nullptr;
}

template <typename F>
F Call(const char* name) {
  return reinterpret_cast<F>(Real(name));
}

}  // namespace

extern "C" {

void alsa_faults_reset() {
  std::lock_guard<std::mutex> lock(mutex);
  Faults().clear();
}

void alsa_faults_fail(const char* name, int nth, int error) {
  std::lock_guard<std::mutex> lock(mutex);
  Fault& f = Faults()[name];
  f.failAt = f.calls + nth;
  f.error = error;
}

int alsa_faults_calls(const char* name) {
  std::lock_guard<std::mutex> lock(mutex);
  return Faults()[name].calls;
}

long alsa_faults_buffer() {
  std::lock_guard<std::mutex> lock(mutex);
  return device.buffer;
}

long alsa_faults_period() {
  std::lock_guard<std::mutex> lock(mutex);
  return device.period;
}

int snd_lib_error_set_handler(snd_lib_error_handler_t handler) {
  Count("snd_lib_error_set_handler");
  return Call<int (*)(snd_lib_error_handler_t)>("snd_lib_error_set_handler")(handler);
}

int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) {
  if (const int e = Count("snd_pcm_open")) return e;
  return Call<int (*)(snd_pcm_t**, const char*, snd_pcm_stream_t, int)>("snd_pcm_open")(pcm, name, stream,
                                                                                        mode);
}

int snd_pcm_set_params(snd_pcm_t* pcm, snd_pcm_format_t format, snd_pcm_access_t access, unsigned channels,
                       unsigned rate, int resample, unsigned latency) {
  if (const int e = Count("snd_pcm_set_params")) return e;
  {
    std::lock_guard<std::mutex> lock(mutex);
    device = Device{};
    device.rate = static_cast<long>(rate);
  }
  return Call<int (*)(snd_pcm_t*, snd_pcm_format_t, snd_pcm_access_t, unsigned, unsigned, int, unsigned)>(
      "snd_pcm_set_params")(pcm, format, access, channels, rate, resample, latency);
}

int snd_pcm_get_params(snd_pcm_t* pcm, snd_pcm_uframes_t* buffer, snd_pcm_uframes_t* period) {
  if (const int e = Count("snd_pcm_get_params")) return e;
  const int r = Call<int (*)(snd_pcm_t*, snd_pcm_uframes_t*, snd_pcm_uframes_t*)>("snd_pcm_get_params")(
      pcm, buffer, period);
  std::lock_guard<std::mutex> lock(mutex);
  device.buffer = static_cast<long>(*buffer);
  device.period = static_cast<long>(*period);
  return r;
}

int snd_pcm_close(snd_pcm_t* pcm) {
  Count("snd_pcm_close");
  return Call<int (*)(snd_pcm_t*)>("snd_pcm_close")(pcm);
}

// Stopping or preparing the device leaves it stopped with an empty buffer.
int snd_pcm_drop(snd_pcm_t* pcm) {
  if (const int e = Count("snd_pcm_drop")) return e;
  {
    std::lock_guard<std::mutex> lock(mutex);
    device.running = false;
    device.written = 0;
  }
  return Call<int (*)(snd_pcm_t*)>("snd_pcm_drop")(pcm);
}

int snd_pcm_prepare(snd_pcm_t* pcm) {
  if (const int e = Count("snd_pcm_prepare")) return e;
  {
    std::lock_guard<std::mutex> lock(mutex);
    device.running = false;
    device.written = 0;
  }
  return Call<int (*)(snd_pcm_t*)>("snd_pcm_prepare")(pcm);
}

// Waits until a period is free, as long as `timeout` allows: 1 when it is, 0 when not.
int snd_pcm_wait(snd_pcm_t* pcm, int timeout) {
  if (const int e = Count("snd_pcm_wait")) return e;
  const int r = Call<int (*)(snd_pcm_t*, int)>("snd_pcm_wait")(pcm, timeout);
  if (r < 0) return r;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (Room() >= device.period) return 1;
    }
    if (std::chrono::steady_clock::now() >= until) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

int snd_pcm_recover(snd_pcm_t* pcm, int err, int silent) {
  if (const int e = Count("snd_pcm_recover")) return e;
  {
    std::lock_guard<std::mutex> lock(mutex);
    device.running = false;
    device.written = 0;
  }
  return Call<int (*)(snd_pcm_t*, int, int)>("snd_pcm_recover")(pcm, err, silent);
}

snd_pcm_sframes_t snd_pcm_avail_update(snd_pcm_t* pcm) {
  if (const int e = Count("snd_pcm_avail_update")) return e;
  const snd_pcm_sframes_t r = Call<snd_pcm_sframes_t (*)(snd_pcm_t*)>("snd_pcm_avail_update")(pcm);
  if (r < 0) return r;
  std::lock_guard<std::mutex> lock(mutex);
  return std::min<snd_pcm_sframes_t>(r, Room());
}

snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size) {
  if (const int e = Count("snd_pcm_writei")) return e;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (static_cast<long>(size) > Room()) return -EAGAIN;
  }
  const snd_pcm_sframes_t r = Call<snd_pcm_sframes_t (*)(snd_pcm_t*, const void*, snd_pcm_uframes_t)>(
      "snd_pcm_writei")(pcm, buffer, size);
  if (r > 0) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!device.running) device.running = true, device.start = std::chrono::steady_clock::now();
    device.written += static_cast<long>(r);
  }
  return r;
}

int snd_config_update_free_global() {
  Count("snd_config_update_free_global");
  return Call<int (*)()>("snd_config_update_free_global")();
}

}  // extern "C"
